#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QFlags>
#include <QObject>
#include <QString>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "platform/android_autofill.h"
#include "security/encrypted_vault.h"
#include "state/serial_queue.h"
#include "state/vault_file_watcher.h"

namespace zelvio {

// The one vault document of the run (accounts and logins together). The accounts and logins lists are views of
// it, each loading, loaded or failed on its own: a commit puts only the lists it edits back to loading, and a list
// whose items stay as they were publishes nothing, so its views are not rebuilt. Every change is an edit committed
// on a worker through EncryptedVault::commit, so it applies to the file as it is at that moment (another process
// may have written since), under the lock every writer shares; operations of this process also take turns in one
// queue. Changes made by other processes are picked up from the file and published. Every committed change of the
// logins, and every replacement, is handed to the system's autofill before the operation finishes.
class VaultNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read AppState.vault")

public:
    enum Status { Loading, Loaded, Failed };
    Q_ENUM(Status)
    enum List { Accounts = 0x1, Logins = 0x2 };
    Q_DECLARE_FLAGS(Lists, List)
    Q_FLAG(Lists)

    // `open` is called once, on first use; the error it raises is raised again on every later use.
    VaultNotifier(std::function<EncryptedVault()> open, std::shared_ptr<AndroidAutofill> autofill,
                  QObject* parent = nullptr);

    Status status(List list) const { return statuses_[slot(list)]; }
    // The document published last (kept while a commit shows loading); nothing before the first load or after a
    // failed one.
    const std::optional<VaultContents>& document() const { return document_; }
    // The error of the failed read, while a list shows it.
    std::exception_ptr error() const { return error_; }
    // The full description of that error, empty without one.
    QString errorDescription() const { return errorDescription_; }

    // Publishes loading without a document, then the document read from the file, or the failure. Never throws.
    QCoro::Task<> load();
    // Reads the vault again, e.g. after the user unlocked the secure store.
    Q_INVOKABLE void reload();

    // Runs `edit` on the stored document and publishes the result; the `edited` lists show loading meanwhile. On
    // failure their previous state is published again and the error goes on to the caller; the file is unchanged.
    // `edit` runs on a worker thread.
    QCoro::Task<> commit(VaultEdit edit, Lists edited);
    // Replaces the whole vault without reading it, so it also works when the file's key is lost.
    QCoro::Task<> replace(VaultContents contents);

signals:
    // The lists whose state, error or items are new.
    void changed(zelvio::VaultNotifier::Lists lists);

private:
    using Job = std::function<VaultContents(EncryptedVault)>;
    using Statuses = std::array<Status, 2>;
    static std::size_t slot(List list) { return list == Accounts ? 0 : 1; }

    QCoro::Task<> publishResultOf(Job job, Lists edited);
    // Another process changed the file: publish what it holds now, keeping what is shown if it cannot be read.
    QCoro::Task<> refresh();
    EncryptedVault vault();
    void publish(Status status, std::optional<VaultContents> document, std::exception_ptr error);
    // Tells the lists that show something new; `otherItems` are those whose items changed.
    void publishStatuses(Statuses statuses, std::exception_ptr error, Lists otherItems = {});

    std::function<EncryptedVault()> open_;
    std::shared_ptr<AndroidAutofill> autofill_;
    std::optional<EncryptedVault> vault_;
    std::exception_ptr openError_;
    SerialQueue queue_;
    std::optional<VaultFileWatcher> watcher_;

    Statuses statuses_{Loading, Loading};
    std::optional<VaultContents> document_;
    std::exception_ptr error_;
    QString errorDescription_;
};

}  // namespace zelvio

Q_DECLARE_OPERATORS_FOR_FLAGS(zelvio::VaultNotifier::Lists)
