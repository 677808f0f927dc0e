#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "core/login_form.h"
#include "core/manual_entry.h"
#include "core/vault_edits.h"

namespace zelvio {
namespace {

TEST(ManualEntry, RequiredFieldsReportTheirNames) {
    ManualAccountForm form{" \t", "", "JBSW", TotpAlgorithm::sha1, 6};
    EXPECT_EQ(manualAccountProblems(form), (std::vector<std::string>{"Issuer is required", "Label is required"}));
    form = {"GitHub", "me", "\xE2\x80\x83", TotpAlgorithm::sha1, 6};  // an em space only
    EXPECT_EQ(manualAccountProblems(form), std::vector<std::string>{"Secret is required"});
    form.secret = "JBSW";
    EXPECT_TRUE(manualAccountProblems(form).empty());
}

TEST(ManualEntry, NewAccountIsNormalized) {
    const ManualAccountForm form{"  GitHub ", " alice@example.com\n", "jbsw y3dp-ehpk 3pxp==", TotpAlgorithm::sha256,
                                 8};
    const AuthAccount account = buildManualAccount(form, nullptr);
    EXPECT_EQ(account.issuer, "GitHub");
    EXPECT_EQ(account.label, "alice@example.com");
    EXPECT_EQ(account.secret, "JBSWY3DPEHPK3PXP");
    EXPECT_EQ(account.algorithm, TotpAlgorithm::sha256);
    EXPECT_EQ(account.digits, 8);
    EXPECT_EQ(account.period, 30);
}

TEST(ManualEntry, EditKeepsIdAndPeriod) {
    const AuthAccount existing{"abc", "Old", "old", "JBSWY3DP", TotpAlgorithm::sha1, 6, 60};
    const AuthAccount edited = buildManualAccount({"New", "new", "MFRGG", TotpAlgorithm::sha512, 6}, &existing);
    EXPECT_EQ(edited.id, "abc");
    EXPECT_EQ(edited.period, 60);
    EXPECT_EQ(edited.issuer, "New");
}

TEST(ManualEntry, InvalidBase32IsAFormatError) {
    try {
        buildManualAccount({"GitHub", "me", "JBSW0189", TotpAlgorithm::sha1, 6}, nullptr);
        FAIL() << "no error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.description(), "FormatException: Secret must be RFC4648 Base32");
    }
}

TEST(ManualEntry, FreshIdIsTheClocksMicrosecondsMovedOnPastStoredIds) {
    struct Case {
        const char* what;
        std::int64_t micros;
        std::vector<std::string> storedIds;
        std::string id;
    };
    // 0x6454216093240 microseconds is 2025-12-06T05:46:40.123456Z.
    const Case cases[] = {
        {"empty vault", 0x6454216093240, {}, "6454216093240"},
        {"other ids only", 0x6454216093240, {"0e5b1c3a9d2f4b71", "6454216093241"}, "6454216093240"},
        {"its own id taken", 0x6454216093240, {"6454216093240"}, "6454216093241"},
        {"a run taken, out of order",
         0x6454216093240,
         {"6454216093242", "6454216093240", "6454216093241", "6454216093244"},
         "6454216093243"},
        {"moved on past a carry", 0x645421609324f, {"645421609324f"}, "6454216093250"},
    };
    for (const Case& c : cases) {
        std::vector<AuthAccount> stored;
        for (const std::string& id : c.storedIds) stored.push_back(AuthAccount{.id = id, .issuer = "Stored"});
        const auto now = std::chrono::system_clock::time_point(std::chrono::microseconds(c.micros));
        EXPECT_EQ(freshManualId(now, stored), c.id) << c.what;
    }
}

TEST(ManualEntry, AccountsAppendedInOneMicrosecondAllStay) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::microseconds(0x6454216093240));
    const AuthAccount typed = buildManualAccount({"GitHub", "me", "JBSWY3DP", TotpAlgorithm::sha1, 6}, nullptr);
    std::vector<AuthAccount> stored = {AuthAccount{.id = "seed", .issuer = "Seed"}};
    for (int i = 0; i < 3; ++i) stored = appendManualAccount(stored, typed, now);
    std::vector<std::string> ids;
    for (const AuthAccount& each : stored) ids.push_back(each.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"seed", "6454216093240", "6454216093241", "6454216093242"}));
    EXPECT_EQ(stored.back().label, "me");
}

TEST(LoginForm, SaveRules) {
    struct Case {
        LoginForm form;
        std::optional<std::string> problem;
    };
    const Case cases[] = {
        {{" ", "\t", "pw", "", ""}, "Add a title or username"},
        {{"GitHub", "", "", "", ""}, "Password is required"},
        {{"", "alice", "  ", "", ""}, std::nullopt},  // a password of spaces is a password
        {{"GitHub", "", "pw", "", ""}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(loginFormProblem(c.form), c.problem) << c.form.title << c.form.username;
}

TEST(LoginForm, BuildTrimsAndFallsBackToUsername) {
    const LoginItem login = buildLogin({"  ", " alice ", " pw ", " https://example.com ", "\n line \n"}, nullptr);
    EXPECT_EQ(login.id.size(), 32u);
    EXPECT_EQ(login.title, "alice");
    EXPECT_EQ(login.username, "alice");
    EXPECT_EQ(login.password, " pw ");
    EXPECT_EQ(login.url, "https://example.com");
    EXPECT_EQ(login.note, "line");
    const LoginItem edited = buildLogin({"Mail", "", "x", "", ""}, &login);
    EXPECT_EQ(edited.id, login.id);
}

TEST(LoginForm, GeneratedPasswordsUseTheWholeAlphabetEvenly) {
    ASSERT_EQ(kPasswordAlphabet.size(), 65u);
    std::map<char, int> seen;
    std::set<std::string> distinct;
    constexpr int kPasswords = 2000;
    for (int i = 0; i < kPasswords; ++i) {
        const std::string password = generatePassword();
        ASSERT_EQ(password.size(), 20u);
        for (const char c : password) {
            ASSERT_NE(kPasswordAlphabet.find(c), std::string_view::npos) << password;
            ++seen[c];
        }
        distinct.insert(password);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kPasswords));
    for (const char confusable : std::string_view("lIO01")) EXPECT_EQ(seen.count(confusable), 0u) << confusable;
    // 40000 draws, about 615 per character: a plain byte modulo 65 would leave the last four near 470, while a fair
    // draw strays beyond these bounds with a chance far below one in a million.
    ASSERT_EQ(seen.size(), 65u);
    for (const auto& [c, count] : seen) {
        EXPECT_GT(count, 480) << c;
        EXPECT_LT(count, 760) << c;
    }
}

TEST(VaultEdits, UpsertKeepsPositionAndRemoveDropsEveryMatch) {
    const std::vector<LoginItem> list = {{"a", "A"}, {"b", "B"}, {"a", "A2"}};
    const std::vector<LoginItem> replaced = upsertById(list, LoginItem{"b", "B*"});
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[1].title, "B*");
    const std::vector<LoginItem> appended = upsertById(list, LoginItem{"c", "C"});
    EXPECT_EQ(appended.back().id, "c");
    const std::vector<LoginItem> first = upsertById(list, LoginItem{"a", "A*"});
    EXPECT_EQ(first[0].title, "A*");
    EXPECT_EQ(first[2].title, "A2");  // only the first match is replaced
    EXPECT_EQ(removeById(list, "a"), std::vector<LoginItem>{list[1]});
    EXPECT_EQ(removeById(list, "zzz"), list);
}

}  // namespace
}  // namespace zelvio
