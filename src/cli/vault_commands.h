#pragma once
// The commands over the vault: codes, accounts and logins.

#include <string>
#include <vector>

#include "cli/context.h"
#include "core/auth_account.h"

namespace zelvio::cli {

void runCodes(const Context& context, const std::vector<std::string>& words);
void runAccounts(const Context& context, const std::vector<std::string>& words);
void runLogins(const Context& context, const std::vector<std::string>& words);

// One line of the plain account listing: everything but the secret.
void printAccountLine(const AuthAccount& account);

}  // namespace zelvio::cli
