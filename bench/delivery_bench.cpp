// delivery_bench.cpp - files per second that one delivery thread delivers from KOVA MS's incoming
// directory to the minimal C epoll ACK peer, against a minimal C program doing the same work (list,
// read, send one frame, wait for the ACK, unlink) to the same peer in the same run. The ratio is
// printed at the end.
#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAclientThread.h"
#include "KOVAfullPath.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"

#include "delivery_c_reference.h"
#include "llp_c_peer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

constexpr int Files = 1000;

/// Files per second by measurement name, the best run of each.
std::map<std::string, double>& rates() {
    static std::map<std::string, double> Rates;
    return Rates;
}

/// A 2 KB ADT message; its control id is the one the C peer's fixed ACK names.
const std::string& message() {
    static const std::string Message = [] {
        std::string text = "MSH|^~\\&|KOVA|SITE|PEER|SITE|20260101120000||ADT^A01|MSG00001|P|2.3\r"
                           "EVN|A01|20260101120000\r"
                           "PID|1||12345^^^HOSP^MR||DOE^JOHN^Q||19700101|M|||1 MAIN ST^^TOWN^ST^12345\r"
                           "PV1|1|I|WARD^1^1^HOSP||||1234^SMITH^JANE|||MED||||1|||1234^SMITH^JANE|IN|V1\r";
        for (int note = 1; text.size() < 2048 - 80; ++note) {
            text += "NTE|" + std::to_string(note) + "||Admitted for observation; vital signs recorded.\r";
        }
        text.resize(2047, 'x');
        return text + "\r";
    }();
    return Message;
}

/// The executable's directory, KOVA MS's receiver settings and one client, made once.
struct Setup {
    Setup() {
        char pattern[] = "/tmp/kova-delivery-bench-XXXXXX";
        Directory = mkdtemp(pattern);
        setenv("KOVA_EXECUTABLE_DIRECTORY", Directory.c_str(), 1);
        std::ofstream(Directory + "/Installation.conf") << "DefaultKeyStorePassword=mossfern\n"
                                                           "DefaultServiceKey=k7w4q9\n"
                                                           "DefaultServiceSeed=740385617294058316927340\n";
        AckEngineQsd::sInitializeType();
        AckEngineNoQsd::sInitializeType();
        Port = llp_c_server_start(1); // runs until the process ends
        COLlocker lock(KOVAconfigurationLock());
        Config.initialize(Root.instance());
        Config.setDefaults();
        ReceiverRoute& route = Config.kovaMs().receiver().addReceiverRoute();
        route.setCpaName("CPA");
        route.setClient("Client 1");
        Client& client = Config.clientList().addClient();
        client.setDefaults();
        client.setHostPort(Port);
        client.setAckVerificationType(AckEngineNoQsd::type());
        Incoming = KOVAfullPath(Config.kovaMs().receiver().incomingDirectory(), true).c_str();
        std::filesystem::create_directories(Incoming);
    }
    ~Setup() { std::filesystem::remove_all(Directory); }

    void dropFiles() const {
        for (int file = 0; file < Files; ++file) {
            char name[32];
            std::snprintf(name, sizeof name, "CPA.%04d", file);
            std::ofstream(Incoming + name, std::ios::binary) << message();
        }
    }
    bool incomingIsEmpty() const { return std::filesystem::is_empty(Incoming); }

    std::string Directory;
    std::string Incoming;
    uint16_t Port = 0;
    TRErootInstance Root;
    Configuration Config;
};

Setup& setup() {
    static Setup* One = new Setup; // kept to the end: the thread's configuration
    return *One;
}

void record(benchmark::State& state, const char* name, double seconds) {
    const double rate = Files / seconds;
    state.counters["files_per_s"] = rate;
    double& best = rates()[name];
    best = std::max(best, rate);
}

void BM_deliveryThread(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        s.dropFiles();
        KOVAclientThread thread(&s.Config, &s.Config.clientList().client(0));
        const auto started = std::chrono::steady_clock::now();
        thread.start();
        while (!s.incomingIsEmpty()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        thread.stop();
        state.SetIterationTime(took.count());
        record(state, "ours", took.count());
    }
}

void BM_cReference(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        s.dropFiles();
        const auto started = std::chrono::steady_clock::now();
        const int delivered = delivery_c_run(s.Incoming.c_str(), "CPA", s.Port);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        if (delivered != Files) {
            state.SkipWithError("the C reference failed");
            return;
        }
        state.SetIterationTime(took.count());
        record(state, "C", took.count());
    }
}

BENCHMARK(BM_cReference)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_deliveryThread)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    const double ours = rates()["ours"];
    const double reference = rates()["C"];
    std::printf("\nDelivery of %d files of %zu bytes, files per second (best of 3): delivery thread %.0f, "
                "C reference %.0f\nRatio (ours / reference): %.2f\n",
                Files, message().size(), ours, reference, reference > 0 ? ours / reference : 0.0);
    benchmark::Shutdown();
    return 0;
}
