/*
 * Fixes the stored JSON form of accounts, logins and the vault that holds them, and the errors for
 * input that does not fit. Values go through toJson and dumpJson to text and come back through
 * parseJsonDocument and fromJson; VaultContents::parse reads the text directly and is checked
 * against that route. A missing or mistyped member is a TypeError, while a wrong version, a bad
 * accounts container or an unknown algorithm is a FormatError. The tests share one constant
 * account and one constant login, each paired with its exact JSON text.
 */
#include "core/vault_contents.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "base/errors.h"
#include "core/auth_account.h"
#include "core/json.h"
#include "core/login_item.h"

namespace zelvio {
namespace {

// Algorithm, digits and period must differ from SHA-1, 6 and 30: the hash test changes them to
// those values and expects an unequal account.
const AuthAccount kAccount{.id = "a1",
                           .issuer = "Example",
                           .label = "alice@example.com",
                           .secret = "JBFHX9CSUMMI2IFV",
                           .algorithm = TotpAlgorithm::sha256,
                           .digits = 8,
                           .period = 60};
// Compared character by character with the written output, so both the key order and the absence
// of spaces matter.
constexpr const char* kAccountJson =
    R"({"id":"a1","issuer":"Example","label":"alice@example.com","secret":"JBSWY3DPEHPK3PXP",)"
    R"("algorithm":"SHA256","digits":8,"period":60})";

// The password holds a non-ASCII letter and quotes and the note a line break, so a round trip also
// exercises UTF-8 and escaping.
const LoginItem kLogin{.id = "l1",
                       .title = "Mail",
                       .username = "alice",
                       .password = "p\xC3\xA4ss \"w\"",
                       .url = "https://mail.example",
                       .note = "line1\nline2"};
// Split into three literals because a raw string does not interpret \xC3\xA4. Inside the raw
// parts, \" and \n stay as two characters each, which is exactly the JSON escape the writer must
// produce.
constexpr const char* kLoginJson = R"({"id":"l1","title":"Mail","username":"alice","password":"p)"
                                   "\xC3\xA4"
                                   R"(ss \"w\"","url":"https://mail.example","note":"line1\nline2"})";

// Takes the object by value, so each caller changes its own copy and the next table row starts
// from an intact one.
Json withMember(Json object, const std::string& key, Json value) {
    object[key] = std::move(value);
    return object;
}

Json withoutMember(Json object, const std::string& key) {
    object.erase(key);
    return object;
}

// Passes only if the read throws a TypeError that names the key; a FormatError is not caught here
// and fails the test.
template <class Read>
void expectTypeErrorNaming(const Json& json, const std::string& key, Read read) {
    try {
        read(json);
        ADD_FAILURE() << "read " << json.dump();
    } catch (const TypeError& error) {
        // Searches for the key with its quotes, since a bare id would also be found inside a word
        // such as "invalid".
        EXPECT_NE(error.message().find('"' + key + '"'), std::string::npos) << error.message();
    }
}

TEST(AuthAccountJson, WritesSevenKeysInOrderAndReadsThemBack) {
    EXPECT_EQ(dumpJson(kAccount.toJson()), kAccountJson);
    EXPECT_EQ(AuthAccount::fromJson(parseJsonDocument(kAccountJson)), kAccount);
}

// Reading normalises: "sha512" becomes the enum value and is written back as "SHA512", and the
// unknown member is dropped instead of being carried along.
TEST(AuthAccountJson, ReadsAlgorithmInAnyCaseAndIgnoresUnknownKeys) {
    Json json = withMember(kAccount.toJson(), "algorithm", "sha512");
    json["extra"] = Json::array({1, 2});
    const AuthAccount account = AuthAccount::fromJson(json);
    EXPECT_EQ(account.algorithm, TotpAlgorithm::sha512);
    EXPECT_EQ(account.toJson()["algorithm"], "SHA512");
    EXPECT_FALSE(account.toJson().contains("extra"));
}

// Reading accepts the full signed 64-bit range, so code that uses digits or period has to cope
// with zero, negative and extreme values itself.
TEST(AuthAccountJson, TakesIntegersWithoutRangeChecks) {
    const struct {
        const char* literal;
        std::int64_t value;
    } cases[] = {{"0", 0}, {"-30", -30}, {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        const Json value = parseJsonDocument(c.literal);
        EXPECT_EQ(AuthAccount::fromJson(withMember(kAccount.toJson(), "digits", value)).digits, c.value);
        EXPECT_EQ(AuthAccount::fromJson(withMember(kAccount.toJson(), "period", value)).period, c.value);
    }
}

// Accounts are strict: each of the seven members must be present and not null. Logins, tested
// further down, are lenient except for the id.
TEST(AuthAccountJson, MissingNullOrMistypedKeysAreTypeErrors) {
    const auto read = [](const Json& json) { return AuthAccount::fromJson(json); };
    for (const char* key : {"id", "issuer", "label", "secret", "algorithm", "digits", "period"}) {
        SCOPED_TRACE(key);
        expectTypeErrorNaming(withoutMember(kAccount.toJson(), key), key, read);
        expectTypeErrorNaming(withMember(kAccount.toJson(), key, nullptr), key, read);
    }
    // For integers the written form decides: 6.0 and 6e0 are refused although their value is
    // whole. 9223372036854775808 and -9223372036854775809 lie one step outside the signed 64-bit
    // range and must not wrap or be rounded.
    const struct {
        const char* key;
        const char* literal;
    } mistyped[] = {
        {"id", "5"},        {"issuer", "true"},  {"label", "[]"},
        {"secret", "{}"},   {"algorithm", "1"},  {"digits", "\"6\""},
        {"digits", "6.0"},  {"digits", "6e0"},   {"digits", "9223372036854775808"},
        {"period", "30.5"}, {"period", "false"}, {"period", "-9223372036854775809"},
    };
    for (const auto& c : mistyped) {
        SCOPED_TRACE(testing::Message() << c.key << " = " << c.literal);
        expectTypeErrorNaming(withMember(kAccount.toJson(), c.key, parseJsonDocument(c.literal)), c.key, read);
    }
}

// The member has the right JSON type but an unknown name, so the error comes from parsing the
// algorithm name, and it keeps the spelling "Md5".
TEST(AuthAccountJson, UnknownAlgorithmIsAFormatError) {
    try {
        AuthAccount::fromJson(withMember(kAccount.toJson(), "algorithm", "Md5"));
        FAIL() << "read";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), "Unsupported TOTP algorithm: Md5");
    }
}

TEST(LoginItemJson, WritesSixKeysInOrderAndReadsThemBack) {
    EXPECT_EQ(dumpJson(kLogin.toJson()), kLoginJson);
    EXPECT_EQ(LoginItem::fromJson(parseJsonDocument(kLoginJson)), kLogin);
}

// Absent and null both read as an empty string, and writing then produces all six members. A
// sparse login therefore does not return to its original text, only to the same value.
TEST(LoginItemJson, AbsentOrNullFieldsReadAsEmpty) {
    const LoginItem onlyId = LoginItem::fromJson(parseJsonDocument(R"({"id":"x"})"));
    EXPECT_EQ(onlyId, LoginItem{.id = "x"});
    EXPECT_EQ(dumpJson(onlyId.toJson()), R"({"id":"x","title":"","username":"","password":"","url":"","note":""})");
    const Json nulls =
        parseJsonDocument(R"({"id":"x","title":null,"username":null,"password":null,"url":null,"note":null})");
    EXPECT_EQ(LoginItem::fromJson(nulls), LoginItem{.id = "x"});
}

// Lenient reading stops at null: a number or an array in an optional member is still an error. The
// id may be neither absent nor null.
TEST(LoginItemJson, MistypedFieldsAndAMissingIdAreTypeErrors) {
    const auto read = [](const Json& json) { return LoginItem::fromJson(json); };
    expectTypeErrorNaming(withoutMember(kLogin.toJson(), "id"), "id", read);
    const struct {
        const char* key;
        const char* literal;
    } mistyped[] = {{"id", "null"},        {"id", "7"},   {"title", "1"}, {"username", "[]"},
                    {"password", "false"}, {"url", "{}"}, {"note", "2.5"}};
    for (const auto& c : mistyped) {
        SCOPED_TRACE(testing::Message() << c.key << " = " << c.literal);
        expectTypeErrorNaming(withMember(kLogin.toJson(), c.key, parseJsonDocument(c.literal)), c.key, read);
    }
}

// Eight draws that all differ rule out a constant id or one that repeats within a few calls; they
// do not measure randomness.
TEST(LoginItemId, Is32LowerCaseHexDigitsAndFresh) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const std::string id = LoginItem::newId();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        seen.insert(id);
    }
    // The set drops duplicates, so a size of 8 means that no id occurred twice.
    EXPECT_EQ(seen.size(), 8u);
}

// The fromJson functions report a wrong root as a TypeError. VaultContents::parse reports the same
// input as a FormatError, which the comparison test at the end has to allow for.
TEST(ValueJson, NonObjectsAreTypeErrors) {
    for (const char* literal : {"[]", "\"x\"", "null", "3"}) {
        SCOPED_TRACE(literal);
        const Json json = parseJsonDocument(literal);
        EXPECT_THROW(AuthAccount::fromJson(json), TypeError);
        EXPECT_THROW(LoginItem::fromJson(json), TypeError);
        EXPECT_THROW(VaultContents::fromJson(json), TypeError);
    }
}

// Writing uses version 2 and includes both arrays even when they are empty.
TEST(VaultContentsJson, WritesCompactVersionTwoDocument) {
    EXPECT_EQ(dumpJson(VaultContents{}.toJson()), R"({"v":2,"accounts":[],"logins":[]})");
    const VaultContents vault{.accounts = {kAccount}, .logins = {LoginItem{.id = "x", .note = "n"}}};
    EXPECT_EQ(dumpJson(vault.toJson()),
              std::string(R"({"v":2,"accounts":[)") + kAccountJson +
                  R"(],"logins":[{"id":"x","title":"","username":"","password":"","url":"","note":"n"}]})");
}

// The ids run z, a, m, which is sorted in neither direction, so any reordering on the way would
// show up.
TEST(VaultContentsJson, RoundTripKeepsEveryFieldAndTheOrder) {
    VaultContents vault;
    for (const char* id : {"z", "a", "m"}) {
        AuthAccount account = kAccount;
        account.id = id;
        account.issuer = std::string("Issuer \xE2\x9C\x93 ") + id;
        vault.accounts.push_back(account);
        LoginItem login = kLogin;
        login.id = std::string("login-") + id;
        vault.logins.push_back(login);
    }
    // Makes the accounts differ in more than id and issuer, so values copied from a neighbouring
    // element would be noticed.
    vault.accounts[1].algorithm = TotpAlgorithm::sha1;
    vault.accounts[2].digits = 6;
    const std::string written = dumpJson(vault.toJson());
    const VaultContents read = VaultContents::fromJson(parseJsonDocument(written));
    EXPECT_EQ(read, vault);
    EXPECT_EQ(dumpJson(read.toJson()), written);
}

// Version 1 without logins reads as an empty list. The version is not kept in the value, so
// writing it again gives version 2.
TEST(VaultContentsJson, ReadsVersionOneWithoutLogins) {
    const std::string text = std::string(R"({"v":1,"accounts":[)") + kAccountJson + "]}";
    const VaultContents vault = VaultContents::fromJson(parseJsonDocument(text));
    EXPECT_EQ(vault, VaultContents{.accounts = {kAccount}});
}

TEST(VaultContentsJson, RefusesOtherVersionsAndNonArrayAccounts) {
    // The version is checked before the accounts: version 3 with an object for accounts reports
    // the version, while version 2 with the same object reports the contents. Only the integers 1
    // and 2 pass, so "2" and 2.0 are refused.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"accounts":[]})", "Unsupported vault version"},
        {R"({"v":3,"accounts":[]})", "Unsupported vault version"},
        {R"({"v":0,"accounts":[]})", "Unsupported vault version"},
        {R"({"v":-1,"accounts":[]})", "Unsupported vault version"},
        {R"({"v":"2","accounts":[]})", "Unsupported vault version"},
        {R"({"v":2.0,"accounts":[]})", "Unsupported vault version"},
        {R"({"v":null,"accounts":[]})", "Unsupported vault version"},
        {R"({"v":3,"accounts":{}})", "Unsupported vault version"},
        {R"({"v":2,"accounts":{}})", "Invalid vault contents"},
        {R"({"v":2})", "Invalid vault contents"},
        {R"({"v":2,"accounts":null})", "Invalid vault contents"},
        {R"({"v":1,"accounts":"a1"})", "Invalid vault contents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            VaultContents::fromJson(parseJsonDocument(c.text));
            ADD_FAILURE() << "read";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

// A valid account stands before the bad one in the first two texts, so checking only the first
// element would not be enough. One bad element refuses the whole vault instead of being skipped.
TEST(VaultContentsJson, ElementsMustBeValidObjects) {
    const std::string good = kAccountJson;
    const std::string texts[] = {
        R"({"v":2,"accounts":[)" + good + R"(,"a2"]})",
        R"({"v":2,"accounts":[)" + good + R"(,{"id":"a2"}]})",
        R"({"v":2,"accounts":[],"logins":[null]})",
        R"({"v":2,"accounts":[],"logins":[{"id":"l","url":1}]})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(VaultContents::fromJson(parseJsonDocument(text)), TypeError);
    }
}

// Logins that are not an array are ignored, unlike accounts, which must be an array. The empty
// string in the list leaves the member out altogether. Once logins is an array, its elements are
// checked strictly, as the test above shows.
TEST(VaultContentsJson, LoginsThatAreNotAnArrayReadAsNone) {
    for (const char* logins : {"", R"(,"logins":null)", R"(,"logins":{})", R"(,"logins":"x")", R"(,"logins":5)"}) {
        SCOPED_TRACE(logins);
        const std::string text = std::string(R"({"v":2,"accounts":[)") + kAccountJson + "]" + logins + "}";
        EXPECT_EQ(VaultContents::fromJson(parseJsonDocument(text)), VaultContents{.accounts = {kAccount}});
    }
}

// Each change alters a single field and must change both equality and the hash, so a new field
// needs a row here. The swap rows keep the same set of strings and only exchange their places,
// which a hash that combines fields without regard to order would miss.
TEST(ValueHash, CoversEveryFieldInOrder) {
    const std::hash<AuthAccount> hashAccount;
    const std::function<void(AuthAccount&)> accountChanges[] = {
        [](AuthAccount& a) { a.id = "a2"; },
        [](AuthAccount& a) { a.issuer = "Other"; },
        [](AuthAccount& a) { a.label = "bob"; },
        [](AuthAccount& a) { a.secret = "GEZDGNBV"; },
        [](AuthAccount& a) { a.algorithm = TotpAlgorithm::sha1; },
        [](AuthAccount& a) { a.digits = 6; },
        [](AuthAccount& a) { a.period = 30; },
        [](AuthAccount& a) { std::swap(a.issuer, a.label); },
    };
    // A separate copy has its own string buffers, so equal hashes show that the contents are
    // hashed and not the addresses.
    EXPECT_EQ(hashAccount(kAccount), hashAccount(AuthAccount(kAccount)));
    for (const auto& change : accountChanges) {
        // Starts again from the constant in each round, so the changes do not add up.
        AuthAccount changed = kAccount;
        change(changed);
        EXPECT_NE(changed, kAccount);
        EXPECT_NE(hashAccount(changed), hashAccount(kAccount));
    }

    const std::hash<LoginItem> hashLogin;
    const std::function<void(LoginItem&)> loginChanges[] = {
        [](LoginItem& l) { l.id = "l2"; },
        [](LoginItem& l) { l.title = "Bank"; },
        [](LoginItem& l) { l.username = "bob"; },
        [](LoginItem& l) { l.password = "x"; },
        [](LoginItem& l) { l.url = ""; },
        [](LoginItem& l) { l.note = ""; },
        [](LoginItem& l) { std::swap(l.url, l.note); },
    };
    for (const auto& change : loginChanges) {
        LoginItem changed = kLogin;
        change(changed);
        EXPECT_NE(changed, kLogin);
        EXPECT_NE(hashLogin(changed), hashLogin(kLogin));
    }
}

// The vault file is read without a JSON tree; it must agree with the tree reader on every input.
TEST(VaultContentsParse, AgreesWithTheTreeReader) {
    const std::string account = kAccountJson;
    const std::string login = kLoginJson;
    // Many rows target what a reader without a tree can easily get wrong: repeated keys, where the
    // earlier value may already have been stored, "v" coming after the accounts, and members named
    // "accounts" or "v" inside another object, which do not belong to the vault.
    // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit version.
    const std::string cases[] = {
        R"({"v":2,"accounts":[)" + account + "],\"logins\":[" + login + "]}",
        R"({"v":1,"accounts":[)" + account + "]}",
        R"({"logins":[)" + login + R"(],"accounts":[],"v":2})",
        R"({"v":2,"v":3,"accounts":[]})",
        R"({"v":3,"v":2,"accounts":[]})",
        R"({"v":2,"accounts":[],"accounts":{}})",
        R"({"v":2,"accounts":{},"accounts":[]})",
        R"({"v":2.0,"accounts":[]})",
        R"({"v":[2],"accounts":[]})",
        R"({"v":18446744073709551615,"accounts":[]})",
        R"({"v":2,"accounts":[1]})",
        R"({"v":2,"accounts":[[{"id":"x"}]]})",
        R"({"v":2,"accounts":[{"id":{"nested":[1,2]},"issuer":"a"}]})",
        R"({"v":2,"accounts":[{"id":"a","id":"b","issuer":"","label":"","secret":"A","algorithm":"sha1","digits":6,"period":30}]})",
        R"({"v":2,"accounts":[{"id":"a","issuer":"","label":"","secret":"A","algorithm":"md5","digits":6,"period":30}]})",
        R"({"v":2,"accounts":[{"id":"a","issuer":"","label":"","secret":"A","algorithm":"SHA1","digits":6.5,"period":30}]})",
        R"({"v":2,"accounts":[],"logins":[{"id":"l","title":null,"extra":{"id":"no"}}]})",
        R"({"v":2,"accounts":[],"logins":[{"title":"t"}]})",
        R"({"v":2,"accounts":[],"logins":[{"id":"l","note":7}]})",
        R"({"v":2,"accounts":[],"logins":"none"})",
        R"({"v":2,"other":{"accounts":"x","v":9},"accounts":[]})",
        R"({"v":2,"accounts":[],"logins":[3]})",
        R"([{"v":2,"accounts":[]}])",
        R"("text")",
        R"({"v":2,"accounts":[)",
        R"({"v":2,"accounts":[1e400]})",
        "",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::string treeResult;
        std::string streamResult;
        try {
            const Json document = parseJsonDocument(text);
            // For a root that is not an object, fromJson would throw a TypeError but parse throws
            // this FormatError. Raising it here keeps the rows with an array or a string as root
            // comparable. It has to follow parseJsonDocument, so that malformed text still reports
            // the JSON error.
            if (!document.is_object()) throw FormatError("Invalid vault contents");
            treeResult = VaultContents::fromJson(document).toJson().dump();
        } catch (const ZelvioError& error) {
            // Only ZelvioError becomes a result; an exception of any other kind leaves the test
            // and fails it.
            treeResult = error.description();
        }
        try {
            streamResult = VaultContents::parse(text).toJson().dump();
        } catch (const ZelvioError& error) {
            streamResult = error.description();
        }
        EXPECT_EQ(streamResult, treeResult);
    }
}

}  // namespace
}  // namespace zelvio
