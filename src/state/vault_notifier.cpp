#include "state/vault_notifier.h"

#include "state/error_description.h"
#include "state/worker.h"

namespace zelvio {
VaultNotifier::VaultNotifier(std::function<EncryptedVault()> open, QObject* parent)
    : QObject(parent), open_(std::move(open)), queue_(this) {}

EncryptedVault VaultNotifier::vault() {
    if (!vault_ && !openError_) {
        try {
            vault_.emplace(open_());
            watcher_.emplace(vault_->file(), this, [this] { refresh(); });
        } catch (...) {
            openError_ = std::current_exception();
        }
    }
    if (openError_) std::rethrow_exception(openError_);
    return *vault_;
}

QCoro::Task<> VaultNotifier::load() {
    publish(Loading, std::nullopt, nullptr);
    const SerialQueue::Turn turn = co_await queue_.enter();
    try {
        std::function<VaultContents()> job = [vault = vault()] { return vault.loadContents(); };
        VaultContents loaded = co_await onWorker(this, std::move(job));
        publish(Loaded, std::move(loaded), nullptr);
    } catch (...) {
        publish(Failed, std::nullopt, std::current_exception());
    }
}

void VaultNotifier::reload() {
    load();
}

QCoro::Task<> VaultNotifier::commit(VaultEdit edit) {
    Job job = [edit = std::move(edit)](EncryptedVault vault) { return vault.commit(edit); };
    co_await publishResultOf(std::move(job));
}

QCoro::Task<> VaultNotifier::replace(VaultContents contents) {
    Job job = [contents = std::move(contents)](EncryptedVault vault) {
        vault.saveContents(contents);
        return contents;
    };
    co_await publishResultOf(std::move(job));
}

QCoro::Task<> VaultNotifier::publishResultOf(Job job) {
    const SerialQueue::Turn turn = co_await queue_.enter();
    // The document stays as it was until the commit succeeds; only the status and error change meanwhile.
    const Status previousStatus = status_;
    const std::exception_ptr previousError = error_;
    publishStatus(Loading, nullptr);
    try {
        std::function<VaultContents()> bound = [job = std::move(job), vault = vault()] { return job(vault); };
        VaultContents stored = co_await onWorker(this, std::move(bound));
        document_ = std::move(stored);
        publishStatus(Loaded, nullptr);
    } catch (...) {
        publishStatus(previousStatus, previousError);
        throw;
    }
}

QCoro::Task<> VaultNotifier::refresh() {
    const SerialQueue::Turn turn = co_await queue_.enter();
    try {
        std::function<VaultContents()> job = [vault = vault()] { return vault.loadContents(); };
        VaultContents current = co_await onWorker(this, std::move(job));
        if (status_ != Loaded || document_ != current) publish(Loaded, std::move(current), nullptr);
    } catch (...) {
        // The next commit reads the file itself and reports what is wrong with it.
    }
}

void VaultNotifier::publish(Status status, std::optional<VaultContents> document, std::exception_ptr error) {
    document_ = std::move(document);
    publishStatus(status, std::move(error));
}

void VaultNotifier::publishStatus(Status status, std::exception_ptr error) {
    status_ = status;
    errorDescription_ = describeError(error);
    error_ = std::move(error);
    emit changed();
}

}  // namespace zelvio
