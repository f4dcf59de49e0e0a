// TSLdocumentTimer.cpp - the element "timer": renders its children and reports how long they took.
#include "TSLdocumentTimer.h"

#include "COLostream.h"
#include "TSLchildList.h"

#include <atomic>
#include <chrono>

// Times a subtree: render reads a clock before and after its children render and writes the
// difference to COLcout. The clock is a single atomic function pointer shared by every timer, so
// setClock can replace it while another thread renders.
TRE_RECORD_DEFINE(TSLdocumentTimer, "timer", false, TSLdocumentTimer_FIELDS)

namespace {

uint64_t steadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::atomic<TSLdocumentTimer::Clock> CurrentClock{&steadyMilliseconds};

} // namespace

void TSLdocumentTimer::render(TREinstance& data, COLostream& out, TSLrenderContext& context) {
    // Loaded once, so that both readings come from the same clock even if setClock swaps it while
    // the children render.
    const Clock clock = CurrentClock.load();
    const uint64_t start = clock();
    TSLchildList(children()).renderChildren(data, out, context);
    const uint64_t end = clock();
    // If the second reading is lower, the unsigned difference would wrap to a huge number, so it
    // counts as 0.
    COLcout << formatElapsed(end >= start ? end - start : 0) << newline << flush;
}

void TSLdocumentTimer::setDocumentRoot(TSLdocumentRoot* pRoot) {
    TSLdocument::setDocumentRoot(pRoot);
    TSLchildList(children()).setDocumentRoot(pRoot);
}

void TSLdocumentTimer::setClock(Clock clock) { CurrentClock.store(clock ? clock : &steadyMilliseconds); }

COLstring TSLdocumentTimer::formatElapsed(uint64_t milliseconds) {
    // Whole numbers: hundredths taken from a floating-point fraction lose one now and then
    // (0.29 * 100 is 28.999...).
    const uint64_t hundredths = milliseconds % 1000 / 10;
    COLstring text;
    COLostream stream(text);
    // For 1050 the hundredths are 1050 % 1000 / 10 = 5, padded to "1.05 seconds"; 1999 gives "1.99
    // seconds", as nothing is rounded up.
    stream << static_cast<unsigned long long>(milliseconds / 1000) << '.' << (hundredths < 10 ? "0" : "")
           << static_cast<unsigned long long>(hundredths) << " seconds";
    return text;
}
