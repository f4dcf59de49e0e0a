// ack_bench.cpp - the built-in ACK of a 2 KB ADT message against a minimal C builder.
//
// Both build the same reply from the same message (checked before timing): AckEngineNoQsd's
// generateAck, and a C function that finds the MSH fields with memchr. The ratio is printed at
// the end.
#include "ack_c_builder.h"

#include "AckEngineNoQsd.h"
#include "TRErootInstance.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

/// An ADT^A01 of about 2 KB: the MSH segment, then the usual segments padded with notes.
const std::string& adtMessage() {
    static const std::string message = [] {
        std::string text = "MSH|^~\\&|ADT1^1.2.3^ISO|GOOD HEALTH HOSPITAL|GHH LAB|ELAB-3|200701011200||"
                           "ADT^A01^ADT_A01|MSG00001|P|2.5|||AL|NE\r"
                           "EVN|A01|200701011200|||\r"
                           "PID|1||PATID1234^5^M11^ADT1^MR^GOOD HEALTH HOSPITAL~123456789^^^USSSA^SS||"
                           "EVERYMAN^ADAM^A^III||19610615|M||C|2222 HOME STREET^^GREENSBORO^NC^27401-1020\r"
                           "PV1|1|I|2000^2012^01||||004777^ATTEND^AARON^A|||SUR||||ADM|A0|\r";
        while (text.size() < 2048 - 60) {
            text += "NTE|1||Admitted for observation, no known allergies, family informed.\r";
        }
        return text;
    }();
    return message;
}

std::map<std::string, double>& nanoseconds() {
    static std::map<std::string, double> times;
    return times;
}

void ours(benchmark::State& state) {
    TRErootInstance root;
    AckEngineNoQsd engine;
    engine.initialize(root.instance());
    engine.onInitialized();
    const COLstring message(adtMessage().c_str());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        COLstring reply = engine.generateAck(message);
        benchmark::DoNotOptimize(reply.c_str());
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    nanoseconds()["ours"] = elapsed.count() / state.iterations();
}

void reference(benchmark::State& state) {
    const std::string& message = adtMessage();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        size_t length = 0;
        char* reply = ack_c_build(message.data(), message.size(), &length);
        benchmark::DoNotOptimize(reply);
        std::free(reply);
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    nanoseconds()["reference"] = elapsed.count() / state.iterations();
}

BENCHMARK(ours);
BENCHMARK(reference);

/// Both builders give the same reply, or the comparison means nothing.
bool sameReply() {
    TRErootInstance root;
    AckEngineNoQsd engine;
    engine.initialize(root.instance());
    engine.onInitialized();
    const std::string built = engine.generateAck(COLstring(adtMessage().c_str())).c_str();
    size_t length = 0;
    char* reply = ack_c_build(adtMessage().data(), adtMessage().size(), &length);
    const bool same = built == std::string(reply, length);
    std::free(reply);
    return same;
}

} // namespace

int main(int argc, char** argv) {
    if (!sameReply()) {
        std::fprintf(stderr, "The two builders give different replies.\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nRatio (ours / reference):\n%-58s %.2f\n", "generateAck, 2 KB ADT / C memchr builder",
                nanoseconds()["ours"] / nanoseconds()["reference"]);
    benchmark::Shutdown();
    return 0;
}
