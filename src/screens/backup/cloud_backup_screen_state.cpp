#include "screens/backup/cloud_backup_screen_state.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include <exception>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/files.h"
#include "screens/chosen_file.h"
#include "screens/secret_text.h"
#include "screens/timed_clipboard.h"
#include "screens/vault_snapshot.h"
#include "security/encrypted_export.h"
#include "state/error_description.h"
#include "state/worker.h"
#include "ui_kit/user_folders.h"

namespace zelvio {
namespace {

struct LoadOutcome {
    CloudBackupState state;
    std::exception_ptr failure;
};

// After a failed load the stored kit is still read on its own, so the page can show it and keep it safe.
LoadOutcome loadOrStoredKit(CloudBackupService& backup) {
    try {
        return {.state = backup.load(), .failure = nullptr};
    } catch (...) {
        LoadOutcome outcome{.state = {}, .failure = std::current_exception()};
        try {
            outcome.state.credentials = backup.storedCredentials();
        } catch (...) {
            // The store itself failed: the page guards a kit it cannot see.
        }
        return outcome;
    }
}

SecretString kitFileText(const std::filesystem::path& path) {
    const Bytes bytes = readNamedFile(path, kMaxRecoveryKitFileBytes);
    SecretString text(bytes.begin(), bytes.end());
    if (!isValidUtf8({text.data(), text.size()}))
        throw FormatError("Recovery kit is not UTF-8 text, path = '" + path.string() + "'");
    return text;
}

}  // namespace

CloudBackupScreenState::CloudBackupScreenState(QObject* parent) : QObject(parent) {}

CloudBackupScreenState::~CloudBackupScreenState() {
    // A request still running ends at once; its worker holds the backup until then.
    if (backup_) backup_->close();
}

void CloudBackupScreenState::componentComplete() {
    if (!appState_) return;
    backup_ = appState_->newCloudBackup();
    runUnawaited(run([this] { return loadStep(); }));
}

QUrl CloudBackupScreenState::suggestedKitFile() {
    const QDir folder(UserFolders::documentsForSaving().toLocalFile());
    return QUrl::fromLocalFile(folder.filePath(QStringLiteral("zelvio-recovery-kit.json")));
}

void CloudBackupScreenState::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    emit changed();
}

void CloudBackupScreenState::start(Step step) {
    if (!backup_ || busy_) return;
    runUnawaited(run(std::move(step)));
}

QCoro::Task<> CloudBackupScreenState::run(Step step) {
    const QPointer<CloudBackupScreenState> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await step();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    setBusy(false);
    if (failure) emit messageRequested(describeError(failure));
}

void CloudBackupScreenState::reload() {
    start([this] { return loadStep(); });
}

QCoro::Task<> CloudBackupScreenState::loadStep() {
    auto load = [backup = backup_] { return loadOrStoredKit(*backup); };
    LoadOutcome outcome = co_await onWorker(this, std::move(load));
    credentials_ = std::move(outcome.state.credentials);
    envelope_ = std::move(outcome.state.envelope);
    loadFailed_ = outcome.failure != nullptr;
    emit changed();
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    if (outcome.state.rotationCompleted) {
        emit messageRequested(QStringLiteral("Recovery kit replaced. Save the new kit: older copies no longer work."));
        emit kitReady();
    }
}

void CloudBackupScreenState::createKit() {
    if (hasKit() || loadFailed_) return;
    start([this]() -> QCoro::Task<> {
        auto create = [backup = backup_] { return backup->createKit(); };
        credentials_ = co_await onWorker(this, std::move(create));
        emit changed();
        emit kitReady();
    });
}

void CloudBackupScreenState::copyKit() {
    if (!backup_ || !credentials_) return;
    const SecretString kit = backup_->recoveryKit(*credentials_);
    const qint64 seconds = appState_ ? appState_->settings().value().clipboardClearSeconds : 0;
    emit messageRequested(copyWithTimedClear(QString::fromUtf8(kit.data(), static_cast<qsizetype>(kit.size())), seconds)
                              ? QStringLiteral("Recovery kit copied")
                              : QStringLiteral("The clipboard did not take the recovery kit"));
}

void CloudBackupScreenState::saveKit(const QUrl& file) {
    if (!credentials_) return;
    start([this, file]() -> QCoro::Task<> {
        auto write = [path = chosenPath(file), documents = userFolder(QStandardPaths::DocumentsLocation),
                      kit = backup_->recoveryKit(*credentials_)] {
            writeChosenFile(path, ByteView(reinterpret_cast<const std::uint8_t*>(kit.data()), kit.size()), documents);
        };
        co_await onWorker(this, std::move(write));
        emit messageRequested(QStringLiteral("Recovery kit exported"));
    });
}

void CloudBackupScreenState::openKitFile(const QUrl& file, bool thenRestore) {
    if (loadFailed_) return;
    start([this, file, thenRestore]() -> QCoro::Task<> {
        auto read = [path = chosenPath(file)] { return kitFileText(path); };
        SecretString text = co_await onWorker(this, std::move(read));
        co_await openKitStep(std::move(text), false, thenRestore);
    });
}

void CloudBackupScreenState::openKitFromClipboard(bool thenRestore) {
    if (loadFailed_) return;
    QString text = QGuiApplication::clipboard()->text();
    // Past the limit already in UTF-16 code units: never converted.
    const bool oversized = static_cast<std::size_t>(text.size()) > kMaxRecoveryKitFileBytes;
    SecretString kit = oversized ? SecretString() : takeSecretText(text);
    start([this, kit = std::move(kit), oversized, thenRestore]() -> QCoro::Task<> {
        if (oversized) throw FormatError("Invalid Zelvio recovery kit");
        co_await openKitStep(kit, true, thenRestore);
    });
}

QCoro::Task<> CloudBackupScreenState::openKitStep(SecretString text, bool fromClipboard, bool thenRestore) {
    if (text.size() > kMaxRecoveryKitFileBytes) throw FormatError("Invalid Zelvio recovery kit");
    if (trimWhitespace({text.data(), text.size()}).empty()) {
        // A cancelled dialog or an empty file ends silently.
        if (fromClipboard) emit messageRequested(QStringLiteral("Clipboard does not contain a recovery kit"));
        co_return;
    }
    auto open = [backup = backup_, text = std::move(text)] { return backup->openKit({text.data(), text.size()}); };
    credentials_ = co_await onWorker(this, std::move(open));
    emit changed();
    emit messageRequested(QStringLiteral("Recovery kit opened"));
    if (thenRestore) co_await downloadStep();
}

void CloudBackupScreenState::backUp(QString passphrase) {
    SecretString secret = takeSecretText(passphrase);
    if (!appState_ || !canBackUp()) return;
    start([this, secret = std::move(secret)]() -> QCoro::Task<> {
        auto upload = [backup = backup_, credentials = *credentials_, current = envelope_,
                       contents = currentVaultContents(*appState_),
                       secret] { return backup->upload(credentials, current, contents, secret); };
        envelope_ = co_await onWorker(this, std::move(upload));
        emit changed();
        emit messageRequested(QStringLiteral("Encrypted backup saved"));
    });
}

void CloudBackupScreenState::startRestore() {
    if (!credentials_ || !canRestore()) return;
    start([this] { return downloadStep(); });
}

QCoro::Task<> CloudBackupScreenState::downloadStep() {
    auto download = [backup = backup_, credentials = *credentials_] { return backup->download(credentials); };
    downloaded_ = co_await onWorker(this, std::move(download));
    if (!downloaded_) {
        emit messageRequested(QStringLiteral("No backup found for this recovery kit"));
        co_return;
    }
    emit restorePassphraseNeeded();
}

void CloudBackupScreenState::decryptRestore(QString passphrase) {
    SecretString secret = takeSecretText(passphrase);
    if (!downloaded_) return;
    start([this, secret = std::move(secret)]() -> QCoro::Task<> {
        auto open = [envelope = *downloaded_, secret] { return CloudBackup::open(envelope, secret); };
        restoring_ = co_await onWorker(this, std::move(open));
        emit replaceConfirmationNeeded(
            QStringLiteral("This will permanently replace every local account and password with %1 account(s) and "
                           "%2 password(s) from the backup.")
                .arg(restoring_->accounts.size())
                .arg(restoring_->logins.size()));
    });
}

void CloudBackupScreenState::confirmRestore() {
    if (!restoring_ || !downloaded_ || !appState_) return;
    start([this]() -> QCoro::Task<> {
        VaultContents contents = std::move(*restoring_);
        restoring_.reset();
        const QString done = QString::fromStdString(restoredSummary(contents));
        // The state outlives the page: a page closed meanwhile still gets the vault replaced.
        const QPointer<AppState> state = appState_;
        const QPointer<CloudBackupScreenState> self(this);
        co_await state->accounts().replaceVault(std::move(contents));
        if (!self) co_return;
        envelope_ = std::move(downloaded_);
        downloaded_.reset();
        emit changed();
        emit messageRequested(done);
    });
}

void CloudBackupScreenState::discardRestore() {
    restoring_.reset();
    downloaded_.reset();
}

void CloudBackupScreenState::rotate() {
    if (!canRotate() || !credentials_) return;
    start([this]() -> QCoro::Task<> {
        auto replace = [backup = backup_, credentials = *credentials_, envelope = *envelope_] {
            return backup->rotate(credentials, envelope);
        };
        CloudBackupState rotated = co_await onWorker(this, std::move(replace));
        credentials_ = std::move(rotated.credentials);
        envelope_ = std::move(rotated.envelope);
        emit changed();
        emit kitReady();
    });
}

void CloudBackupScreenState::remove() {
    if (!canDelete()) return;
    start([this]() -> QCoro::Task<> {
        auto remove = [backup = backup_, credentials = *credentials_, envelope = envelope_] {
            backup->remove(credentials, envelope);
        };
        co_await onWorker(this, std::move(remove));
        credentials_.reset();
        envelope_.reset();
        emit changed();
        emit messageRequested(QStringLiteral("Cloud backup and local recovery credentials removed"));
    });
}

}  // namespace zelvio
