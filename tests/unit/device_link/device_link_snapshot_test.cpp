/*
 * Checks the JSON snapshot that carries accounts, logins, scan-login keys and an optional backup
 * credential from one device to another. The tests follow it through its life: capture gathers the
 * keys belonging to the given accounts, encode writes a fixed text, decode validates it, and
 * mergedVault folds it into the receiver's vault. Decoding is strict about the required lists and
 * lenient about parts of the optional ones. Merging is judged on the complete resulting list, so
 * both the surviving values and their positions matter.
 */
#include "device_link/device_link_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/errors.h"
#include "platform/memory_secure_store.h"
#include "support/error_message.h"

namespace zelvio {
namespace {

using testing::formatMessage;

constexpr const char* kSeed = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

// The fields not set here keep the struct's defaults, which the encoding test spells out as SHA1,
// 6 digits and a period of 30.
AuthAccount account(std::string id, std::string issuer, std::string label, std::string secret = "JBFHX9CSUMMI2IFV") {
    return {.id = std::move(id), .issuer = std::move(issuer), .label = std::move(label), .secret = std::move(secret)};
}

LoginItem login(std::string id, std::string title, std::string username, std::string url, std::string note = "") {
    // Has to be built before id is moved into the result below; afterwards id may be empty.
    // Deriving it from the id also gives items with different ids different passwords.
    std::string password = "pw-" + id;
    return {.id = std::move(id),
            .title = std::move(title),
            .username = std::move(username),
            .password = std::move(password),
            .url = std::move(url),
            .note = std::move(note)};
}

DeviceLinkSnapshot decodeText(const std::string& text) {
    return DeviceLinkSnapshot::decode(asBytes(text));
}

// Reduces a list to its ids in order, so one comparison covers which items survived, how many
// there are and where they stand.
std::vector<std::string> idsOf(const auto& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

// The whole text is compared, so renaming a member, changing the member order or adding whitespace
// fails here even if decode could still read the result.
TEST(DeviceLinkSnapshot, EncodesItsMembersInOrderAndReadsBack) {
    DeviceLinkSnapshot snapshot;
    snapshot.accounts = {account("a1", "Postrix", "ann@vesk.test")};
    snapshot.logins = {login("l1", "Mail", "ann", "https://mail.vesk.test")};
    snapshot.scanLoginKeys = {
        ScanLoginCredential::fromJson(Json{{"relyingPartyId", 2}, {"accountLabel", "ann@vesk.test"}, {"seed", kSeed}})};
    snapshot.backup = BackupCredentials{"vault-id", SecretString("backup-token")};

    const SecretBytes bytes = snapshot.encode();
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(
        text,
        R"({"v":1,"format":"ZelvioDeviceLink1","accounts":[{"id":"a1","issuer":"Postrix","label":"ann@vesk.test",)"
        R"("secret":"JBSWY3DPEHPK3PXP","algorithm":"SHA1","digits":6,"period":30}],"logins":[{"id":"l1",)"
        R"("title":"Mail","username":"ann","password":"pw-l1","url":"https://mail.vesk.test","note":""}],)"
        R"("scanLoginKeys":[{"relyingPartyId":2,"accountLabel":"ann@vesk.test","seed":")" +
            std::string(kSeed) + R"("}],"backup":{"vaultId":"vault-id","token":"backup-token"}})");

    const DeviceLinkSnapshot read = DeviceLinkSnapshot::decode(bytes);
    EXPECT_EQ(read.accounts, snapshot.accounts);
    EXPECT_EQ(read.logins, snapshot.logins);
    ASSERT_EQ(read.scanLoginKeys.size(), 1U);
    EXPECT_EQ(read.scanLoginKeys[0].seed, snapshot.scanLoginKeys[0].seed);
    EXPECT_EQ(read.scanLoginKeys[0].accountLabel, "ann@vesk.test");
    EXPECT_EQ(read.backup, snapshot.backup);

    // An unset backup leaves its member out altogether instead of writing null. Searching the
    // whole text works because no other value in this snapshot contains the word.
    snapshot.backup.reset();
    const SecretBytes withoutBackup = snapshot.encode();
    EXPECT_EQ(std::string(withoutBackup.begin(), withoutBackup.end()).find("backup"), std::string::npos);
}

TEST(DeviceLinkSnapshot, DecodeRules) {
    const std::string head = R"({"v":1,"format":"ZelvioDeviceLink1",)";
    // Deliberately lacks the closing brace, so that each row can append further members before
    // closing the object itself.
    const std::string empty = head + R"("accounts":[],"logins":[])";
    // The optional parts follow two different rules. A scanLoginKeys value that is not a list is
    // ignored, yet a list holding a bad entry fails the whole decode. A backup without a token is
    // accepted. The version must be the number 1: the text "1" is as unsupported as a missing
    // member.
    const struct {
        const char* what;
        std::string text;
        std::string message;  // "no error", or the FormatError's message, or "other" for another error kind
    } cases[] = {
        {"not an object", "[1]", "Invalid Zelvio device-link snapshot"},
        {"v 2", R"({"v":2,"format":"ZelvioDeviceLink1","accounts":[],"logins":[]})",
         "Unsupported Zelvio device-link snapshot"},
        {"v as text", R"({"v":"1","format":"ZelvioDeviceLink1","accounts":[],"logins":[]})",
         "Unsupported Zelvio device-link snapshot"},
        {"no v", R"({"format":"ZelvioDeviceLink1","accounts":[],"logins":[]})",
         "Unsupported Zelvio device-link snapshot"},
        {"another format", R"({"v":1,"format":"ZelvioDeviceLink2","accounts":[],"logins":[]})",
         "Unsupported Zelvio device-link snapshot"},
        {"accounts an object", head + R"("accounts":{},"logins":[]})", "Invalid Zelvio device-link snapshot"},
        {"no logins", head + R"("accounts":[]})", "Invalid Zelvio device-link snapshot"},
        {"empty", empty + "}", "no error"},
        {"keys of another type", empty + R"(,"scanLoginKeys":"none"})", "no error"},
        {"a key not an object", empty + R"(,"scanLoginKeys":[1]})", "other"},
        {"a key with a short seed",
         empty + R"(,"scanLoginKeys":[{"relyingPartyId":2,"accountLabel":"a","seed":"AA=="}]})",
         "Invalid scan-login credential seed"},
        {"backup without a token", empty + R"(,"backup":{"vaultId":"v"}})", "no error"},
        {"an account missing its secret", head + R"("accounts":[{"id":"a","issuer":"i","label":"l"}],"logins":[]})",
         "other"},
        {"a login not an object", head + R"("accounts":[],"logins":["x"]})", "other"},
        {"not UTF-8", head + "\"accounts\":[],\"logins\":[],\"x\":\"\xff\"}", "malformed"},
        {"not JSON", "{", "malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        // A FormatError comes back from formatMessage as its text. Other errors of the ZelvioError
        // family reach the catch below and become "other", which keeps the two kinds apart in the
        // table.
        try {
            message = formatMessage([&] { decodeText(c.text); });
        } catch (const ZelvioError&) {
            message = "other";
        }
        // Stands for a FormatError with any wording: the call must fail and must do so with that
        // error type, but the text is left open.
        if (c.message == "malformed") {
            EXPECT_NE(message, "no error");
            EXPECT_NE(message, "other");
        } else {
            EXPECT_EQ(message, c.message);
        }
    }
    // Accepting an incomplete backup must mean dropping it. A half-filled credential would
    // otherwise look present to the caller.
    const DeviceLinkSnapshot noExtras = decodeText(empty + R"(,"backup":{"vaultId":"v"}})");
    EXPECT_TRUE(noExtras.scanLoginKeys.empty());
    EXPECT_FALSE(noExtras.backup.has_value());
}

TEST(DeviceLinkSnapshot, CaptureTakesTheStoredKeysOfTheAccounts) {
    InMemorySecureStore secure;
    OsScanLoginKeyStore keys(secure);
    const TrustedRelyingParties parties("vesk.test", "auth.vesk.test");
    const std::vector<TrustedRelyingParty> rows = parties.all();
    // Taking the issuer from a trusted row is what ties this account to a relying party; together
    // with the label it selects the stored seed.
    const AuthAccount eligible = account("a1", rows.front().accountIssuer, "ann@vesk.test");
    keys.writeSeed(rows.front().id, eligible.label, SecretBytes(32, 7));
    // Same relying party, but a label that no captured account has. If capture copied everything
    // in the store, two keys would come back instead of one.
    keys.writeSeed(rows.front().id, "someone-else", SecretBytes(32, 8));

    const DeviceLinkSnapshot snapshot = DeviceLinkSnapshot::capture({eligible}, std::nullopt, keys, parties, {});
    ASSERT_EQ(snapshot.scanLoginKeys.size(), 1U);
    EXPECT_EQ(snapshot.scanLoginKeys[0].relyingPartyId, rows.front().id);
    EXPECT_EQ(snapshot.scanLoginKeys[0].seed, SecretBytes(32, 7));
    EXPECT_EQ(snapshot.accounts, std::vector<AuthAccount>{eligible});
}

// The snapshot is the incoming side and the argument is the local vault. An item matches by id, or
// else by issuer and label with case and surrounding blanks ignored. The match is replaced whole,
// including its id and its original spelling: local id 1 "Postrix" gives way to id 2 "  postrix ".
// Duplicates inside one list collapse as well, even when nothing is incoming, so three local items
// with ids 1, 3, 1 end as 1, 3.
TEST(DeviceLinkSnapshot, MergeReplacesByIdOrNaturalKeyInPlace) {
    const AuthAccount a = account("1", "Postrix", "ann@vesk.test");
    const AuthAccount c = account("3", "Ledgerly", "ann");
    const struct {
        const char* what;
        std::vector<AuthAccount> local;
        std::vector<AuthAccount> incoming;
        std::vector<AuthAccount> merged;
    } cases[] = {
        {"same key up to case and spaces, other id",
         {a},
         {account("2", "  postrix ", "ANN@vesk.test\t")},
         {account("2", "  postrix ", "ANN@vesk.test\t")}},
        {"same id, changed, keeps its place",
         {a, c},
         {account("1", "Postrix", "ann@vesk.test", "NEWSECRET")},
         {account("1", "Postrix", "ann@vesk.test", "NEWSECRET"), c}},
        {"matches nothing, goes last", {a, c}, {account("9", "Other", "bob")}, {a, c, account("9", "Other", "bob")}},
        {"non-ASCII letters compare lower-cased",
         {account("1", "ÉCOLE", "Ünal")},
         {account("2", "école", "ünal")},
         {account("2", "école", "ünal")}},
        {"a repeated local id keeps its first place and last value",
         {a, c, account("1", "Postrix", "x")},
         {},
         {account("1", "Postrix", "x"), c}},
        {"a later incoming item with the same key wins",
         {},
         {account("5", "P", "l"), account("6", "p", "L")},
         {account("6", "p", "L")}},
        // The first incoming item takes id 1 under a new key; the second, with the key id 1 once had, must not
        // drop it.
        {"a key the id no longer holds drops nothing",
         {a},
         {account("1", "Renamed", "ann"), account("7", "Postrix", "ann@vesk.test")},
         {account("1", "Renamed", "ann"), account("7", "Postrix", "ann@vesk.test")}},
    };
    // This c is the table row and hides the account of the same name above, which only the table
    // uses.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceLinkSnapshot snapshot;
        snapshot.accounts = c.incoming;
        EXPECT_EQ(snapshot.mergedVault({.accounts = c.local}).accounts, c.merged);
    }
}

// A result of only "2" means the incoming login replaced the local one, and "1", "2" means it was
// appended as a separate item. The password takes no part in matching, since the two sides have
// different ones in each row.
TEST(DeviceLinkSnapshot, LoginsMatchOnTitleUsernameAndUrl) {
    const LoginItem local = login("1", "Mail", "ann", "https://Mail.vesk.test");
    const struct {
        const char* what;
        LoginItem incoming;
        std::vector<std::string> ids;
    } cases[] = {
        {"url differs in case", login("2", "Mail", "ann", "https://mail.vesk.test"), {"2"}},
        {"only the note differs", login("2", "Mail", "ann", "https://Mail.vesk.test", "new note"), {"2"}},
        {"another username", login("2", "Mail", "bob", "https://Mail.vesk.test"), {"1", "2"}},
        // NUL joins the parts, so moving text from one part to the next makes another key.
        {"parts shifted", login("2", "Mailann", "", "https://Mail.vesk.test"), {"1", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceLinkSnapshot snapshot;
        snapshot.logins = {c.incoming};
        // The incoming snapshot has no accounts, so the local one must come through: an empty
        // incoming list adds nothing and deletes nothing.
        const VaultContents merged = snapshot.mergedVault({.accounts = {account("x", "I", "L")}, .logins = {local}});
        EXPECT_EQ(idsOf(merged.logins), c.ids);
        EXPECT_EQ(idsOf(merged.accounts), std::vector<std::string>{"x"}) << "accounts are untouched";
    }
}

}  // namespace
}  // namespace zelvio
