// The app's UI costs: the once-a-second update of the home list with 200 accounts, and start-up to the first
// frame. Both run offscreen with the software renderer on a temporary vault and an in-memory keyring.
//
//   HomeListTick          UI-thread CPU time of one whole-second tick: every card on screen recomputes its code
//                         and seconds and QML updates its bindings.
//   HomeListTickAndFrame  the same plus the polish, sync and render of the frame that shows it (motion reduced, so
//                         that frame is the only one).
//   StartupToFirstFrame   wall time from starting the app process to its first frame on screen.
//
// On the software renderer the frame is drawn on the UI thread; the threaded OpenGL loop draws it elsewhere.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "app/app_launch.h"
#include "platform/memory_secure_store.h"
#include "security/encrypted_vault.h"
#include "state/app_state.h"
#include "ui_kit/motion_preference.h"

namespace zelvio {
namespace {

constexpr const char* kChildFlag = "--first-frame-child";
constexpr int kAccounts = 200;

std::vector<AuthAccount> manyAccounts() {
    std::vector<AuthAccount> accounts;
    for (int i = 0; i < kAccounts; ++i) {
        const std::string n = std::to_string(i);
        accounts.push_back({.id = "id" + n,
                            .issuer = (i % 10 == 0 ? "Admin " : "Issuer ") + n,
                            .label = "user" + n + "@example.com",
                            .secret = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"});
    }
    return accounts;
}

// A vault of 200 accounts in a temporary directory, and the app's state on it with a clock the caller moves.
struct AppOnVault {
    AppOnVault() {
        const std::filesystem::path path = directory.path().toStdString();
        EncryptedVault::inDirectory(path, store).save(manyAccounts());
        state = std::make_unique<AppState>(AppStateConfig{
            .secureStore = store,
            .openVault = [path, store = store] { return EncryptedVault::inDirectory(path, store); },
            .clock = [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); }});
        AppState::setInstance(state.get());
    }

    QTemporaryDir directory;
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::int64_t seconds = 1'760'000'000;
    std::unique_ptr<AppState> state;
};

std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The app's root window on a loaded list of 200 accounts.
struct HomeList {
    explicit HomeList(bool reduceMotion = false) {
        loadMainWindow(engine);
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        engine.singletonInstance<MotionPreference*>(qmlTypeId("Zelvio.UiKit", 1, 0, "Motion"))
            ->setReduced(reduceMotion);
        if (!QTest::qWaitFor([this] { return app.state->accounts().status() == ListNotifier::Loaded; }, 10000)) {
            std::fprintf(stderr, "the vault did not load\n");
        }
        QTest::qWait(300);
    }

    AppOnVault app;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

void HomeListTick(benchmark::State& benchmarkState) {
    HomeList home;
    for (auto _ : benchmarkState) {
        ++home.app.seconds;
        const auto start = threadCpuTime();
        home.app.state->boundaryTicker().publishNow();
        benchmarkState.SetIterationTime(std::chrono::duration<double>(threadCpuTime() - start).count());
    }
}
BENCHMARK(HomeListTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

void HomeListTickAndFrame(benchmark::State& benchmarkState) {
    HomeList home(true);
    bool swapped = false;
    QObject::connect(home.window, &QQuickWindow::frameSwapped, home.window, [&] { swapped = true; });
    for (auto _ : benchmarkState) {
        ++home.app.seconds;
        swapped = false;
        const auto start = threadCpuTime();
        home.app.state->boundaryTicker().publishNow();
        if (!QTest::qWaitFor([&] { return swapped; }, 1000)) {
            benchmarkState.SkipWithError("no frame after the tick");
            break;
        }
        benchmarkState.SetIterationTime(std::chrono::duration<double>(threadCpuTime() - start).count());
    }
}
BENCHMARK(HomeListTickAndFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void StartupToFirstFrame(benchmark::State& benchmarkState) {
    const QString self = QCoreApplication::applicationFilePath();
    for (auto _ : benchmarkState) {
        QProcess child;
        QElapsedTimer clock;
        clock.start();
        child.start(self, {QString::fromLatin1(kChildFlag)});
        if (!child.waitForReadyRead(10000) || !child.readLine().startsWith("first frame")) {
            benchmarkState.SkipWithError("the app showed no first frame");
            break;
        }
        benchmarkState.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        child.waitForFinished(10000);
    }
}
BENCHMARK(StartupToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The app as it starts, on a fresh vault of 200 accounts; reports its first frame and quits.
int runFirstFrameChild(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    prepareApplication();
    AppOnVault app;
    QQmlApplicationEngine engine;
    loadMainWindow(engine);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (window == nullptr) return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &application, [] {
        std::printf("first frame\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return QGuiApplication::exec();
}

}  // namespace
}  // namespace zelvio

int main(int argc, char* argv[]) {
    // Offscreen with the software renderer unless told otherwise (QT_QPA_PLATFORM=xcb under xvfb-run measures the
    // threaded OpenGL render loop, where rendering leaves the UI thread).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    if (argc > 1 && std::string(argv[1]) == zelvio::kChildFlag) return zelvio::runFirstFrameChild(argc, argv);

    QGuiApplication application(argc, argv);
    zelvio::prepareApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
