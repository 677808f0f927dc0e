#pragma once
// The operations shared by the accounts and logins lists: each writes the whole vault first and publishes the new
// list afterwards, inside one turn of the session's queue.

#include <qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/vault_edits.h"
#include "state/list_notifier.h"
#include "state/vault_session.h"
#include "state/worker.h"

namespace zelvio {

template <class Item>
class VaultListNotifier : public ListNotifier {
public:
    using List = std::vector<Item>;

    // The list published last (also while a commit shows loading); nothing before the first load or after a
    // failure.
    const std::optional<List>& items() const { return items_; }

    // Replaces the first item with the same id where it stands, or appends the item.
    QCoro::Task<> upsert(Item item) {
        const SerialQueue::Turn turn = co_await session_.queue().enter();
        const List list = co_await currentList();
        co_await commit(upsertById(list, item));
    }

    // Removes every item with that id; an unknown id still rewrites the vault.
    QCoro::Task<> remove(std::string id) {
        const SerialQueue::Turn turn = co_await session_.queue().enter();
        const List list = co_await currentList();
        co_await commit(removeById(list, id));
    }

    // Publishes loading without a list, then the list read from the vault file, or the failure. Never throws.
    QCoro::Task<> reload() {
        items_.reset();
        setState(Loading, 0, nullptr);
        const SerialQueue::Turn turn = co_await session_.queue().enter();
        try {
            std::function<List()> job = readJob(session_.vault());
            List list = co_await onWorker(this, std::move(job));
            publishLoaded(std::move(list));
        } catch (...) {
            items_.reset();
            setState(Failed, 0, std::current_exception());
        }
    }

protected:
    VaultListNotifier(VaultSession& session, QObject* parent) : ListNotifier(parent), session_(session) {}

    // Worker jobs; each owns copies of what it needs.
    virtual std::function<List()> readJob(EncryptedVault vault) const = 0;
    virtual std::function<void()> storeJob(EncryptedVault vault, List list) const = 0;

    using MakeJob = std::function<std::function<void()>(EncryptedVault)>;

    // Runs the job `makeJob(vault)` on a worker, the list showing loading meanwhile, then publishes `published`.
    // On failure the previous state is published again and the error goes on to the caller. The caller holds the
    // turn.
    QCoro::Task<> commitWith(List published, MakeJob makeJob) {
        const Status previousStatus = status();
        const std::optional<List> previousItems = items_;
        const std::exception_ptr previousError = error();
        setState(Loading, count(), nullptr);
        try {
            std::function<void()> job = makeJob(session_.vault());
            co_await onWorker(this, std::move(job));
        } catch (...) {
            items_ = previousItems;
            setState(previousStatus, previousItems ? static_cast<int>(previousItems->size()) : 0, previousError);
            throw;
        }
        publishLoaded(std::move(published));
    }

    VaultSession& session() { return session_; }

private:
    // What an operation starts from: the published list or, when there is none, the stored one.
    QCoro::Task<List> currentList() {
        // A copy on purpose: QCoro 0.8 moves from an lvalue handed to co_return.
        if (items_) co_return List(*items_);
        std::function<List()> job = readJob(session_.vault());
        co_return co_await onWorker(this, std::move(job));
    }

    QCoro::Task<> commit(List list) {
        MakeJob makeJob = [this, list](EncryptedVault vault) { return storeJob(std::move(vault), list); };
        co_await commitWith(std::move(list), std::move(makeJob));
    }

    void publishLoaded(List list) {
        const int size = static_cast<int>(list.size());
        items_ = std::move(list);
        setState(Loaded, size, nullptr);
    }

    VaultSession& session_;
    std::optional<List> items_;
};

}  // namespace zelvio
