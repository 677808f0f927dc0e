// Whether the settings page's encrypted export keeps the UI thread free while Argon2id runs. A 16 ms timer on the
// UI thread stands in for the frames; the longest gap between its ticks is how long the UI could not draw.
//
//   ExportThroughThePage   the page's export flow (seal on a worker, then the exclusive write) of 200 accounts and
//                          50 logins. Time: the whole export. Counters: export_ms (mean), longest_gap_ms (worst
//                          gap over every run; about 16 when nothing blocked).
//   SealOnTheUiThread      the same seal called on the UI thread, for contrast: what the gap would be if the flow
//                          blocked.
//
// Offscreen, on a temporary vault and an in-memory keyring.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/memory_secure_store.h"
#include "screens/settings/settings_screen_state.h"
#include "security/encrypted_export.h"
#include "security/encrypted_vault.h"
#include "state/app_state.h"

namespace zelvio {
namespace {

constexpr const char* kPassphrase = "correct horse battery staple";

VaultContents sampleVault() {
    VaultContents contents;
    for (int i = 0; i < 200; ++i) {
        const std::string n = std::to_string(i);
        contents.accounts.push_back({.id = "id" + n,
                                     .issuer = "Issuer " + n,
                                     .label = "user" + n + "@example.com",
                                     .secret = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"});
    }
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        contents.logins.push_back({.id = "login" + n,
                                   .title = "Site " + n,
                                   .username = "user" + n,
                                   .password = "pa55-word-" + n,
                                   .url = "https://site" + n + ".example"});
    }
    return contents;
}

// The app's state on a loaded vault.
struct LoadedApp {
    LoadedApp() {
        const std::filesystem::path path = directory.path().toStdString();
        EncryptedVault::inDirectory(path, store).saveContents(sampleVault());
        state = std::make_unique<AppState>(AppStateConfig{.secureStore = store, .openVault = [path, store = store] {
                                                              return EncryptedVault::inDirectory(path, store);
                                                          }});
        QEventLoop loop;
        QObject::connect(&state->accounts(), &ListNotifier::changed, &loop, [&] {
            if (state->accounts().status() != ListNotifier::Loading) loop.quit();
        });
        if (state->accounts().status() == ListNotifier::Loading) loop.exec();
    }

    QTemporaryDir directory;
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::unique_ptr<AppState> state;
};

// The longest time between two ticks of a 16 ms timer on this thread, from start() to stop().
class FrameGaps {
public:
    FrameGaps() {
        ticker_.setInterval(16);
        ticker_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { note(); });
    }
    void start() {
        longest_ = 0;
        since_.start();
        ticker_.start();
    }
    // In milliseconds; the stretch since the last tick counts too.
    double stop() {
        note();
        ticker_.stop();
        return static_cast<double>(longest_) / 1e6;
    }

private:
    void note() {
        longest_ = std::max(longest_, since_.nsecsElapsed());
        since_.restart();
    }

    QTimer ticker_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

// Runs the event loop until `signal` of `sender` fires.
template <class Sender, class Signal>
void waitFor(Sender* sender, Signal signal) {
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
}

void ExportThroughThePage(benchmark::State& benchmarkState) {
    LoadedApp app;
    SettingsScreenState page;
    page.setAppState(app.state.get());
    QTemporaryDir out;
    FrameGaps gaps;
    double longestGap = 0;
    double totalMs = 0;
    int run = 0;
    QString message;
    QObject::connect(&page, &SettingsScreenState::messageRequested, [&](const QString& text) { message = text; });
    for (auto _ : benchmarkState) {
        const QString file = out.filePath(QStringLiteral("export-%1.zlx").arg(run++));
        QElapsedTimer clock;
        clock.start();
        gaps.start();
        page.sealExport(QString::fromUtf8(kPassphrase));
        waitFor(&page, &SettingsScreenState::exportSealed);
        page.saveExport(QUrl::fromLocalFile(file));
        waitFor(&page, &SettingsScreenState::messageRequested);
        const double gap = gaps.stop();
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (message != QStringLiteral("Encrypted export saved")) {
            benchmarkState.SkipWithError(qPrintable(message));
            break;
        }
        benchmarkState.SetIterationTime(ms / 1e3);
        longestGap = std::max(longestGap, gap);
        totalMs += ms;
    }
    benchmarkState.counters["export_ms"] = run > 0 ? totalMs / run : 0;
    benchmarkState.counters["longest_gap_ms"] = longestGap;
}
BENCHMARK(ExportThroughThePage)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void SealOnTheUiThread(benchmark::State& benchmarkState) {
    const VaultContents contents = sampleVault();
    FrameGaps gaps;
    double longestGap = 0;
    for (auto _ : benchmarkState) {
        gaps.start();
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(EncryptedExport::sealContents(contents, kPassphrase));
        benchmarkState.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        longestGap = std::max(longestGap, gaps.stop());
    }
    benchmarkState.counters["longest_gap_ms"] = longestGap;
}
BENCHMARK(SealOnTheUiThread)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvio

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
