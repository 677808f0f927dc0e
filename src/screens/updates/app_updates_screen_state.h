#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "state/app_state.h"
#include "state/app_update_service.h"

namespace zelvio {

// The updates page's C++ side: the installed version, the last successful check and the download of its release.
// Every call of the update service runs on a worker; closing the page closes the service, which ends a running
// download. The page calls bootstrap() once it has been drawn.
class AppUpdatesScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState REQUIRED)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(bool hasInstalledVersion READ hasInstalledVersion NOTIFY changed)
    Q_PROPERTY(QString installedVersion READ installedVersion NOTIFY changed)
    // "Build " and the installed build number, when it is 1 or more.
    Q_PROPERTY(QString buildLine READ buildLine NOTIFY changed)
    Q_PROPERTY(bool hasRelease READ hasRelease NOTIFY changed)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY changed)
    Q_PROPERTY(QString releaseDigest READ releaseDigest NOTIFY changed)
    // Each {name, entries} of the release notes, grouped by kind.
    Q_PROPERTY(QVariantList changelog READ changelog NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The status card's texts for the phase.
    Q_PROPERTY(QString statusValue READ statusValue NOTIFY changed)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY changed)
    // The download's share done, 0 … 1.
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY changed)
    // The host whose manifest is read.
    Q_PROPERTY(QString manifestHost READ manifestHost NOTIFY changed)

public:
    enum Phase { Idle, Checking, UpToDate, UpdateAvailable, Downloading, ReadyToInstall, Error };
    Q_ENUM(Phase)

    explicit AppUpdatesScreenState(QObject* parent = nullptr);
    ~AppUpdatesScreenState() override;

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state) {
        appState_ = state;
        emit changed();
    }

    Phase phase() const { return phase_; }
    bool hasInstalledVersion() const { return installedVersion_.has_value(); }
    QString installedVersion() const { return installedVersion_.value_or(QString()); }
    QString buildLine() const;
    bool hasRelease() const { return check_.has_value(); }
    bool updateAvailable() const { return check_ && available_; }
    QString releaseDigest() const;
    QVariantList changelog() const;
    QString errorText() const { return errorText_; }
    QString statusValue() const;
    QString statusDetail() const;
    double fraction() const;
    bool canCheck() const;
    QString manifestHost() const;
    QString downloadedPath() const { return downloadedPath_; }

    // Reads the installed version, then checks; once per page.
    Q_INVOKABLE void bootstrap();
    Q_INVOKABLE void checkNow();
    Q_INVOKABLE void downloadAndInstall();
    Q_INVOKABLE void cancelDownload();
    // Opens the verified package again.
    Q_INVOKABLE void installLocal();
    Q_INVOKABLE void copyDigest();

signals:
    void changed();
    void messageRequested(const QString& text);

private:
    // Written by the download's worker, read here on a timer: no call crosses into this object from there.
    struct ProgressMailbox {
        std::atomic<std::int64_t> received = 0;
        std::atomic<std::int64_t> total = 0;
    };

    QCoro::Task<> bootstrapTask();
    QCoro::Task<> checkTask();
    QCoro::Task<> downloadTask();
    QCoro::Task<> installTask();
    void setPhase(Phase phase);
    void readProgress();
    const ZelvioRelease* release() const { return check_ ? &check_->release : nullptr; }

    QPointer<AppState> appState_;
    std::shared_ptr<AppUpdateService> service_;
    bool bootstrapped_ = false;
    Phase phase_ = Idle;
    std::optional<QString> installedVersion_;
    std::int64_t installedBuildNumber_ = 0;
    std::optional<ZelvioUpdateCheck> check_;
    bool available_ = false;
    QString errorText_;
    QString downloadedPath_;
    std::int64_t received_ = 0;
    std::int64_t total_ = 0;
    std::shared_ptr<ProgressMailbox> progress_;
    QTimer progressTimer_;
};

}  // namespace zelvio
