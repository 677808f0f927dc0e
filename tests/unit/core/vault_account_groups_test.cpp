/*
 * Tests how accounts are arranged for display: split into admin and regular groups, sorted within
 * each group, and filtered by a search text. Grouping looks at the issuer alone, while sorting and
 * searching use issuer and label, both without regard to case, beyond ASCII too. Results are
 * compared as "issuer/label" strings, so a failure shows which account is out of place.
 */
#include "core/vault_account_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zelvio {
namespace {

// Designated initialisers are evaluated in order, so the default id is built from issuer and label
// before either is moved from. Moving the id initialiser after them would read emptied strings.
AuthAccount account(std::string issuer, std::string label = "me", std::string id = "") {
    return AuthAccount{.id = id.empty() ? issuer + "/" + label : std::move(id),
                       .issuer = std::move(issuer),
                       .label = std::move(label),
                       .secret = "JBFHX9CSUMMI2IFV"};
}

std::vector<std::string> names(const std::vector<AuthAccount>& accounts) {
    std::vector<std::string> out;
    for (const AuthAccount& each : accounts) out.push_back(each.issuer + "/" + each.label);
    return out;
}

// Only the sign of the comparison result is relied on, so any negative or positive number will do.
int sign(int value) {
    return (value > 0) - (value < 0);
}

// Digits count as part of a word, so "admin2" does not match, but an underscore separates words,
// so "my_admin" does. Accents are not folded: what remains after the split in "Ádmin" is "dmin".
TEST(GroupVaultAccounts, AdminIsAWholeWordOfTheIssuer) {
    const struct {
        const char* issuer;
        bool admin;
    } cases[] = {
        {"Zelvio Admin", true},   {"admin", true},   {"ADMIN-portal", true}, {"my_admin", true}, {"Admin 2", true},
        {"Administrator", false}, {"Admins", false}, {"sysadmin", false},    {"admin2", false},  {"", false},
        {"Ádmin", false},  // "Ádmin": Á splits words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.issuer);
        const VaultAccountGroups groups = groupVaultAccounts({account(c.issuer)});
        EXPECT_EQ(groups.adminAccess.size(), c.admin ? 1u : 0u);
        EXPECT_EQ(groups.regular.size(), c.admin ? 0u : 1u);
    }
}

TEST(GroupVaultAccounts, LabelPlaysNoPart) {
    const VaultAccountGroups groups = groupVaultAccounts({account("Shop", "admin")});
    EXPECT_EQ(names(groups.regular), std::vector<std::string>{"Shop/admin"});
    EXPECT_TRUE(groups.adminAccess.empty());
}

// "alpha" and "Alpha" are equal without case, so the labels decide and "a" comes before "y",
// although the input has them the other way round.
TEST(GroupVaultAccounts, SortsBothGroupsAndKeepsEveryAccount) {
    const VaultAccountGroups groups = groupVaultAccounts({
        account("beta", "x"),
        account("Zelvio Admin", "root"),
        account("Alpha", "y"),
        account("admin", "ops"),
        account("alpha", "a"),
    });
    EXPECT_EQ(names(groups.regular), (std::vector<std::string>{"alpha/a", "Alpha/y", "beta/x"}));
    EXPECT_EQ(names(groups.adminAccess), (std::vector<std::string>{"admin/ops", "Zelvio Admin/root"}));
    EXPECT_EQ(groupVaultAccounts({}), VaultAccountGroups{});
}

// The label is compared without case as well: GitHub/Me and github/me differ only in case and give
// 0. That makes 0 mean equal for sorting, not the same account.
TEST(CompareVaultAccounts, IssuerWithoutCaseThenLabel) {
    const struct {
        AuthAccount a;
        AuthAccount b;
        int expected;
    } cases[] = {
        {account("Alpha", "y"), account("alpha", "a"), 1},
        {account("alpha", "a"), account("Alpha", "y"), -1},
        {account("alpha", "z"), account("beta", "a"), -1},  // the issuer decides before the label
        {account("GitHub", "Me"), account("github", "me"), 0},
        {account("Zeta"), account("École"), -1},  // "école" comes after "zeta" by code point
        {account("École"), account("école"), 0},  // É lower-cases to é
        {account("B"), account("a"), 1},          // "b" > "a", although 'B' < 'a'
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.issuer + "/" + c.a.label + " vs " + c.b.issuer + "/" + c.b.label);
        EXPECT_EQ(sign(compareVaultAccounts(c.a, c.b)), c.expected);
    }
}

// The query is trimmed and lower-cased before the search, so "  beta\t" finds Beta, and a blank
// query keeps every account. Matches stay in input order: "ALP" hits the first account by issuer
// and the second by label.
TEST(FilterVaultAccounts, MatchesIssuerOrLabelAsPlainSubstring) {
    const std::vector<AuthAccount> accounts = {
        account("Alpine Bank", "me"),
        account("GitHub", "alpha@example.com"),
        account("Beta", "x"),
        account("École", "student"),
    };
    const struct {
        const char* query;
        std::vector<std::string> expected;
    } cases[] = {
        {"ALP", {"Alpine Bank/me", "GitHub/alpha@example.com"}},
        {"hub", {"GitHub/alpha@example.com"}},
        {"  beta\t", {"Beta/x"}},
        {"éco", {"École/student"}},
        {"nothing", {}},
        {"", {"Alpine Bank/me", "GitHub/alpha@example.com", "Beta/x", "École/student"}},
        {"   ", {"Alpine Bank/me", "GitHub/alpha@example.com", "Beta/x", "École/student"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(names(filterVaultAccounts(accounts, c.query)), c.expected);
    }
}

// Matches the filter's idea of blank: where this returns false for spaces, filterVaultAccounts
// returns the whole list. U+00A0 counts as white space although it takes two bytes in UTF-8.
TEST(VaultSearch, ActiveOnlyWithTextOtherThanWhiteSpace) {
    EXPECT_FALSE(isVaultSearchActive(""));
    EXPECT_FALSE(isVaultSearchActive(" \t\n"));
    EXPECT_FALSE(isVaultSearchActive("\xC2\xA0"));  // no-break space
    EXPECT_TRUE(isVaultSearchActive(" a "));
}

}  // namespace
}  // namespace zelvio
