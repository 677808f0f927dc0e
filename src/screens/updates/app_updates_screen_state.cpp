#include "screens/updates/app_updates_screen_state.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "screens/updates/update_texts.h"
#include "state/worker.h"

namespace zelvio {
namespace {

// How often the card shows the download's progress.
constexpr int kProgressRedrawMs = 50;

std::int64_t decimalOrZero(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end ? value : 0;
}

struct CheckOutcome {
    ZelvioUpdateCheck check;
    bool available = false;
};

}  // namespace

AppUpdatesScreenState::AppUpdatesScreenState(QObject* parent) : QObject(parent) {
    progressTimer_.setInterval(kProgressRedrawMs);
    connect(&progressTimer_, &QTimer::timeout, this, &AppUpdatesScreenState::readProgress);
}

AppUpdatesScreenState::~AppUpdatesScreenState() {
    // A download still running ends at once; its worker holds the service until then.
    if (service_) service_->close();
}

QString AppUpdatesScreenState::buildLine() const {
    return installedBuildNumber_ >= 1 ? QStringLiteral("Build ") + QString::number(installedBuildNumber_) : QString();
}

QString AppUpdatesScreenState::releaseDigest() const {
    return release() ? QString::fromStdString(release()->sha256) : QString();
}

QVariantList AppUpdatesScreenState::changelog() const {
    QVariantList groups;
    if (!release()) return groups;
    for (const ChangelogGroup& group : groupChangelog(release()->changelog)) {
        groups.append(QVariantMap{{QStringLiteral("name"), group.name}, {QStringLiteral("entries"), group.entries}});
    }
    return groups;
}

QString AppUpdatesScreenState::statusValue() const {
    const QString label = release() ? QString::fromStdString(release()->label) : QString();
    switch (phase_) {
        case Phase::Idle:
            return QStringLiteral("Tap Check now");
        case Phase::Checking:
            return QStringLiteral("\u2026");
        case Phase::UpToDate:
            return QStringLiteral("No newer Zelvio release for this device");
        case Phase::UpdateAvailable:
            return release() ? label : QStringLiteral("New version");
        case Phase::Downloading:
            return QString::number(static_cast<int>(std::floor(fraction() * 100))) + QLatin1Char('%');
        case Phase::ReadyToInstall:
            return release() ? label : QStringLiteral("Update downloaded");
        case Phase::Error:
            return errorText_.isEmpty() ? QStringLiteral("Unknown error") : errorText_;
    }
    return {};
}

QString AppUpdatesScreenState::statusDetail() const {
    const std::int64_t size = release() ? release()->sizeBytes : 0;
    switch (phase_) {
        case Phase::UpToDate:
            return release() ? QString::fromStdString(release()->label) + QStringLiteral(" \u00b7 ") + formatBytes(size)
                             : QString();
        case Phase::UpdateAvailable:
            return formatBytes(size);
        case Phase::Downloading:
            return formatBytes(received_) + QStringLiteral(" / ") + formatBytes(total_ < 1 ? size : total_);
        case Phase::ReadyToInstall:
            return QStringLiteral("SHA-256 verified");
        default:
            return {};
    }
}

double AppUpdatesScreenState::fraction() const {
    const double total = total_ <= 0 ? 1.0 : static_cast<double>(total_);
    return std::clamp(static_cast<double>(received_) / total, 0.0, 1.0);
}

bool AppUpdatesScreenState::canCheck() const {
    return phase_ != Phase::Checking && phase_ != Phase::Downloading && installedVersion_.has_value();
}

QString AppUpdatesScreenState::manifestHost() const {
    return appState_ ? QString::fromStdString(appState_->services().authHost) : QString();
}

void AppUpdatesScreenState::setPhase(Phase phase) {
    phase_ = phase;
    emit changed();
}

void AppUpdatesScreenState::bootstrap() {
    if (bootstrapped_ || !appState_) return;
    bootstrapped_ = true;
    service_ = appState_->newAppUpdates();
    runUnawaited(bootstrapTask());
}

QCoro::Task<> AppUpdatesScreenState::bootstrapTask() {
    auto read = [service = service_] { return service->installedPackage(); };
    try {
        const InstalledPackage installed = co_await onWorker(this, std::move(read));
        installedVersion_ = QString::fromStdString(installed.version);
        installedBuildNumber_ = decimalOrZero(installed.buildNumber);
    } catch (...) {
        errorText_ = QStringLiteral("Could not read the installed Zelvio version.");
        setPhase(Phase::Error);
        co_return;
    }
    emit changed();
    checkNow();
}

void AppUpdatesScreenState::checkNow() {
    if (!service_ || !canCheck()) return;
    runUnawaited(checkTask());
}

QCoro::Task<> AppUpdatesScreenState::checkTask() {
    errorText_.clear();
    downloadedPath_.clear();
    received_ = total_ = 0;
    setPhase(Phase::Checking);
    // The installed version is evaluated on the worker too: one that is no semantic version fails the check.
    auto job = [service = service_, version = installedVersion_->toStdString(), build = installedBuildNumber_] {
        ZelvioUpdateCheck check = service->check(version, build);
        const bool available = check.updateAvailable();
        return CheckOutcome{std::move(check), available};
    };
    try {
        CheckOutcome outcome = co_await onWorker(this, std::move(job));
        check_ = std::move(outcome.check);
        available_ = outcome.available;
        setPhase(available_ ? Phase::UpdateAvailable : Phase::UpToDate);
    } catch (...) {
        check_.reset();
        errorText_ = friendlyError(std::current_exception());
        setPhase(Phase::Error);
    }
}

void AppUpdatesScreenState::downloadAndInstall() {
    if (!service_ || !check_ || phase_ == Phase::Downloading) return;
    runUnawaited(downloadTask());
}

QCoro::Task<> AppUpdatesScreenState::downloadTask() {
    errorText_.clear();
    downloadedPath_.clear();
    received_ = 0;
    total_ = check_->release.sizeBytes;
    progress_ = std::make_shared<ProgressMailbox>();
    progress_->total = total_;
    setPhase(Phase::Downloading);
    progressTimer_.start();
    auto job = [service = service_, release = check_->release, progress = progress_] {
        return service->downloadRelease(release, [progress](std::int64_t received, std::int64_t total) {
            progress->received = received;
            progress->total = total;
        });
    };
    try {
        const std::string path = co_await onWorker(this, std::move(job));
        progressTimer_.stop();
        readProgress();
        downloadedPath_ = QString::fromStdString(path);
        setPhase(Phase::ReadyToInstall);
        installLocal();
    } catch (...) {
        progressTimer_.stop();
        errorText_ = friendlyError(std::current_exception());
        setPhase(Phase::UpdateAvailable);
        emit messageRequested(errorText_);
    }
}

void AppUpdatesScreenState::readProgress() {
    if (!progress_) return;
    const std::int64_t received = progress_->received;
    const std::int64_t total = progress_->total;
    if (received == received_ && total == total_) return;
    received_ = received;
    total_ = total;
    emit changed();
}

void AppUpdatesScreenState::cancelDownload() {
    if (service_ && phase_ == Phase::Downloading) service_->cancelDownload();
}

void AppUpdatesScreenState::installLocal() {
    if (!service_ || downloadedPath_.isEmpty()) return;
    runUnawaited(installTask());
}

QCoro::Task<> AppUpdatesScreenState::installTask() {
    auto job = [service = service_, path = downloadedPath_.toStdString()] { service->installLocalPackage(path); };
    try {
        co_await onWorker(this, std::move(job));
    } catch (...) {
        emit messageRequested(friendlyError(std::current_exception()));
    }
}

void AppUpdatesScreenState::copyDigest() {
    if (!release()) return;
    QGuiApplication::clipboard()->setText(releaseDigest());
    emit messageRequested(QStringLiteral("SHA-256 copied"));
}

}  // namespace zelvio
