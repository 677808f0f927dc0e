#pragma once
// The accounts and logins lists: views of one list of the vault document, whose changes are edits of that list
// committed through the vault.

#include <qcorotask.h>

#include <string>
#include <utility>
#include <vector>

#include "core/vault_contents.h"
#include "core/vault_edits.h"
#include "state/list_notifier.h"

namespace zelvio {

// `entry` names the list to the vault, which shows only that list loading while its edits are committed.
template <class Item, std::vector<Item> VaultContents::*list, VaultNotifier::List entry>
class DocumentList : public ListNotifier {
public:
    using List = std::vector<Item>;

    // The list published last (also while a commit shows loading); nothing before the first load or after a
    // failure.
    const List* items() const { return vault_.document() ? &((*vault_.document()).*list) : nullptr; }

    // Replaces the first stored item with the same id where it stands, or appends the item.
    QCoro::Task<> upsert(Item item) {
        // Named first: g++ 12 destroys a lambda temporary of a co_await expression twice.
        VaultEdit edit = [item = std::move(item)](VaultContents stored) {
            stored.*list = upsertById(stored.*list, item);
            return stored;
        };
        co_await vault_.commit(std::move(edit), entry);
    }

    // Removes every item with that id; an unknown id still rewrites the vault.
    QCoro::Task<> remove(std::string id) {
        VaultEdit edit = [id = std::move(id)](VaultContents stored) {
            stored.*list = removeById(stored.*list, id);
            return stored;
        };
        co_await vault_.commit(std::move(edit), entry);
    }

protected:
    DocumentList(VaultNotifier& vault, QObject* parent) : ListNotifier(vault, entry, parent) {}
    int size(const VaultContents& document) const override { return static_cast<int>((document.*list).size()); }
};

}  // namespace zelvio
