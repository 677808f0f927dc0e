#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

#include "security/encrypted_vault.h"
#include "state/serial_queue.h"
#include "state/vault_file_watcher.h"

namespace zelvio {

// The one vault document of the run (accounts and logins together), loading, loaded or failed. The accounts and
// logins lists are views of it. Every change is an edit committed on a worker through EncryptedVault::commit, so it
// applies to the file as it is at that moment (another process may have written since), under the lock every
// writer shares; operations of this process also take turns in one queue. Changes made by other processes are
// picked up from the file and published.
class VaultNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read AppState.vault")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorDescription READ errorDescription NOTIFY changed)

public:
    enum Status { Loading, Loaded, Failed };
    Q_ENUM(Status)

    // `open` is called once, on first use; the error it raises is raised again on every later use.
    explicit VaultNotifier(std::function<EncryptedVault()> open, QObject* parent = nullptr);

    Status status() const { return status_; }
    // The document published last (kept while a commit shows loading); nothing before the first load or after a
    // failed one.
    const std::optional<VaultContents>& document() const { return document_; }
    std::exception_ptr error() const { return error_; }
    // The full description of the error of a failed vault, empty otherwise.
    QString errorDescription() const { return errorDescription_; }

    // Publishes loading without a document, then the document read from the file, or the failure. Never throws.
    QCoro::Task<> load();
    // Reads the vault again, e.g. after the user unlocked the secure store.
    Q_INVOKABLE void reload();

    // Runs `edit` on the stored document and publishes the result. On failure the previous state is published
    // again and the error goes on to the caller; the file is unchanged. `edit` runs on a worker thread.
    QCoro::Task<> commit(VaultEdit edit);
    // Replaces the whole vault without reading it, so it also works when the file's key is lost.
    QCoro::Task<> replace(VaultContents contents);

signals:
    void changed();

private:
    using Job = std::function<VaultContents(EncryptedVault)>;
    QCoro::Task<> publishResultOf(Job job);
    // Another process changed the file: publish what it holds now, keeping what is shown if it cannot be read.
    QCoro::Task<> refresh();
    EncryptedVault vault();
    void publish(Status status, std::optional<VaultContents> document, std::exception_ptr error);
    void publishStatus(Status status, std::exception_ptr error);

    std::function<EncryptedVault()> open_;
    std::optional<EncryptedVault> vault_;
    std::exception_ptr openError_;
    SerialQueue queue_;
    std::optional<VaultFileWatcher> watcher_;

    Status status_ = Loading;
    std::optional<VaultContents> document_;
    std::exception_ptr error_;
    QString errorDescription_;
};

}  // namespace zelvio
