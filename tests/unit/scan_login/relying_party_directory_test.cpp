#include "scan_login/relying_party_directory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "core/json.h"
#include "crypto/ed25519.h"
#include "crypto/random.h"
#include "scan_login/trusted_relying_party.h"
#include "support/error_message.h"

namespace zelvio {

// Readable failures instead of gtest's byte dump.
static void PrintTo(const TrustedRelyingParty& party, std::ostream* out) {
    *out << '{' << int(party.id) << ", \"" << party.name << "\", " << party.origin << ", \"" << party.accountIssuer
         << "\"}";
}

namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

constexpr const char* kDomain = "vesk.test";
constexpr std::int64_t kNow = 1'765'000'000;
const system_clock::time_point kNowPoint{seconds(kNow)};

class RelyingPartyDirectoryTest : public ::testing::Test {
protected:
    RelyingPartyDirectoryTest() : seed_(randomSecret(kEd25519SeedSize)), directory_(publicKey(), kDomain) {}

    Ed25519SeedView seed() const { return Ed25519SeedView(seed_.data(), kEd25519SeedSize); }
    Ed25519PublicKey publicKey() const { return ed25519PublicKey(seed()); }

    // The signature over `canonicalText` as the publisher makes it: unpadded base64url.
    std::string signText(const std::string& canonicalText) const {
        std::string message = "ZELVIO-RP-DIRECTORY-V1";
        message += '\0';
        message += canonicalText;
        return toBase64Url(ed25519Sign(seed(), asBytes(message)));
    }

    Json signDocument(Json document) const {
        document["signature"] = signText(
            RelyingPartyDirectory::canonicalPayload(document["issuedAt"].get<std::int64_t>(), document["parties"]));
        return document;
    }

    static Json row(int id, const std::string& name, const std::string& origin) {
        return Json{{"id", id}, {"name", name}, {"origin", origin}, {"accountIssuer", name}};
    }

    static Json unsignedDocument(std::int64_t issuedAt, Json parties) {
        return Json{{"algorithm", "Ed25519"}, {"issuedAt", issuedAt}, {"parties", std::move(parties)}};
    }

    Json goodDocument() const {
        return signDocument(unsignedDocument(kNow, Json::array({row(10, "Tenant", "https://tenant.vesk.test"),
                                                                row(3, "Newsite", "https://vesk.test")})));
    }

    std::string verifyMessage(const Json& document, system_clock::time_point now = kNowPoint) const {
        return testing::formatMessage([&] { (void)directory_.verify(document, now); }, "ok");
    }

    SecretBytes seed_;
    RelyingPartyDirectory directory_;
};

TEST_F(RelyingPartyDirectoryTest, AcceptsAGoodDocumentInArrayOrder) {
    const std::vector<TrustedRelyingParty> rows = directory_.verify(goodDocument(), kNowPoint);
    const std::vector<TrustedRelyingParty> expected = {
        {10, "Tenant", "https://tenant.vesk.test", "Tenant"},
        {3, "Newsite", "https://vesk.test", "Newsite"},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(RelyingPartyDirectoryTest, AcceptsTheSameDocumentParsedFromText) {
    const Json document = parseJsonDocument(goodDocument().dump(2));
    EXPECT_EQ(directory_.verify(document, kNowPoint).size(), 2u);
}

// Worked out by hand: non-objects left out, the four members in fixed order with a missing one as null,
// extra members dropped, rows sorted by id as numbers (3 before 12), no white space, only the quote, backslash
// and control characters escaped, non-ASCII and "/" written as they are.
TEST_F(RelyingPartyDirectoryTest, CanonicalTextFollowsTheRules) {
    const Json parties = parseJsonDocument(
        "[ {\"origin\": \"https://b.vesk.test/x\", \"name\": \"Zo\xC3\xAB \\\"Q\\\"\\t\\\\ \xE2\x82\xAC\", \"id\": 12,"
        "   \"accountIssuer\": \"Zo\\u00eb\", \"extra\": true},"
        "  7, \"text\", null, [1],"
        "  {\"id\": 3, \"name\": \"Alpha\", \"origin\": \"https://a.vesk.test\"},"
        "  {\"id\": -1, \"name\": 5, \"origin\": null, \"accountIssuer\": \"\\u001f\"} ]");
    const std::string expected =
        "{\"issuedAt\":1765000000,\"parties\":["
        "{\"accountIssuer\":\"\\u001f\",\"id\":-1,\"name\":5,\"origin\":null},"
        "{\"accountIssuer\":null,\"id\":3,\"name\":\"Alpha\",\"origin\":\"https://a.vesk.test\"},"
        "{\"accountIssuer\":\"Zo\xC3\xAB\",\"id\":12,\"name\":\"Zo\xC3\xAB \\\"Q\\\"\\t\\\\ \xE2\x82\xAC\","
        "\"origin\":\"https://b.vesk.test/x\"}]}";
    EXPECT_EQ(RelyingPartyDirectory::canonicalPayload(kNow, parties), expected);
    EXPECT_EQ(RelyingPartyDirectory::canonicalPayload(-5, Json::array()), "{\"issuedAt\":-5,\"parties\":[]}");
}

// Signed over the hand-made text, so the phone must rebuild exactly that text to accept it.
TEST_F(RelyingPartyDirectoryTest, VerifiesASignatureOverTheHandMadeCanonicalText) {
    Json document = parseJsonDocument(
        "{\"parties\": [\"skip\", {\"name\": \"Caf\xC3\xA9 \\\"Z\\\"\", \"origin\": \"https://cafe.vesk.test\","
        " \"accountIssuer\": \"Caf\xC3\xA9\", \"id\": 21, \"note\": \"not signed\"},"
        " {\"accountIssuer\": \"B\", \"origin\": \"https://b.vesk.test\", \"name\": \"B\", \"id\": 20}],"
        " \"issuedAt\": 1765000000, \"algorithm\": \"Ed25519\"}");
    document["signature"] = signText(
        "{\"issuedAt\":1765000000,\"parties\":["
        "{\"accountIssuer\":\"B\",\"id\":20,\"name\":\"B\",\"origin\":\"https://b.vesk.test\"},"
        "{\"accountIssuer\":\"Caf\xC3\xA9\",\"id\":21,\"name\":\"Caf\xC3\xA9 \\\"Z\\\"\","
        "\"origin\":\"https://cafe.vesk.test\"}]}");
    const std::vector<TrustedRelyingParty> expected = {
        {21, "Caf\xC3\xA9 \"Z\"", "https://cafe.vesk.test", "Caf\xC3\xA9"},
        {20, "B", "https://b.vesk.test", "B"},
    };
    EXPECT_EQ(directory_.verify(document, kNowPoint), expected);
}

struct FailureCase {
    const char* what;
    std::function<Json(const Json& good)> make;
    const char* message;
};

// Each document fails at one step only; everything after that step would pass.
TEST_F(RelyingPartyDirectoryTest, EachCheckFailsWithItsMessageInOrder) {
    const auto resign = [this](Json document) { return signDocument(std::move(document)); };
    const auto with = [](Json document, const char* key, Json value) {
        document[key] = std::move(value);
        return document;
    };
    const std::vector<FailureCase> cases = {
        {"an array", [](const Json&) { return Json::array(); }, "Malformed relying-party directory"},
        {"a text", [](const Json&) { return Json("{}"); }, "Malformed relying-party directory"},
        {"null", [](const Json&) { return Json(nullptr); }, "Malformed relying-party directory"},
        {"lower-case algorithm", [&](const Json& g) { return with(g, "algorithm", "ed25519"); },
         "Unsupported directory algorithm"},
        {"no algorithm",
         [](const Json& g) {
             Json d = g;
             d.erase("algorithm");
             return d;
         },
         "Unsupported directory algorithm"},
        {"algorithm not a text", [&](const Json& g) { return with(g, "algorithm", Json::array({"Ed25519"})); },
         "Unsupported directory algorithm"},
        {"algorithm checked before the rest",
         [&](const Json& g) { return with(with(g, "algorithm", "RSA"), "issuedAt", "x"); },
         "Unsupported directory algorithm"},
        {"issuedAt a text", [&](const Json& g) { return with(g, "issuedAt", "1765000000"); },
         "Malformed relying-party directory"},
        {"issuedAt a float", [&](const Json& g) { return with(g, "issuedAt", 1765000000.0); },
         "Malformed relying-party directory"},
        {"issuedAt beyond 64 bits", [&](const Json& g) { return with(g, "issuedAt", 18446744073709551615ULL); },
         "Malformed relying-party directory"},
        {"no issuedAt",
         [](const Json& g) {
             Json d = g;
             d.erase("issuedAt");
             return d;
         },
         "Malformed relying-party directory"},
        {"signature not a text", [&](const Json& g) { return with(g, "signature", 5); },
         "Malformed relying-party directory"},
        {"parties an object", [&](const Json& g) { return with(g, "parties", Json::object()); },
         "Malformed relying-party directory"},
        {"no parties",
         [](const Json& g) {
             Json d = g;
             d.erase("parties");
             return d;
         },
         "Malformed relying-party directory"},
        {"stale and unsigned", [&](const Json& g) { return with(g, "issuedAt", kNow - 90000); },
         "Relying-party directory is stale"},
        {"a non-integer id, unsigned",
         [&](const Json& g) {
             return with(g, "parties", Json::array({row(3, "A", "https://a.vesk.test"), Json{{"id", "4"}}}));
         },
         "Malformed relying-party row"},
        {"a 63-byte signature", [&](const Json& g) { return with(g, "signature", toBase64Url(Bytes(63, 1))); },
         "Invalid directory signature"},
        {"a 65-byte signature", [&](const Json& g) { return with(g, "signature", toBase64Url(Bytes(65, 1))); },
         "Invalid directory signature"},
        {"an empty signature", [&](const Json& g) { return with(g, "signature", ""); }, "Invalid directory signature"},
        {"not base64url", [&](const Json& g) { return with(g, "signature", std::string(86, '*')); },
         "Invalid directory signature"},
        {"standard base64 letters",
         [&](const Json& g) {
             std::string s = g["signature"].get<std::string>();
             s[0] = '+';
             return with(g, "signature", s);
         },
         "Invalid directory signature"},
        {"a zero signature", [&](const Json& g) { return with(g, "signature", toBase64Url(Bytes(64, 0))); },
         "Relying-party directory signature failed"},
        {"a row changed after signing",
         [&](const Json& g) {
             Json d = g;
             d["parties"][0]["name"] = "Tenant!";
             return d;
         },
         "Relying-party directory signature failed"},
        {"issuedAt changed after signing", [&](const Json& g) { return with(g, "issuedAt", kNow - 1); },
         "Relying-party directory signature failed"},
        {"rows reordered by id after signing",
         [&](const Json& g) {
             Json d = g;
             d["parties"][0]["id"] = 4;
             return d;
         },
         "Relying-party directory signature failed"},
        {"signed by another key",
         [&](const Json& g) {
             const SecretBytes other = randomSecret(kEd25519SeedSize);
             std::string message = "ZELVIO-RP-DIRECTORY-V1";
             message += '\0';
             message += RelyingPartyDirectory::canonicalPayload(kNow, g["parties"]);
             return with(g, "signature",
                         toBase64Url(ed25519Sign(Ed25519SeedView(other.data(), kEd25519SeedSize), asBytes(message))));
         },
         "Relying-party directory signature failed"},
        {"a row without a name",
         [&](const Json& g) {
             Json d = g;
             d["parties"][0].erase("name");
             return resign(d);
         },
         "Malformed relying-party row"},
        {"accountIssuer not a text",
         [&](const Json& g) {
             Json d = g;
             d["parties"][1]["accountIssuer"] = nullptr;
             return resign(d);
         },
         "Malformed relying-party row"},
        {"a float id",
         [&](const Json& g) {
             return with(g, "parties", Json::array({Json{{"id", 3.0}, {"name", "A"}}}));
         },
         "Malformed relying-party row"},
        {"id 0",
         [&](const Json& g) {
             return resign(with(g, "parties", Json::array({row(0, "Zero", "https://z.vesk.test")})));
         },
         "Malformed relying-party row"},
        {"id 256",
         [&](const Json& g) {
             return resign(with(g, "parties", Json::array({row(256, "Big", "https://b.vesk.test")})));
         },
         "Malformed relying-party row"},
        {"id -1",
         [&](const Json& g) {
             return resign(with(g, "parties", Json::array({row(-1, "Neg", "https://n.vesk.test")})));
         },
         "Malformed relying-party row"},
        {"an http origin",
         [&](const Json& g) { return resign(with(g, "parties", Json::array({row(3, "P", "http://p.vesk.test")}))); },
         "Untrusted relying-party origin"},
        {"port 8443",
         [&](const Json& g) {
             return resign(with(g, "parties", Json::array({row(3, "P", "https://p.vesk.test:8443")})));
         },
         "Untrusted relying-party origin"},
        {"a lookalike host",
         [&](const Json& g) { return resign(with(g, "parties", Json::array({row(3, "P", "https://evilvesk.test")}))); },
         "Untrusted relying-party origin"},
        {"an empty host",
         [&](const Json& g) { return resign(with(g, "parties", Json::array({row(3, "P", "https:///x")}))); },
         "Untrusted relying-party origin"},
    };
    const Json good = goodDocument();
    ASSERT_EQ(verifyMessage(good), "ok");
    for (const FailureCase& c : cases) EXPECT_EQ(verifyMessage(c.make(good)), c.message) << c.what;
}

TEST_F(RelyingPartyDirectoryTest, StalenessBoundariesAreExact) {
    struct Case {
        std::int64_t issuedAt;
        std::chrono::milliseconds extra;
        bool accepted;
    };
    const Case cases[] = {
        {kNow, {}, true},
        {kNow + 60, {}, true},
        {kNow + 61, {}, false},
        {kNow - 86400, {}, true},
        {kNow - 86401, {}, false},
        // The phone's time counts in whole seconds.
        {kNow + 60, std::chrono::milliseconds(999), true},
        {kNow - 86400, std::chrono::milliseconds(999), true},
        {std::numeric_limits<std::int64_t>::min(), {}, false},
        {std::numeric_limits<std::int64_t>::max(), {}, false},
    };
    for (const Case& c : cases) {
        Json document = signDocument(unsignedDocument(c.issuedAt, Json::array({row(3, "A", "https://a.vesk.test")})));
        EXPECT_EQ(verifyMessage(document, kNowPoint + c.extra), c.accepted ? "ok" : "Relying-party directory is stale")
            << c.issuedAt - kNow;
    }
}

TEST_F(RelyingPartyDirectoryTest, AcceptsAPaddedSignature) {
    Json document = goodDocument();
    const std::string signature = document["signature"].get<std::string>();
    ASSERT_EQ(signature.size(), 86u);
    document["signature"] = signature + "==";
    EXPECT_EQ(verifyMessage(document), "ok");
}

TEST_F(RelyingPartyDirectoryTest, SkipsRowsThatAreNotObjects) {
    const Json document =
        signDocument(unsignedDocument(kNow, Json::array({1, row(3, "A", "https://a.vesk.test"), "x", nullptr,
                                                         Json::array({row(4, "B", "https://b.vesk.test")}), true})));
    const std::vector<TrustedRelyingParty> expected = {{3, "A", "https://a.vesk.test", "A"}};
    EXPECT_EQ(directory_.verify(document, kNowPoint), expected);
    EXPECT_TRUE(directory_.verify(signDocument(unsignedDocument(kNow, Json::array({1, 2}))), kNowPoint).empty());
}

TEST_F(RelyingPartyDirectoryTest, ExtraMembersDoNotBreakTheSignature) {
    Json document = goodDocument();
    document["parties"][0]["colour"] = "blue";
    document["parties"][1]["id2"] = 99;
    document["comment"] = "published by hand";
    EXPECT_EQ(verifyMessage(document), "ok");
}

TEST_F(RelyingPartyDirectoryTest, OneBadRowRejectsTheWholeDirectory) {
    TrustedRelyingParties table(kDomain, "auth.vesk.test");
    const std::vector<TrustedRelyingParty> before = table.all();
    const Json document = signDocument(unsignedDocument(
        kNow, Json::array({row(3, "Good", "https://good.vesk.test"), row(11, "Bad", "https://bad.vesk.test:8443")})));
    try {
        table.mergeDirectory(directory_.verify(document, kNowPoint));
        FAIL() << "accepted";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), "Untrusted relying-party origin");
    }
    EXPECT_EQ(table.all(), before);
}

TEST_F(RelyingPartyDirectoryTest, VerifiedRowsGrowTheTable) {
    TrustedRelyingParties table(kDomain, "auth.vesk.test");
    const TrustedRelyingParty builtIn2 = table.require(2);
    const Json document = signDocument(unsignedDocument(
        kNow, Json::array({row(3, "Newsite", "https://news.vesk.test"), row(2, "Other", "https://other.vesk.test")})));
    table.mergeDirectory(directory_.verify(document, kNowPoint));
    EXPECT_EQ(table.require(3), (TrustedRelyingParty{3, "Newsite", "https://news.vesk.test", "Newsite"}));
    EXPECT_EQ(table.require(2), builtIn2);
    EXPECT_EQ(table.all().size(), 8u);
}

TEST(RelyingPartyDirectoryKey, ReadsSixtyFourHexDigits) {
    const std::string hex = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
    const Ed25519PublicKey key = RelyingPartyDirectory::publicKeyFromHex(hex);
    EXPECT_EQ(key[0], 0x00);
    EXPECT_EQ(key[1], 0x11);
    EXPECT_EQ(key[15], 0xff);
    EXPECT_EQ(key[31], 0xff);
    for (const std::string& bad : {std::string(), hex.substr(1), hex + "0", hex.substr(0, 63) + "g"}) {
        EXPECT_THROW((void)RelyingPartyDirectory::publicKeyFromHex(bad), ArgumentError) << bad;
    }
}

}  // namespace
}  // namespace zelvio
