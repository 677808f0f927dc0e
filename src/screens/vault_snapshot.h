#pragma once

#include "core/vault_contents.h"
#include "state/app_state.h"

namespace zelvio {

// The accounts and logins as the UI thread has them now (a list not loaded counts as empty): taken before a worker
// starts, which must not read lists the UI thread may republish meanwhile.
VaultContents currentVaultContents(AppState& state);

}  // namespace zelvio
