#include "screens/settings/settings_screen_state.h"

#include <QByteArray>
#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "platform/files.h"
#include "security/encrypted_export.h"
#include "state/error_description.h"
#include "state/worker.h"
#include "ui_kit/user_folders.h"

namespace zelvio {
namespace {

constexpr int kMessageMilliseconds = 4000;

// The passphrase as UTF-8 in wiping memory; the copies made on the way are wiped too (the caller's QString only
// when it is not shared, as it is when it came straight from QML).
SecretString takePassphrase(QString& text) {
    QByteArray utf8 = text.toUtf8();
    SecretString passphrase;
    // Past the small-string buffer, so the text lives in the block the allocator wipes.
    passphrase.reserve(std::max<std::size_t>(static_cast<std::size_t>(utf8.size()), 32));
    passphrase.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    secureWipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
    if (text.isDetached()) secureWipe(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
    return passphrase;
}

// The file a dialog chose. Qt's own save dialog hands over a bare absolute path rather than a file: URL.
std::optional<std::filesystem::path> localPath(const QUrl& file) {
    if (file.isLocalFile()) return std::filesystem::path(file.toLocalFile().toStdString());
    if (file.scheme().isEmpty() && file.path().startsWith(u'/'))
        return std::filesystem::path(file.path().toStdString());
    return std::nullopt;
}

[[noreturn]] void throwNotLocal(const QUrl& file) {
    throw FileSystemError("Not a local file, path = '" + file.toString().toStdString() + "'");
}

template <class Item>
std::vector<Item> listOrEmpty(const std::vector<Item>* items) {
    return items != nullptr ? *items : std::vector<Item>{};
}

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
    SecretString secret = takePassphrase(passphrase);
    if (!appState_ || busy_) return;
    sealed_.reset();
    runUnawaited(sealTask(std::move(secret)));
}

QCoro::Task<> SettingsScreenState::sealTask(SecretString passphrase) {
    setBusy(true);
    const QPointer<SettingsScreenState> self(this);
    try {
        // Taken now, on the UI thread: the worker must not read lists the UI thread may republish meanwhile.
        VaultContents contents{.accounts = listOrEmpty(appState_->accounts().items()),
                               .logins = listOrEmpty(appState_->logins().items())};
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
        const std::optional<std::filesystem::path> path = localPath(file);
        if (!path) throwNotLocal(file);
        // The folder may have gone since the dialog opened, or a portal's dialog may not have made it.
        auto write = [path = *path, documents = userFolder(QStandardPaths::DocumentsLocation),
                      bytes = std::move(bytes)] {
            if (path.parent_path() == documents) createMissingDirectories(path.parent_path());
            writeNewFile(path, bytes);
        };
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
    SecretString secret = takePassphrase(passphrase);
    if (!appState_ || busy_) return;
    runUnawaited(importTask(file, std::move(secret)));
}

QCoro::Task<> SettingsScreenState::importTask(QUrl file, SecretString passphrase) {
    setBusy(true);
    const QPointer<SettingsScreenState> self(this);
    // The state outlives the page: a page closed meanwhile still gets the vault replaced.
    const QPointer<AppState> state = appState_;
    try {
        const std::optional<std::filesystem::path> path = localPath(file);
        if (!path) throwNotLocal(file);
        // Opened in full before the vault is touched, so a wrong passphrase or a damaged file changes nothing.
        auto open = [path = *path, passphrase = std::move(passphrase)] {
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
