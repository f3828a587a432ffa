// SPDX-License-Identifier: GPL-3.0-or-later
// The arrival of a reading, from a reply datagram to the stamp image, the tray
// digits and the tooltip, through the real main window (shipped catalogue and
// skin, offscreen). Three cuts of the same path:
//   BM_ArrivalByLoopbackDatagram  a real UDP reply through the kernel and the
//                                 event loop's socket notifier, until the stamp
//                                 was redrawn and repainted;
//   BM_ArrivalFromFetchedDatagram the client's handling of the fetched bytes
//                                 (sender check, decoding, registry cache) and
//                                 the display;
//   BM_DisplayOfAReading          the main window's handler alone: stamp, tray
//                                 digits, tooltip.
// The replies alternate between two temperatures, so every arrival changes the
// text that is drawn. At the end it prints each arrival's ratio to the display
// alone.
#include "app/frmMain.h"
#include "client/ctlTemper.h"
#include "platform/sockets/LoopbackGuard.h"
#include "platform/desktop/MessageBox.h"
#include "platform/stores/Paths.h"
#include "platform/eventloop/QtEventLoop.h"
#include "settings/AppSettings.h"
#include "settings/ProgramState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder removed at exit.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        std::string t = (fs::temp_directory_path() / "calorvane-bench-XXXXXX").string();
        if (mkdtemp(t.data())) path = t;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// The main window against a stand-in server socket on 127.0.0.1 that this
// benchmark drives by hand.
struct Rig {
    ScratchDir scratch;
    cv::platform::QtEventLoop loop;
    cv::ProgramState state;
    std::unique_ptr<cv::app::frmMain> main;
    int server = -1;
    sockaddr_in client{};
    std::string error;

    Rig() {
        const std::string config = scratch.path + "/config", runtime = scratch.path + "/runtime";
        mkdir(config.c_str(), 0700);
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        cv::platform::setLoopbackGuard(true);
        cv::platform::setProgramDirOverride(CALORVANE_BUILD_PROGRAM_DIR);
        cv::platform::setMessageBoxHandler([this](const cv::platform::MessageBoxRequest& r) {
            error = "message box: " + r.text;
            return cv::platform::MsgResult::Ok;
        });
        cv::SaveOpt("Prov", "0"); // no first run, so no options dialog

        server = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof local;
        if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&local), len) != 0 ||
            getsockname(server, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
            error = "no loopback socket";
            return;
        }
        main = std::make_unique<cv::app::frmMain>(loop, state);
        main->setEndpointOverride("127.0.0.1");
        main->ctlTemper().setServerPort(ntohs(local.sin_port));
        main->Form_Load();
        main->stamp().show();
        // The first request tells where the client listens.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            pollfd p{server, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[64];
                socklen_t clen = sizeof client;
                if (recvfrom(server, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&client), &clen) > 0)
                    return;
            }
        }
        error = "the client sent no request";
    }
    ~Rig() {
        main.reset();
        if (server >= 0) close(server);
    }

    // A request from the client, for the next reply to answer (only an answer
    // to a request still outstanding is taken): its port tells where the
    // client listens now.
    bool ask() {
        drain();
        main->ctlTemper().Opros();
        pollfd p{server, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) return false;
        char buf[64];
        socklen_t clen = sizeof client;
        return recvfrom(server, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&client), &clen) > 0;
    }

    // Requests that the client sends meanwhile (a version request, a poll) are
    // read and dropped, so that the socket's buffer never fills.
    void drain() {
        char buf[64];
        while (recv(server, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }
};

Rig* rig = nullptr;

const std::string kReplies[2] = {"18.12.2026 14:41:08 6.5", "18.12.2026 14:41:28 -12.3"};

bool ready(benchmark::State& st) {
    if (!rig->error.empty()) {
        st.SkipWithError(rig->error.c_str());
        return false;
    }
    return true;
}

// The request the next reply answers, outside the time measured.
bool askUntimed(benchmark::State& st) {
    st.PauseTiming();
    const bool asked = rig->ask();
    st.ResumeTiming();
    if (!asked) st.SkipWithError("the client sent no request");
    return asked;
}

void BM_ArrivalByLoopbackDatagram(benchmark::State& st) {
    if (!ready(st)) return;
    size_t i = 0;
    for (auto _ : st) {
        if (!askUntimed(st)) break;
        const std::string& reply = kReplies[i++ % 2];
        const int before = rig->main->redrawCount();
        sendto(rig->server, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&rig->client),
               sizeof rig->client);
        QElapsedTimer t;
        t.start();
        while (rig->main->redrawCount() == before && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (rig->main->redrawCount() == before) {
            st.SkipWithError("a reply was not shown within 2 s");
            break;
        }
        // The repaint of the window belongs to the arrival too.
        QCoreApplication::processEvents();
        rig->drain();
    }
    benchmark::DoNotOptimize(rig->main->TooltipNow());
}
BENCHMARK(BM_ArrivalByLoopbackDatagram)->Unit(benchmark::kMicrosecond);

void BM_ArrivalFromFetchedDatagram(benchmark::State& st) {
    if (!ready(st)) return;
    size_t i = 0;
    for (auto _ : st) {
        if (!askUntimed(st)) break;
        const std::string sender = rig->main->ctlTemper().lastAskedAddress();
        const int before = rig->main->redrawCount();
        rig->main->ctlTemper().handleDatagram(kReplies[i++ % 2], sender);
        if (rig->main->redrawCount() == before) {
            st.SkipWithError("the reply was not shown");
            break;
        }
        QCoreApplication::processEvents();
    }
    rig->drain();
}
BENCHMARK(BM_ArrivalFromFetchedDatagram)->Unit(benchmark::kMicrosecond);

void BM_DisplayOfAReading(benchmark::State& st) {
    if (!ready(st)) return;
    const cv::DateTime when = rig->main->ctlTemper().valTime();
    size_t i = 0;
    for (auto _ : st) {
        rig->main->ctlTemper_TemperReceive(i++ % 2 ? -12.3 : 6.5, when);
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(rig->main->TooltipNow());
}
BENCHMARK(BM_DisplayOfAReading)->Unit(benchmark::kMicrosecond);

// The console output as usual, and at the end the ratio of an arrival to its
// display alone (goal: at most 1.3), on CPU time: the cost to the machine, not
// the loopback's latency, which the program spends asleep.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration && r.iterations > 0)
                cpuSeconds_[r.benchmark_name()] = r.cpu_accumulated_time / static_cast<double>(r.iterations);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto display = cpuSeconds_.find("BM_DisplayOfAReading");
        if (display == cpuSeconds_.end() || display->second <= 0) return;
        for (const char* name : {"BM_ArrivalByLoopbackDatagram", "BM_ArrivalFromFetchedDatagram"}) {
            const auto it = cpuSeconds_.find(name);
            if (it == cpuSeconds_.end()) continue;
            const double ratio = it->second / display->second;
            std::printf("%s / BM_DisplayOfAReading = %.3f (CPU time; goal at most 1.3): %s\n", name, ratio,
                        ratio <= 1.3 ? "met" : "MISSED");
        }
    }

private:
    std::map<std::string, double> cpuSeconds_;
};

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Rig r;
    rig = &r;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    rig = nullptr;
    return 0;
}
