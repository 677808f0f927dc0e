#pragma once
// How the home screen lists accounts: grouping into regular and admin accounts, their order, and search.

#include <string_view>
#include <vector>

#include "core/auth_account.h"

namespace zelvio {

struct VaultAccountGroups {
    std::vector<AuthAccount> regular;
    std::vector<AuthAccount> adminAccess;

    bool operator==(const VaultAccountGroups&) const = default;
};

// An account is an admin account when a word of its lower-cased issuer (words split at every run of characters
// other than a-z and 0-9) is exactly "admin". Both groups come out sorted by compareVaultAccounts.
VaultAccountGroups groupVaultAccounts(const std::vector<AuthAccount>& accounts);

// Lower-cased issuers by code point, then lower-cased labels; negative, zero or positive.
int compareVaultAccounts(const AuthAccount& a, const AuthAccount& b);

// The accounts, in input order, whose lower-cased issuer or label contains the trimmed, lower-cased query;
// all of them when the query is blank.
std::vector<AuthAccount> filterVaultAccounts(const std::vector<AuthAccount>& accounts, std::string_view query);

// The query holds something other than white space.
bool isVaultSearchActive(std::string_view query);

}  // namespace zelvio
