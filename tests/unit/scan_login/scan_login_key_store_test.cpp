/*
 * Checks how 32-byte Ed25519 seeds are stored per relying party and account label, and how they
 * move in and out as credentials. A seed is written as padded Base64 to a secure store, under a
 * key made from the party id and a hash of the label, and is checked again when read. Import
 * checks the whole list before it passes the first credential to writeSeed; export walks accounts
 * and their matching parties and collects the seeds that readSeed finds. The JSON form of a
 * credential is tested apart from any store. Most tests use an in-memory store, which also lets
 * them look at or damage the raw stored text.
 */
#include "scan_login/scan_login_key_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "core/auth_account.h"
#include "core/json.h"
#include "platform/memory_secure_store.h"
#include "scan_login/trusted_relying_party.h"

namespace zelvio {
namespace {

// Bytes 0..31; its standard Base64 is kSeedBase64.
SecretBytes sequenceSeed(std::uint8_t first = 0) {
    // The first byte equals `first`, so later tests can tell seeds apart by front() alone. The
    // cast keeps the sum within a byte; sequenceSeed(100) runs from 100 to 131.
    SecretBytes seed;
    for (std::uint8_t i = 0; i < 32; ++i) seed.push_back(static_cast<std::uint8_t>(first + i));
    return seed;
}
constexpr const char* kSeedBase64 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

// The kind and message of what `action` raised.
std::pair<std::string, std::string> failureOf(const std::function<void()>& action) {
    // Reports the type by name so that tables can hold it as text. An exception of a type not
    // caught here leaves the function and fails the test that called it.
    try {
        action();
    } catch (const ScanLoginException& error) {
        return {"ScanLoginException", error.message()};
    } catch (const ArgumentError& error) {
        return {"ArgumentError", error.message()};
    } catch (const TypeError& error) {
        return {"TypeError", error.message()};
    } catch (const FormatError& error) {
        return {"FormatError", error.message()};
    }
    return {"none", ""};
}

// The id appears in decimal and the label only as 64 lower-case hex digits, so the label's text is
// not readable from the key. The label is hashed exactly as given: " abc" and "abc" get different
// keys.
TEST(OsScanLoginKeyStore, StorageKeyNamesThePartyAndTheLabelsHash) {
    // SHA-256 of the UTF-8 labels, from Python's hashlib.
    EXPECT_EQ(OsScanLoginKeyStore::storageKey(7, "abc"),
              "zelvio_scan_login_ed25519_v2_7_ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(OsScanLoginKeyStore::storageKey(255, " abc"),
              "zelvio_scan_login_ed25519_v2_255_d92b1cb3a32147b86a4db0647e4bf6eda6cf160fd3b2da264c5b088c9f9ccbfa");
    EXPECT_EQ(OsScanLoginKeyStore::storageKey(2, "Zo\u00eb"),
              "zelvio_scan_login_ed25519_v2_2_c6a12698582fc1104ea24107a2d7268145ff06ef859707729d01fd060897f067");
}

TEST(OsScanLoginKeyStore, WritesPaddedBase64AndReadsItBack) {
    InMemorySecureStore secure;
    OsScanLoginKeyStore keys(secure);
    // An absent key is an empty optional and not an error, unlike a stored value that cannot be
    // decoded.
    EXPECT_EQ(keys.readSeed(7, "abc"), std::nullopt);

    keys.writeSeed(7, "abc", sequenceSeed());
    // Looks at the raw text as well as the round trip below, because a change of encoding on both
    // sides would still read back correctly but could no longer read seeds stored earlier.
    EXPECT_EQ(secure.read(OsScanLoginKeyStore::storageKey(7, "abc")), kSeedBase64);
    EXPECT_EQ(keys.readSeed(7, "abc"), sequenceSeed());
    // Other pairs, also a label that only differs by a space, have no key.
    EXPECT_EQ(keys.readSeed(7, " abc"), std::nullopt);
    EXPECT_EQ(keys.readSeed(8, "abc"), std::nullopt);

    keys.writeSeed(7, "abc", sequenceSeed(100));
    EXPECT_EQ(keys.readSeed(7, "abc"), sequenceSeed(100)) << "a second write replaces the first";
    // One entry after two writes and several reads: the second write reused the same storage key,
    // and looking up absent pairs created nothing.
    EXPECT_EQ(secure.readAll().size(), 1U);
}

TEST(OsScanLoginKeyStore, RefusesSeedsOfTheWrongLength) {
    InMemorySecureStore secure;
    OsScanLoginKeyStore keys(secure);
    for (const std::size_t size : {0, 31, 33, 64}) {
        EXPECT_EQ(failureOf([&] { keys.writeSeed(7, "abc", SecretBytes(size, 1)); }),
                  std::make_pair(std::string("ArgumentError"), std::string("Ed25519 seed must contain 32 bytes")))
            << size;
    }
    // The length is checked before the store is touched, so a refused seed leaves no entry behind.
    EXPECT_TRUE(secure.readAll().empty());

    const std::string key = OsScanLoginKeyStore::storageKey(7, "abc");
    // Written straight to the store, since writeSeed would refuse the wrong lengths. The last
    // value decodes to 32 bytes but in the URL alphabet: three bytes 0xFB become "-_v7" there and
    // "+/v7" in standard Base64, so it is refused for its characters and not its length.
    for (const std::string& stored : {toBase64(Bytes(31, 1)), toBase64(Bytes(33, 1)), std::string(),
                                      std::string("not base64!"), toBase64Url(Bytes(32, 0xFB))}) {
        secure.write(key, stored);
        EXPECT_EQ(
            failureOf([&] { (void)keys.readSeed(7, "abc"); }),
            std::make_pair(std::string("ScanLoginException"), std::string("Invalid OS-protected sign-in credential")))
            << stored;
    }
}

TEST(OsScanLoginKeyStore, ALockedStoreIsNotTakenForAnAbsentKey) {
    InMemorySecureStore secure;
    OsScanLoginKeyStore keys(secure);
    keys.writeSeed(7, "abc", sequenceSeed());
    secure.setLocked(true);
    // The lock error must reach the caller. An empty optional would look like a pair without a
    // key, although one was written just above.
    EXPECT_THROW((void)keys.readSeed(7, "abc"), SecureStoreLockedError);
}

// Records every write, in order.
class RecordingKeyStore : public ScanLoginKeyStore {
public:
    // Import is expected only to write, so reads simply report that no key exists.
    std::optional<SecretBytes> readSeed(std::uint8_t, std::string_view) override { return std::nullopt; }
    void writeSeed(std::uint8_t relyingPartyId, std::string_view accountLabel, ByteView seed) override {
        // The label is copied because a string_view does not own its text. front() needs a
        // non-empty seed, which holds here because import refuses wrong lengths before it writes.
        writes.emplace_back(relyingPartyId, std::string(accountLabel), seed.front());
    }
    std::vector<std::tuple<int, std::string, int>> writes;  // id, label, first seed byte
};

TEST(ScanLoginKeyStore, ImportAllWritesInListOrder) {
    // The pair (2, "ann") appears twice. Import neither merges nor sorts, so both writes are
    // recorded, and in a real store the second replaces the first.
    const std::vector<ScanLoginCredential> credentials = {
        {7, "bob", sequenceSeed(1)},
        {2, "ann", sequenceSeed(2)},
        {7, "ann", sequenceSeed(3)},
        {2, "ann", sequenceSeed(4)},
    };
    RecordingKeyStore recording;
    recording.importAll(credentials);
    const std::vector<std::tuple<int, std::string, int>> expected = {
        {7, "bob", 1}, {2, "ann", 2}, {7, "ann", 3}, {2, "ann", 4}};
    EXPECT_EQ(recording.writes, expected);

    InMemorySecureStore secure;
    OsScanLoginKeyStore keys(secure);
    keys.importAll(credentials);
    EXPECT_EQ(keys.readSeed(7, "bob"), sequenceSeed(1));
    EXPECT_EQ(keys.readSeed(2, "ann"), sequenceSeed(4)) << "the later credential of a pair wins";
    EXPECT_EQ(keys.readSeed(7, "ann"), sequenceSeed(3));
}

TEST(ScanLoginKeyStore, ImportAllWritesNothingWhenAnyCredentialIsInvalid) {
    // Ids outside 1 to 255 are refused. The credential holds a 64-bit id while writeSeed takes one
    // byte, so without this check 256 would be narrowed to 0 and -1 to 255, and the seed would be
    // filed under another id.
    const struct {
        std::int64_t id;
        std::size_t seedSize;
    } cases[] = {{0, 32}, {256, 32}, {-1, 32}, {3, 31}, {3, 33}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " / " + std::to_string(c.seedSize));
        SecretBytes seed = sequenceSeed();
        // Cuts the seed to 31 bytes or extends it to 33. For size 32 it changes nothing, so in
        // those cases the id alone is wrong.
        seed.resize(c.seedSize, 0x42);
        RecordingKeyStore recording;
        EXPECT_EQ(failureOf([&] {
                      // The valid credential comes first, so an import that checked each entry
                      // just before writing it would leave one recorded write.
                      recording.importAll({{2, "ann", sequenceSeed()}, {c.id, "bob", seed}});
                  }).first,
                  "ArgumentError");
        EXPECT_TRUE(recording.writes.empty()) << "the valid credential before it was written";
    }
}

class ExportScanLoginKeysTest : public ::testing::Test {
protected:
    // Adds the rows as 10 and then 1, against numeric order, so a test can tell table order from
    // sorting by id.
    ExportScanLoginKeysTest() {
        // After the built-in rows: 10 and 1, both for Postrix accounts.
        parties_.mergeDirectory({{10, "Postrix EU", "https://eu.vesk.test", "Postrix"},
                                 {1, "Postrix US", "https://us.vesk.test", "Postrix"}});
    }

    static AuthAccount account(const std::string& issuer, const std::string& label) {
        return {.id = label, .issuer = issuer, .label = label, .secret = "JBFHX9CSUMMI2IFV"};
    }

    TrustedRelyingParties parties_{"vesk.test", "auth.vesk.test"};
    // Must be declared before keys_, which is constructed from it and works on this same store:
    // entries written through one are seen through the other.
    InMemorySecureStore secure_;
    OsScanLoginKeyStore keys_{secure_};
};

TEST_F(ExportScanLoginKeysTest, ListsStoredKeysOfEligiblePairsInAccountThenTableOrder) {
    keys_.writeSeed(1, "ann", sequenceSeed(1));
    keys_.writeSeed(2, "ann", sequenceSeed(2));
    keys_.writeSeed(10, "ann", sequenceSeed(10));
    keys_.writeSeed(5, "ann", sequenceSeed(5));  // ann is no Codekeep account
    keys_.writeSeed(7, " bob ", sequenceSeed(7));
    keys_.writeSeed(7, "bob", sequenceSeed(70));  // another label than the account's
    keys_.writeSeed(2, "  ", sequenceSeed(20));   // a blank label is never eligible

    // " bob " gives id 7 with seed 7 and not 70, because labels are matched with their spaces. "
    // Postrix " still matches despite the spaces in the issuer and gives 2, 10, 1 in table order.
    // The blank label gives nothing although a seed is stored for it, and "cy" is passed over
    // without an error.
    const std::vector<AuthAccount> accounts = {
        account("Form Wright 2", " bob "), account(" Postrix ", "ann"), account("Postrix", "  "),
        account("Codekeep", "cy"),  // eligible, no key stored
    };
    const std::vector<ScanLoginCredential> exported = exportScanLoginKeys(keys_, parties_, accounts);

    std::vector<std::tuple<std::int64_t, std::string, int>> seen;
    for (const ScanLoginCredential& credential : exported) {
        seen.emplace_back(credential.relyingPartyId, credential.accountLabel, credential.seed.front());
    }
    const std::vector<std::tuple<std::int64_t, std::string, int>> expected = {
        {7, " bob ", 7}, {2, "ann", 2}, {10, "ann", 10}, {1, "ann", 1}};
    EXPECT_EQ(seen, expected);
    // The table above compares first bytes only; this checks that a whole seed comes through.
    // Index 1 is the pair (2, "ann").
    EXPECT_EQ(exported[1].seed, sequenceSeed(2));
}

TEST_F(ExportScanLoginKeysTest, AStoredSeedOfTheWrongLengthFailsTheWholeExport) {
    keys_.writeSeed(2, "ann", sequenceSeed());
    // Written directly, as writeSeed refuses 16 bytes. Party 2 comes before 10 in the table and
    // has a valid seed, yet the caller gets the exception and no partial list.
    secure_.write(OsScanLoginKeyStore::storageKey(10, "ann"), toBase64(Bytes(16, 1)));
    EXPECT_EQ(
        failureOf([&] { (void)exportScanLoginKeys(keys_, parties_, {account("Postrix", "ann")}); }),
        std::make_pair(std::string("ScanLoginException"), std::string("Invalid OS-protected sign-in credential")));
}

TEST(ScanLoginCredential, JsonHasTheThreeMembersInOrderAndReadsBack) {
    // The label has outer spaces and a non-ASCII letter, which must come through untrimmed and
    // unescaped, since the storage key depends on the exact bytes.
    const ScanLoginCredential credential{7, " Ann \u00e9 ", sequenceSeed()};
    const Json json = credential.toJson();
    EXPECT_EQ(dumpJson(json), std::string(R"({"relyingPartyId":7,"accountLabel":" Ann )") + "\u00e9" +
                                  R"( ","seed":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="})");

    const ScanLoginCredential back = ScanLoginCredential::fromJson(parseJsonDocument(dumpJson(json)));
    EXPECT_EQ(back.relyingPartyId, 7);
    EXPECT_EQ(back.accountLabel, credential.accountLabel);
    EXPECT_EQ(back.seed, credential.seed);
}

TEST(ScanLoginCredential, FromJsonChecksTheSeedFirst) {
    struct Case {
        const char* json;
        std::string kind;
        std::string message;  // empty: any
    };
    const std::string badSeed = "Invalid scan-login credential seed";
    // A bad seed is reported even when the other members are missing, which shows that it is
    // checked first. Seeds of 31, 32 and 33 bytes all take 44 Base64 characters with padding, so
    // the length can only be judged after decoding. Wrong types are refused and not converted:
    // neither 7.5 nor "7" passes as an id.
    const std::vector<Case> cases = {
        {R"({"relyingPartyId":7,"accountLabel":"ann"})", "TypeError", ""},
        {R"({"relyingPartyId":7,"accountLabel":"ann","seed":null})", "TypeError", ""},
        {R"({"relyingPartyId":7,"accountLabel":"ann","seed":32})", "TypeError", ""},
        {R"({"seed":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg=="})", "FormatError", badSeed},  // 31 bytes
        {R"({"seed":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g"})", "FormatError", badSeed},  // 33 bytes
        {R"({"seed":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"})", "FormatError", badSeed},   // no padding
        {R"({"seed":"not base64"})", "FormatError", badSeed},
        {R"({"seed":""})", "FormatError", badSeed},
        {R"({"seed":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=","accountLabel":"ann"})", "TypeError", ""},
        {R"({"seed":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=","relyingPartyId":7.5,"accountLabel":"a"})",
         "TypeError", ""},
        {R"({"seed":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=","relyingPartyId":"7","accountLabel":"a"})",
         "TypeError", ""},
        {R"({"seed":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=","relyingPartyId":7})", "TypeError", ""},
        {R"({"seed":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=","relyingPartyId":7,"accountLabel":7})", "TypeError",
         ""},
        {R"(["AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="])", "TypeError", ""},
        {R"({"seed":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=","relyingPartyId":999,"accountLabel":""})", "none",
         ""},
    };
    for (const Case& c : cases) {
        const auto [kind, message] = failureOf([&] { (void)ScanLoginCredential::fromJson(parseJsonDocument(c.json)); });
        EXPECT_EQ(kind, c.kind) << c.json;
        if (!c.message.empty()) {
            EXPECT_EQ(message, c.message) << c.json;
        }
    }
    // Reading JSON checks only the id's type. Its range is enforced later, by importAll, which
    // refuses ids such as 256.
    EXPECT_EQ(ScanLoginCredential::fromJson(parseJsonDocument(cases.back().json)).relyingPartyId, 999)
        << "no range check on the id";
}

}  // namespace
}  // namespace zelvio
