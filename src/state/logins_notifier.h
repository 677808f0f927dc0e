#pragma once

#include "core/login_item.h"
#include "core/vault_contents.h"
#include "state/vault_list_view.h"

namespace zelvio {

// The `logins` entry: the vault's saved logins.
class LoginsNotifier final : public VaultListView<LoginItem, &VaultContents::logins> {
public:
    explicit LoginsNotifier(VaultNotifier& vault, QObject* parent = nullptr) : VaultListView(vault, parent) {}
};

}  // namespace zelvio
