#include "screens/settings/settings_screen_state.h"

#include <QDir>
#include <QStandardPaths>

#include <filesystem>
#include <utility>

#include "platform/files.h"
#include "screens/chosen_file.h"
#include "screens/secret_text.h"
#include "screens/vault_snapshot.h"
#include "security/encrypted_export.h"
#include "state/error_description.h"
#include "state/worker.h"
#include "ui_kit/user_folders.h"

namespace zelvio {
namespace {

constexpr int kMessageMilliseconds = 4000;

}  // namespace

SettingsScreenState::SettingsScreenState(QObject* parent) : QObject(parent) {}

SettingsScreenState::~SettingsScreenState() = default;

void SettingsScreenState::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    emit busyChanged();
}

void SettingsScreenState::setHideCodes(bool value) {
    if (appState_) runUnawaited(appState_->settings().setHideCodes(value));
}

void SettingsScreenState::setLockOnBackground(bool value) {
    if (appState_) runUnawaited(appState_->settings().setLockOnBackground(value));
}

QUrl SettingsScreenState::suggestedExportFile() {
    const QDir folder(UserFolders::documentsForSaving().toLocalFile());
    return QUrl::fromLocalFile(folder.filePath(QStringLiteral("zelvio-backup.zlx")));
}

void SettingsScreenState::sealExport(QString passphrase) {
    SecretString secret = takeSecretText(passphrase);
    if (!appState_ || busy_) return;
    sealed_.reset();
    runUnawaited(sealTask(std::move(secret)));
}

QCoro::Task<> SettingsScreenState::sealTask(SecretString passphrase) {
    setBusy(true);
    const QPointer<SettingsScreenState> self(this);
    try {
        VaultContents contents = currentVaultContents(*appState_);
        // Named first: g++ 12 destroys a lambda temporary of a co_await expression twice.
        auto seal = [contents = std::move(contents), passphrase = std::move(passphrase)] {
            return EncryptedExport::sealContents(contents, passphrase);
        };
        Bytes bytes = co_await onWorker(this, std::move(seal));
        if (!self) co_return;
        sealed_ = std::move(bytes);
        setBusy(false);
        emit exportSealed();
    } catch (...) {
        if (!self) co_return;
        setBusy(false);
        emit messageRequested(describeError(std::current_exception()), kMessageMilliseconds);
    }
}

void SettingsScreenState::saveExport(const QUrl& file) {
    if (!sealed_ || busy_) return;
    runUnawaited(saveTask(file));
}

QCoro::Task<> SettingsScreenState::saveTask(QUrl file) {
    setBusy(true);
    const QPointer<SettingsScreenState> self(this);
    Bytes bytes = std::move(*sealed_);
    sealed_.reset();
    try {
        auto write = [path = chosenPath(file), documents = userFolder(QStandardPaths::DocumentsLocation),
                      bytes = std::move(bytes)] { writeChosenFile(path, bytes, documents); };
        co_await onWorker(this, std::move(write));
        if (!self) co_return;
        setBusy(false);
        emit messageRequested(QStringLiteral("Encrypted export saved"), kMessageMilliseconds);
    } catch (...) {
        if (!self) co_return;
        setBusy(false);
        emit messageRequested(describeError(std::current_exception()), kMessageMilliseconds);
    }
}

void SettingsScreenState::discardExport() {
    sealed_.reset();
}

void SettingsScreenState::importFrom(const QUrl& file, QString passphrase) {
    SecretString secret = takeSecretText(passphrase);
    if (!appState_ || busy_) return;
    runUnawaited(importTask(file, std::move(secret)));
}

QCoro::Task<> SettingsScreenState::importTask(QUrl file, SecretString passphrase) {
    setBusy(true);
    const QPointer<SettingsScreenState> self(this);
    // The state outlives the page: a page closed meanwhile still gets the vault replaced.
    const QPointer<AppState> state = appState_;
    try {
        // Opened in full before the vault is touched, so a wrong passphrase or a damaged file changes nothing.
        auto open = [path = chosenPath(file), passphrase = std::move(passphrase)] {
            const Bytes sealed = readNamedFile(path, kExportMaxFileSize);
            return EncryptedExport::openContents(sealed, passphrase);
        };
        VaultContents contents = co_await onWorker(state, std::move(open));
        if (!state) co_return;
        const QString done = QString::fromStdString(importedSummary(contents));
        co_await state->accounts().replaceVault(std::move(contents));
        if (!self) co_return;
        setBusy(false);
        emit messageRequested(done, kMessageMilliseconds);
    } catch (...) {
        if (!self) co_return;
        setBusy(false);
        emit messageRequested(QStringLiteral("Import rejected: ") + describeError(std::current_exception()),
                              kMessageMilliseconds);
    }
}

}  // namespace zelvio
