#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

#include "base/bytes.h"
#include "state/app_state.h"

namespace zelvio {

// The settings page's C++ side: the two switches, and the encrypted export and import. For the flows the page asks
// for the passphrase and the file; everything else happens here: sealing and opening run on a worker (Argon2id takes a
// while), the passphrase is wiped once used, and every outcome ends in a message. Tests drive it with plain paths,
// without the platform's dialogs.
//
// Export: sealExport(passphrase) -> exportSealed() -> the page's save dialog -> saveExport(file) or discardExport().
// Import: the page's open dialog, then importFrom(file, passphrase).
class SettingsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState REQUIRED)
    // A seal, write or import is under way; the rows that start one are disabled meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit SettingsScreenState(QObject* parent = nullptr);
    ~SettingsScreenState() override;

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state) { appState_ = state; }
    bool busy() const { return busy_; }

    // The switches' changes; the page offers them only once the settings are hydrated.
    Q_INVOKABLE void setHideCodes(bool value);
    Q_INVOKABLE void setLockOnBackground(bool value);

    // Where the save dialog starts: "zelvio-backup.zlx" in the documents folder, which is created when missing (in
    // the home folder when it cannot be).
    Q_INVOKABLE static QUrl suggestedExportFile();

    // Seals the current accounts and logins (a list not loaded counts as empty) with `passphrase`, which is wiped
    // here. exportSealed() follows, or a message with the failure's full description.
    Q_INVOKABLE void sealExport(QString passphrase);
    // Writes the sealed export to `file` as a new file, never over an existing one, and flushes it; then
    // "Encrypted export saved", or the failure's full description. A missing documents folder is created first.
    Q_INVOKABLE void saveExport(const QUrl& file);
    // The save dialog was cancelled: the sealed bytes are dropped without a message.
    Q_INVOKABLE void discardExport();
    // Reads `file`, opens it with `passphrase` (wiped here) and replaces the whole vault with what it holds; then
    // "Imported N accounts[, M passwords]", or "Import rejected: " and the failure's full description with the
    // vault as it was.
    Q_INVOKABLE void importFrom(const QUrl& file, QString passphrase);

signals:
    void busyChanged();
    // The export is sealed: the page asks where to save it.
    void exportSealed();
    // Shown at the bottom of the window.
    void messageRequested(const QString& text, int milliseconds);

private:
    QCoro::Task<> sealTask(SecretString passphrase);
    QCoro::Task<> saveTask(QUrl file);
    QCoro::Task<> importTask(QUrl file, SecretString passphrase);
    void setBusy(bool busy);

    QPointer<AppState> appState_;
    bool busy_ = false;
    // Sealed and waiting for the save dialog.
    std::optional<Bytes> sealed_;
};

}  // namespace zelvio
