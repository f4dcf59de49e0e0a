// delivery_bench.cpp - files per second that one delivery thread drains from KOVA MS's incoming
// directory to the minimal C epoll ACK peer, with 1,000, 10,000 and 100,000 files waiting, against a
// minimal C program doing the same work (list once per batch, read, send one frame, wait for the
// ACK, unlink) to the same peer in the same run. The files are written, and a second old, before
// the clock starts. A table of the rates and their ratios is printed at the end; the temporary
// directory (on tmpfs where there is one) is removed.
#include "AckEngineNoQsd.h"
#include "AckEngineQsd.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "KOVAclientThread.h"
#include "KOVAfullPath.h"
#include "KOVAlog.h"
#include "TREnamespace.h"
#include "TRErootInstance.h"

#include "delivery_c_reference.h"
#include "llp_c_peer.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

/// The backlogs measured.
constexpr int Backlogs[] = {1000, 10000, 100000};

using Clock = std::chrono::steady_clock;

/// Files per second by measurement name and backlog, the best run of each.
std::map<std::pair<std::string, int>, double>& rates() {
    static std::map<std::pair<std::string, int>, double> Rates;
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

/// Where the temporary directory goes: /dev/shm (tmpfs) when it has room for the largest
/// backlog twice over, else $TMPDIR or /tmp.
std::string temporaryBase() {
    struct statvfs space {};
    const unsigned long long needed = 2ull * Backlogs[2] * 4096;
    if (::access("/dev/shm", W_OK) == 0 && ::statvfs("/dev/shm", &space) == 0 &&
        static_cast<unsigned long long>(space.f_bavail) * space.f_frsize > needed) {
        return "/dev/shm";
    }
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp == '/' ? tmp : "/tmp";
}

/// The executable's directory, KOVA MS's receiver settings and one client, made once.
struct Setup {
    Setup() {
        std::string pattern = temporaryBase() + "/kova-delivery-bench-XXXXXX";
        Directory = ::mkdtemp(pattern.data());
        setenv("KOVA_EXECUTABLE_DIRECTORY", Directory.c_str(), 1);
        write(Directory + "/Installation.conf", "DefaultKeyStorePassword=mossfern\n"
                                                "DefaultServiceKey=k7w4q9\n"
                                                "DefaultServiceSeed=740385617294058316927340\n");
        AckEngineQsd::sInitializeType();
        AckEngineNoQsd::sInitializeType();
        // Runs until the process ends; counts the frames it answers.
        Port = llp_c_server_start_with(1, &countFrame, &Answered);
        COLlocker lock(KOVAconfigurationLock());
        Config.initialize(Root.instance());
        Config.setDefaults();
        // As the service runs with the configuration's log level.
        KOVAlog::instance().setLevel(static_cast<int32_t>(Config.logLevel()));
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

    static void write(const std::string& path, const std::string& bytes) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "Cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    /// Writes the files, then waits until the last is a second old: every file may be taken.
    void dropFiles(int count) const {
        for (int file = 0; file < count; ++file) {
            char name[32];
            std::snprintf(name, sizeof name, "CPA.%06d", file);
            write(Incoming + name, message());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    }
    bool incomingIsEmpty() const { return std::filesystem::is_empty(Incoming); }
    /// Waits until the peer has answered count frames more than it had at answered, then until the
    /// directory is empty (the last file goes after its answer).
    void waitForDrain(uint64_t answered, int count) const {
        while (Answered.load() < answered + static_cast<uint64_t>(count)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        while (!incomingIsEmpty()) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    static void countFrame(void* answered) { ++*static_cast<std::atomic<uint64_t>*>(answered); }
    void removeDirectory() const { std::filesystem::remove_all(Directory); }

    std::string Directory;
    std::string Incoming;
    uint16_t Port = 0;
    /// The frames the peer answered so far.
    std::atomic<uint64_t> Answered{0};
    TRErootInstance Root;
    Configuration Config;
};

/// Made on first use; kept to the end of the process (the peer's and the threads' configuration),
/// its directory removed by main.
Setup* TheSetup = nullptr;

Setup& setup() {
    if (!TheSetup) {
        TheSetup = new Setup;
    }
    return *TheSetup;
}

void record(benchmark::State& state, const char* name, int files, double seconds) {
    const double rate = files / seconds;
    state.counters["files_per_s"] = rate;
    double& best = rates()[{name, files}];
    best = std::max(best, rate);
}

void BM_deliveryThread(benchmark::State& state) {
    Setup& s = setup();
    const int files = static_cast<int>(state.range(0));
    for (auto _ : state) {
        s.dropFiles(files);
        KOVAclientThread thread(&s.Config, &s.Config.clientList().client(0));
        const uint64_t answered = s.Answered.load();
        const auto started = Clock::now();
        thread.start();
        s.waitForDrain(answered, files);
        const std::chrono::duration<double> took = Clock::now() - started;
        thread.stop();
        state.SetIterationTime(took.count());
        record(state, "ours", files, took.count());
    }
}

void BM_cReference(benchmark::State& state) {
    Setup& s = setup();
    const int files = static_cast<int>(state.range(0));
    for (auto _ : state) {
        s.dropFiles(files);
        const auto started = Clock::now();
        const int delivered = delivery_c_run(s.Incoming.c_str(), "CPA", s.Port);
        const std::chrono::duration<double> took = Clock::now() - started;
        if (delivered != files) {
            state.SkipWithError("the C reference failed");
            return;
        }
        state.SetIterationTime(took.count());
        record(state, "C", files, took.count());
    }
}

/// Short drains are noisier: they are run more often, and the best counts.
void backlogs(benchmark::internal::Benchmark* benchmark) {
    benchmark->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_cReference)->Apply(backlogs)->Arg(Backlogs[0])->Iterations(10);
BENCHMARK(BM_cReference)->Apply(backlogs)->Arg(Backlogs[1])->Iterations(5);
BENCHMARK(BM_cReference)->Apply(backlogs)->Arg(Backlogs[2])->Iterations(3);
BENCHMARK(BM_deliveryThread)->Apply(backlogs)->Arg(Backlogs[0])->Iterations(10);
BENCHMARK(BM_deliveryThread)->Apply(backlogs)->Arg(Backlogs[1])->Iterations(5);
BENCHMARK(BM_deliveryThread)->Apply(backlogs)->Arg(Backlogs[2])->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nDelivery of %zu-byte files, files per second (the best drain of the whole backlog of 10, "
                "5 and 3):\n"
                "%14s %12s %12s %8s\n",
                message().size(), "files waiting", "ours", "reference", "ratio");
    for (const int files : Backlogs) {
        const double ours = rates()[{"ours", files}];
        const double reference = rates()[{"C", files}];
        std::printf("%14d %12.0f %12.0f %8.2f\n", files, ours, reference,
                    reference > 0 ? ours / reference : 0.0);
    }
    const double first = rates()[{"ours", Backlogs[0]}];
    std::printf("Ours with %d waiting / ours with %d waiting: %.2f\n", Backlogs[2], Backlogs[0],
                first > 0 ? rates()[{"ours", Backlogs[2]}] / first : 0.0);
    if (TheSetup) {
        TheSetup->removeDirectory();
    }
    benchmark::Shutdown();
    return 0;
}
