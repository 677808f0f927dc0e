#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "core/vault_contents.h"
#include "security/backup_credentials.h"
#include "security/backup_envelope.h"
#include "state/app_state.h"
#include "state/cloud_backup_service.h"

namespace zelvio {

// The backup page's C++ side: the kit on this phone and the server copy as last seen, and every flow that changes
// them. Each call of the cloud backup runs on a worker, one at a time, with `busy` set meanwhile; the page asks
// for passphrases, files and confirmations and hands the answers here. The kit text never reaches QML: it goes
// from here to the clipboard or the chosen file.
//
// Restore: startRestore() downloads -> restorePassphraseNeeded -> decryptRestore(passphrase) ->
// replaceConfirmationNeeded(body) -> confirmRestore() or discardRestore().
class CloudBackupScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState REQUIRED)
    // True from the start until the first load ends, and while any call runs.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasKit READ hasKit NOTIFY changed)
    Q_PROPERTY(bool hasBackup READ hasBackup NOTIFY changed)
    // The last load failed: the server copy is unknown and the stored kit, when it could be read, is shown but
    // never replaced or removed until a load succeeds.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    // The action rows, in the page's order.
    Q_PROPERTY(bool canUseKitRow READ canUseKitRow NOTIFY changed)
    Q_PROPERTY(bool canOpenKit READ canOpenKit NOTIFY changed)
    Q_PROPERTY(bool canBackUp READ canBackUp NOTIFY changed)
    Q_PROPERTY(bool canRestore READ canRestore NOTIFY changed)
    Q_PROPERTY(bool canRotate READ canRotate NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)

public:
    explicit CloudBackupScreenState(QObject* parent = nullptr);
    ~CloudBackupScreenState() override;

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state) { appState_ = state; }

    bool busy() const { return busy_; }
    bool hasKit() const { return credentials_.has_value(); }
    bool hasBackup() const { return envelope_.has_value(); }
    bool loadFailed() const { return loadFailed_; }
    bool canUseKitRow() const { return !busy_ && (hasKit() || !loadFailed_); }
    bool canOpenKit() const { return !busy_ && !loadFailed_; }
    bool canBackUp() const { return !busy_ && !loadFailed_ && hasKit(); }
    bool canRestore() const { return !busy_ && !loadFailed_; }
    bool canRotate() const { return !busy_ && hasBackup(); }
    bool canDelete() const { return !busy_ && !loadFailed_ && hasKit(); }

    // Where the save dialog starts: "zelvio-recovery-kit.json" in the documents folder.
    Q_INVOKABLE static QUrl suggestedKitFile();

    // The load again, after a failed one.
    Q_INVOKABLE void reload();
    // New credentials, stored as the active ones; then kitReady().
    Q_INVOKABLE void createKit();
    // The kit on the clipboard, cleared after the settings' delay like every copied secret.
    Q_INVOKABLE void copyKit();
    // The kit into `file`, created owner-only and never over an existing file.
    Q_INVOKABLE void saveKit(const QUrl& file);
    // Opens the kit in `file` (a regular file of a few KiB at most) or on the clipboard and stores it as the
    // active one; with `thenRestore`, the restore goes on from there.
    Q_INVOKABLE void openKitFile(const QUrl& file, bool thenRestore = false);
    Q_INVOKABLE void openKitFromClipboard(bool thenRestore = false);
    // Seals the accounts and logins with `passphrase` (wiped here) and uploads them over the copy last seen.
    Q_INVOKABLE void backUp(QString passphrase);
    Q_INVOKABLE void startRestore();
    Q_INVOKABLE void decryptRestore(QString passphrase);
    Q_INVOKABLE void confirmRestore();
    Q_INVOKABLE void discardRestore();
    // Replaces the token (the page has asked); then kitReady() with the new kit.
    Q_INVOKABLE void rotate();
    // Deletes the server copy when there is one, then the stored credentials (the page has asked).
    Q_INVOKABLE void remove();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void messageRequested(const QString& text);
    // Credentials to save: the page shows the kit dialog.
    void kitReady();
    void restorePassphraseNeeded();
    void replaceConfirmationNeeded(const QString& body);

private:
    using Step = std::function<QCoro::Task<>()>;

    // Sets busy, runs `step`, shows any failure, clears busy; nothing once the page is gone.
    QCoro::Task<> run(Step step);
    void start(Step step);
    QCoro::Task<> loadStep();
    QCoro::Task<> openKitStep(SecretString text, bool fromClipboard, bool thenRestore);
    QCoro::Task<> downloadStep();
    void setBusy(bool busy);

    QPointer<AppState> appState_;
    std::shared_ptr<CloudBackupService> backup_;
    bool busy_ = true;
    bool loadFailed_ = false;
    std::optional<BackupCredentials> credentials_;
    std::optional<BackupEnvelope> envelope_;
    // The copy being restored, and once opened what it holds, until the user answers.
    std::optional<BackupEnvelope> downloaded_;
    std::optional<VaultContents> restoring_;
};

}  // namespace zelvio
