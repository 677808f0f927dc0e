#include "screens/vault_snapshot.h"

#include <vector>

namespace zelvio {
namespace {

template <class Item>
std::vector<Item> listOrEmpty(const std::vector<Item>* items) {
    return items != nullptr ? *items : std::vector<Item>{};
}

}  // namespace

VaultContents currentVaultContents(AppState& state) {
    return {.accounts = listOrEmpty(state.accounts().items()), .logins = listOrEmpty(state.logins().items())};
}

}  // namespace zelvio
