/*
 * Sorts accounts for display into regular and admin groups, and filters them by a search text.
 * Grouping and comparing share one key, the lower-cased issuer and then the label, so both agree
 * on order. Filtering lower-cases the same two fields but keeps the input order. Results are
 * copies, and the input lists stay unchanged.
 */
#include "core/vault_account_groups.h"

#include <algorithm>
#include <string>

#include "base/text.h"

namespace zelvio {
namespace {

struct SortKey {
    std::string issuer;
    std::string label;
};

SortKey sortKey(const AuthAccount& account) {
    return {unicodeLower(account.issuer), unicodeLower(account.label)};
}

// std::string compares as unsigned bytes, which for UTF-8 is code-point order.
int compareKeys(const SortKey& a, const SortKey& b) {
    // The label decides only between equal issuers.
    if (const int issuer = a.issuer.compare(b.issuer); issuer != 0) return issuer;
    return a.label.compare(b.label);
}

// Expects lower-cased text. Every other byte, upper-case letters and the bytes of non-ASCII
// characters included, separates words.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isAdminIssuer(std::string_view lowerIssuer) {
    std::size_t start = 0;
    while (start < lowerIssuer.size()) {
        while (start < lowerIssuer.size() && !isWordChar(lowerIssuer[start])) ++start;
        std::size_t end = start;
        while (end < lowerIssuer.size() && isWordChar(lowerIssuer[end])) ++end;
        // Only a whole word counts: "acme-admin" matches, "administrator" does not. After trailing
        // separators the word is empty and the loop ends.
        if (lowerIssuer.substr(start, end - start) == "admin") return true;
        start = end;
    }
    return false;
}

// The pointers lead into the caller's list, which must outlive this call. Keys are computed once
// per account instead of at each comparison, and accounts with equal keys keep their input order.
std::vector<AuthAccount> sorted(std::vector<std::pair<SortKey, const AuthAccount*>> keyed) {
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return compareKeys(a.first, b.first) < 0; });
    std::vector<AuthAccount> accounts;
    accounts.reserve(keyed.size());
    for (const auto& [key, account] : keyed) accounts.push_back(*account);
    return accounts;
}

}  // namespace

VaultAccountGroups groupVaultAccounts(const std::vector<AuthAccount>& accounts) {
    std::vector<std::pair<SortKey, const AuthAccount*>> regular;
    std::vector<std::pair<SortKey, const AuthAccount*>> admin;
    for (const AuthAccount& account : accounts) {
        SortKey key = sortKey(account);
        // The group is chosen before the key is moved from, as the test reads its issuer.
        auto& group = isAdminIssuer(key.issuer) ? admin : regular;
        group.emplace_back(std::move(key), &account);
    }
    return {sorted(std::move(regular)), sorted(std::move(admin))};
}

int compareVaultAccounts(const AuthAccount& a, const AuthAccount& b) {
    return compareKeys(sortKey(a), sortKey(b));
}

bool isVaultSearchActive(std::string_view query) {
    return !trimWhitespace(query).empty();
}

std::vector<AuthAccount> filterVaultAccounts(const std::vector<AuthAccount>& accounts, std::string_view query) {
    const std::string needle = unicodeLower(trimWhitespace(query));
    // A blank query returns the whole list.
    if (needle.empty()) return accounts;
    std::vector<AuthAccount> matches;
    for (const AuthAccount& account : accounts) {
        // Each field is searched separately, so a query running from the issuer into the label
        // finds nothing.
        if (unicodeLower(account.issuer).find(needle) != std::string::npos ||
            unicodeLower(account.label).find(needle) != std::string::npos) {
            matches.push_back(account);
        }
    }
    return matches;
}

}  // namespace zelvio
