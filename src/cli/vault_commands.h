#pragma once
// The commands over the vault: codes, accounts and logins.

#include <string>
#include <vector>

#include "cli/context.h"

namespace zelvio::cli {

void runCodes(const Context& context, const std::vector<std::string>& words);
void runAccounts(const Context& context, const std::vector<std::string>& words);
void runLogins(const Context& context, const std::vector<std::string>& words);

}  // namespace zelvio::cli
