#include "state/vault_notifier.h"

#include <algorithm>

#include "state/error_description.h"
#include "state/worker.h"

namespace zelvio {
namespace {

constexpr VaultNotifier::List kEveryList[] = {VaultNotifier::Accounts, VaultNotifier::Logins};

// The lists whose items differ between two documents; a missing document differs from any present one.
VaultNotifier::Lists listsWithOtherItems(const std::optional<VaultContents>& before,
                                         const std::optional<VaultContents>& after) {
    if (before.has_value() != after.has_value()) return VaultNotifier::Accounts | VaultNotifier::Logins;
    VaultNotifier::Lists differing;
    if (!before) return differing;
    if (before->accounts != after->accounts) differing |= VaultNotifier::Accounts;
    if (before->logins != after->logins) differing |= VaultNotifier::Logins;
    return differing;
}

}  // namespace

VaultNotifier::VaultNotifier(std::function<EncryptedVault()> open, std::shared_ptr<AndroidAutofill> autofill,
                             QObject* parent)
    : QObject(parent), open_(std::move(open)), autofill_(std::move(autofill)), queue_(this) {}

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

QCoro::Task<> VaultNotifier::commit(VaultEdit edit, Lists edited) {
    Job job = [edit = std::move(edit)](EncryptedVault vault) { return vault.commit(edit); };
    co_await publishResultOf(std::move(job), edited);
}

QCoro::Task<> VaultNotifier::replace(VaultContents contents) {
    Job job = [contents = std::move(contents)](EncryptedVault vault) {
        vault.saveContents(contents);
        return contents;
    };
    co_await publishResultOf(std::move(job), Accounts | Logins);
}

QCoro::Task<> VaultNotifier::publishResultOf(Job job, Lists edited) {
    const SerialQueue::Turn turn = co_await queue_.enter();
    // The document stays as it was until the commit succeeds; only the edited lists show loading meanwhile.
    const Statuses previous = statuses_;
    const std::exception_ptr previousError = error_;
    Statuses during = statuses_;
    for (const List list : kEveryList) {
        if (edited.testFlag(list)) during[slot(list)] = Loading;
    }
    publishStatuses(during, error_);
    try {
        std::function<VaultContents()> bound = [job = std::move(job), vault = vault()] { return job(vault); };
        VaultContents stored = co_await onWorker(this, std::move(bound));
        publish(Loaded, std::move(stored), nullptr);
        if (edited.testFlag(Logins)) autofill_->syncLogins();
    } catch (...) {
        Statuses restored = statuses_;
        for (const List list : kEveryList) {
            if (edited.testFlag(list)) restored[slot(list)] = previous[slot(list)];
        }
        publishStatuses(restored, previousError);
        throw;
    }
}

QCoro::Task<> VaultNotifier::refresh() {
    const SerialQueue::Turn turn = co_await queue_.enter();
    try {
        std::function<VaultContents()> job = [vault = vault()] { return vault.loadContents(); };
        VaultContents current = co_await onWorker(this, std::move(job));
        publish(Loaded, std::move(current), nullptr);
    } catch (...) {
        // The next commit reads the file itself and reports what is wrong with it.
    }
}

void VaultNotifier::publish(Status status, std::optional<VaultContents> document, std::exception_ptr error) {
    const Lists otherItems = listsWithOtherItems(document_, document);
    document_ = std::move(document);
    publishStatuses({status, status}, std::move(error), otherItems);
}

void VaultNotifier::publishStatuses(Statuses statuses, std::exception_ptr error, Lists otherItems) {
    // The error belongs to the lists that show it; a list that leaves the failed state drops it.
    if (std::find(statuses.begin(), statuses.end(), Failed) == statuses.end()) error = nullptr;
    Lists renewed = otherItems;
    for (const List list : kEveryList) {
        const Status status = statuses[slot(list)];
        if (status != statuses_[slot(list)] || (status == Failed && error != error_)) renewed |= list;
    }
    statuses_ = statuses;
    errorDescription_ = describeError(error);
    error_ = std::move(error);
    if (renewed) emit changed(renewed);
}

}  // namespace zelvio
