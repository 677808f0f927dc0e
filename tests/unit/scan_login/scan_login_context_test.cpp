// Reading a channel's context answer against the packet, and the messages for a channel's error answers.
#include "scan_login/scan_login_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "core/json.h"
#include "scan_login/scan_login_client.h"
#include "scan_login/scan_login_payload.h"
#include "scan_login/trusted_relying_party.h"
#include "support/error_message.h"
#include "support/sample_packets.h"

namespace zelvio {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// Unix time in seconds. The sample packet is built from this time, and the other times in these
// tests are counted from it.
constexpr std::uint32_t kIssued = 1'765'000'000;
// Signed 64-bit, the range expiresAt has to fit: a case below refuses 2^63, which is one more than
// this type can hold.
constexpr std::int64_t kExpires = kIssued + 60;
// Five seconds after issue, so 55 seconds remain before kExpires and a test that keeps the default
// time does not meet the expiry error.
const system_clock::time_point kNow{seconds(kIssued + 5)};
// The id is the one samplePayload() puts in its packet and the origin is the one goodAnswer()
// reports, so an unchanged answer fits both. Changing one of them alone would break that fit.
const TrustedRelyingParty kParty{2, "Postrix", "https://postrix.vesk.test", "Postrix"};

// Gives 32 bytes where byte i is 0x20 + i, so the last one, at index 31, is 0x3f.
Bytes browserKey() {
    Bytes key;
    for (std::uint8_t b = 0x20; b < 0x40; ++b) key.push_back(b);
    return key;
}

// Relying party 2, channel 00..0f, browser key 20..3f (browserKey()), expiring at kExpires.
ScanLoginPayload samplePayload() {
    return ScanLoginPayload::decode(testing::signInPacketFor(2, kIssued), kNow);
}

// GoogleTest builds a new instance for each test, so payload_ is never shared between tests. A
// test starts from goodAnswer(), usually changes one member, and passes the result to read() or
// readMessage(), so that a failure points at the changed member.
class ScanLoginContextTest : public ::testing::Test {
protected:
    // Four valid codes holding the true one, in an order of the website's own.
    std::vector<std::string> websiteChoices() const {
        const std::string code = payload_.matchCode();
        std::vector<std::string> decoys;
        // At most one candidate can equal the code, so three decoys are always found and the
        // indexes below stay in range. For code "22" the decoys are 11, 33 and 44 and the result
        // is 11, 33, 22, 44; for code "57" the decoys are 11, 22 and 33.
        for (const char* candidate : {"11", "22", "33", "44"}) {
            if (candidate != code && decoys.size() < 3) decoys.push_back(candidate);
        }
        return {decoys[0], decoys[1], code, decoys[2]};
    }

    // The list expected when the website's choices cannot be used. Tests compare it with the
    // reader's own result, which relies on the builder giving the same list for the same code and
    // channel.
    std::vector<std::string> derivedChoices() const {
        return ScanLoginPayload::buildMatchCodeChoices(payload_.matchCode(), payload_.channelId());
    }

    // The channel, expiry and code are taken from the same packet that read() compares against, so
    // this answer has to be accepted unchanged. It returns a new object on each call, and tests
    // can alter theirs freely.
    Json goodAnswer() const {
        return Json{{"channelId", payload_.channelIdHex()},
                    {"origin", "https://postrix.vesk.test"},
                    {"browserPublicKey", toBase64Url(browserKey())},
                    {"expiresAt", kExpires},
                    {"matchCode", payload_.matchCode()},
                    {"userAgent", "Mozilla/5.0 (X11)"},
                    {"matchChoices", websiteChoices()}};
    }

    ScanLoginContext read(const Json& answer, system_clock::time_point now = kNow) const {
        return readScanLoginContext(answer, payload_, kParty, now);
    }

    // Turns the outcome into text so that accepted and refused answers fit in one table: "ok" when
    // read() returns, otherwise the message of the error it raised.
    std::string readMessage(const Json& answer, system_clock::time_point now = kNow) const {
        return testing::formatMessage([&] { (void)read(answer, now); }, "ok");
    }

    // Decoded at kNow. Tests that pass a later time to read() therefore check the reader's own
    // clock test and not the one at decoding.
    ScanLoginPayload payload_ = samplePayload();
};

TEST_F(ScanLoginContextTest, ReadsAGoodAnswer) {
    const ScanLoginContext context = read(goodAnswer());
    EXPECT_EQ(context.relyingParty, kParty);
    EXPECT_EQ(context.origin, "https://postrix.vesk.test");
    EXPECT_EQ(context.userAgent, "Mozilla/5.0 (X11)");
    EXPECT_EQ(context.matchCode, payload_.matchCode());
    EXPECT_EQ(context.matchChoices, websiteChoices());
    // Keeps the line above meaningful: if the two lists were equal, a reader that ignored the
    // website's order would pass as well.
    EXPECT_NE(context.matchChoices, derivedChoices());
}

TEST_F(ScanLoginContextTest, AcceptsEquivalentSpellings) {
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
    };
    // The channel id is compared without regard to case. Origins are compared after normalization:
    // port 443 is the https default, host names ignore case, and a lone slash adds no path.
    const std::vector<Case> cases = {
        {"upper-case channel id", [&](Json& a) { a["channelId"] = "000102030405060708090A0B0C0D0E0F"; }},
        {"origin with port 443", [](Json& a) { a["origin"] = "https://postrix.vesk.test:443"; }},
        {"origin with upper-case host and a slash", [](Json& a) { a["origin"] = "https://POSTRIX.vesk.test/"; }},
        {"unknown members",
         [](Json& a) {
             a["extra"] = Json::array({1, 2});
         }},
    };
    for (const Case& c : cases) {
        Json answer = goodAnswer();
        c.change(answer);
        EXPECT_EQ(readMessage(answer), "ok") << c.what;
    }
    // Equivalence counts only for the comparison. The context carries the text the channel sent,
    // here still with its port, and not the party's own spelling.
    Json answer = goodAnswer();
    answer["origin"] = "https://postrix.vesk.test:443";
    EXPECT_EQ(read(answer).origin, "https://postrix.vesk.test:443") << "the origin is kept as reported";
}

TEST_F(ScanLoginContextTest, UserAgentIsOptionalText) {
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        std::string expected;  // the user agent, or the error message
    };
    // Missing and null are treated like an empty text, but a value of another type is refused and
    // not converted: 5 does not become "5".
    const std::vector<Case> cases = {
        {"missing", [](Json& a) { a.erase("userAgent"); }, ""},
        {"null", [](Json& a) { a["userAgent"] = nullptr; }, ""},
        {"empty", [](Json& a) { a["userAgent"] = ""; }, ""},
        {"number", [](Json& a) { a["userAgent"] = 5; }, "Malformed sign-in context"},
        {"object", [](Json& a) { a["userAgent"] = Json::object(); }, "Malformed sign-in context"},
    };
    for (const Case& c : cases) {
        Json answer = goodAnswer();
        c.change(answer);
        // Both branches check the same field, so a case cannot pass by the wrong route. If the
        // number were accepted, the returned text would be compared with the error message and
        // fail; if null were refused, the message would be compared with an empty text and fail.
        try {
            EXPECT_EQ(read(answer).userAgent, c.expected) << c.what;
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), c.expected) << c.what;
        }
    }
}

TEST_F(ScanLoginContextTest, RefusesAnswersThatDoNotFit) {
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        std::string message;
    };
    // Stands for a wrong shape, meaning a required member that is absent or of the wrong type. The
    // mismatch text below stands for values of the right type that differ from the packet or the
    // party.
    const std::string malformed = "Malformed sign-in context";
    const std::string mismatch = "Sign-in context does not match this code";
    Bytes otherKey = browserKey();
    // Turns the last byte from 0x3f into 0x3e. Length and encoding stay valid, so only a
    // comparison that reaches the final byte can tell the keys apart.
    otherKey[31] ^= 0x01;
    // Some cases are close to valid on purpose. 1765000060.0 equals kExpires in value but is a
    // floating-point number in JSON. The "+/" case replaces the first two characters, so the key
    // text keeps its length and only its alphabet is wrong. The match code becomes "00", or "01"
    // if the true code is already "00", so it always differs.
    const std::vector<Case> cases = {
        {"missing channelId", [](Json& a) { a.erase("channelId"); }, malformed},
        {"missing origin", [](Json& a) { a.erase("origin"); }, malformed},
        {"missing browserPublicKey", [](Json& a) { a.erase("browserPublicKey"); }, malformed},
        {"missing expiresAt", [](Json& a) { a.erase("expiresAt"); }, malformed},
        {"missing matchCode", [](Json& a) { a.erase("matchCode"); }, malformed},
        {"null channelId", [](Json& a) { a["channelId"] = nullptr; }, malformed},
        {"numeric matchCode", [](Json& a) { a["matchCode"] = 7; }, malformed},
        {"expiresAt as text", [](Json& a) { a["expiresAt"] = std::to_string(kExpires); }, malformed},
        {"expiresAt as a fraction", [](Json& a) { a["expiresAt"] = 1765000060.0; }, malformed},
        {"expiresAt beyond 64 bits", [](Json& a) { a["expiresAt"] = std::uint64_t{1} << 63; }, malformed},
        {"other origin", [](Json& a) { a["origin"] = "https://codekeep.vesk.test"; }, mismatch},
        {"other port", [](Json& a) { a["origin"] = "https://postrix.vesk.test:8443"; }, mismatch},
        {"origin that is no URI", [](Json& a) { a["origin"] = "https://postrix vesk.test"; }, mismatch},
        {"origin with a path", [](Json& a) { a["origin"] = "https://postrix.vesk.test/login"; },
         "Invalid relying-party origin"},
        {"http origin", [](Json& a) { a["origin"] = "http://postrix.vesk.test"; }, "Invalid relying-party origin"},
        {"other channel", [](Json& a) { a["channelId"] = "000102030405060708090a0b0c0d0e10"; }, mismatch},
        {"channel with a prefix", [](Json& a) { a["channelId"] = "0x000102030405060708090a0b0c0d0e0f"; }, mismatch},
        {"earlier expiry", [](Json& a) { a["expiresAt"] = kExpires - 1; }, mismatch},
        {"other match code", [&](Json& a) { a["matchCode"] = payload_.matchCode() == "00" ? "01" : "00"; }, mismatch},
        {"key with padding", [](Json& a) { a["browserPublicKey"] = toBase64Url(browserKey()) + "="; },
         "Invalid sign-in key encoding"},
        {"key in the standard alphabet",
         [](Json& a) { a["browserPublicKey"] = "+/" + toBase64Url(browserKey()).substr(2); },
         "Invalid sign-in key encoding"},
        {"empty key", [](Json& a) { a["browserPublicKey"] = ""; }, "Invalid sign-in key encoding"},
        {"key of 31 bytes", [](Json& a) { a["browserPublicKey"] = toBase64Url(Bytes(31, 0x20)); },
         "Invalid sign-in key length"},
        {"key of 33 bytes", [](Json& a) { a["browserPublicKey"] = toBase64Url(Bytes(33, 0x20)); },
         "Invalid sign-in key length"},
        {"other key", [&](Json& a) { a["browserPublicKey"] = toBase64Url(otherKey); },
         "Sign-in browser key does not match"},
    };
    for (const Case& c : cases) {
        Json answer = goodAnswer();
        c.change(answer);
        EXPECT_EQ(readMessage(answer), c.message) << c.what;
    }
    // The outer value must itself be an object; a good answer wrapped in an array is not
    // unwrapped.
    EXPECT_EQ(readMessage(Json::array({goodAnswer()})), malformed) << "an array";
    EXPECT_EQ(readMessage(Json("text")), malformed) << "a string";
}

TEST_F(ScanLoginContextTest, RefusesAPacketThatExpiredWhileLoading) {
    // The expiry second is already too late: at kExpires - 1 the answer is read, at kExpires it is
    // refused, although the answer and the packet are the same.
    EXPECT_EQ(readMessage(goodAnswer(), system_clock::time_point(seconds(kExpires - 1))), "ok");
    EXPECT_EQ(readMessage(goodAnswer(), system_clock::time_point(seconds(kExpires))),
              "Zelvio sign-in request has expired");
}

TEST_F(ScanLoginContextTest, UsesTheWebsitesChoicesOnlyWhenTheyAreUsable) {
    const std::vector<std::string> website = websiteChoices();
    const std::string code = payload_.matchCode();
    // Two digits like a real code, so a case that uses it fails for the count or the missing true
    // code and not for its form. The check on "98" keeps it from being the true code by chance.
    const std::string other = code == "98" ? "97" : "98";  // not among websiteChoices()
    struct Case {
        const char* what;
        Json choices;
        std::vector<std::string> expected;
    };
    // Entries that are not strings are dropped before the list is judged, and the rest keep their
    // order. Four codes plus the number 12 leave four usable codes, while 12, 34, 56, 78 as
    // numbers leave none. What remains must be exactly four different two-digit codes including
    // the true one; otherwise the derived list is used.
    const std::vector<Case> cases = {
        {"four valid codes", Json(website), website},
        {"three codes", Json({website[0], website[1], website[2]}), derivedChoices()},
        {"a repeated code", Json({website[0], website[1], website[2], website[2]}), derivedChoices()},
        {"five codes", Json({website[0], website[1], website[2], website[3], other}), derivedChoices()},
        {"without the true code",
         Json({website[0] == code ? other : website[0], website[1] == code ? other : website[1],
               website[2] == code ? other : website[2], website[3] == code ? other : website[3]}),
         derivedChoices()},
        {"a one-digit code", Json({website[0], website[1], website[2], std::string("7")}), derivedChoices()},
        {"a three-digit code", Json({website[0], website[1], website[2], std::string("123")}), derivedChoices()},
        {"four codes and a number", Json({website[0], Json(12), website[1], website[2], website[3]}), website},
        {"four codes and a null", Json({website[0], website[1], Json(nullptr), website[2], website[3]}), website},
        {"numbers only", Json({12, 34, 56, 78}), derivedChoices()},
        {"not an array", Json(website[0]), derivedChoices()},
        {"null", Json(nullptr), derivedChoices()},
    };
    for (const Case& c : cases) {
        Json answer = goodAnswer();
        answer["matchChoices"] = c.choices;
        // Unusable choices raise no error, unlike the other members of the wrong type: read()
        // still returns a context, with the derived list in it.
        EXPECT_EQ(read(answer).matchChoices, c.expected) << c.what;
    }
    Json answer = goodAnswer();
    answer.erase("matchChoices");
    EXPECT_EQ(read(answer).matchChoices, derivedChoices()) << "absent";
}

// A recognized "error" string in a JSON object picks the message. Failing that, the status does:
// 404 and 410 mean expired, and the other statuses tried here give the general rejection.
TEST(SignInHttpError, NamesTheCauseFromTheCodeOrTheStatus) {
    const std::string denied =
        "This service did not accept this phone's sign-in key. Approve from the original Zelvio, or link that phone "
        "again so sign-in keys copy over.";
    const std::string expired = "This sign-in code expired. Open the app again for a new circle.";
    const std::string mismatch = "That code does not match the website. Scan a new circle.";
    const std::string unavailable = "The service cannot check codes right now. Try again in a minute.";
    const std::string rejected = "Sign-in was rejected. Scan a new circle and try again.";
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    // With 404, "match_code_mismatch" gives the mismatch text, but "something_else" falls back to
    // the status and gives the expired text. Codes are matched with their case, so
    // "APPROVAL_DENIED" is unknown. A body that is not JSON, not an object, or has a non-string
    // "error" counts as having no code and raises nothing.
    const std::vector<Case> cases = {
        {404, "", expired},
        {410, "", expired},
        {404, "not json", expired},
        {500, R"({"error":"match_code_mismatch"})", mismatch},
        {403, R"({"error":"approval_denied"})", denied},
        {400, R"({"error":"channel_not_found"})", expired},
        {503, R"({"error":"totp_encryption_unavailable"})", unavailable},
        // The code decides before the status.
        {404, R"({"error":"match_code_mismatch"})", mismatch},
        {410, R"({"error":"approval_denied","detail":"x"})", denied},
        {403, R"({"error":"something_else"})", rejected},
        {403, R"({"error":"APPROVAL_DENIED"})", rejected},
        {404, R"({"error":"something_else"})", expired},
        {400, "", rejected},
        {500, "<html>oops</html>", rejected},
        {401, R"({"error":5})", rejected},
        {401, R"({"error":null})", rejected},
        {401, R"({"code":"approval_denied"})", rejected},
        {401, R"(["approval_denied"])", rejected},
        {401, R"("approval_denied")", rejected},
        {404, R"(["approval_denied"])", expired},
        {409, R"({"error":{"code":"approval_denied"}})", rejected},
        {302, "", rejected},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(signInHttpError(c.status, c.body), c.message) << c.status << ' ' << c.body;
    }
}

}  // namespace
}  // namespace zelvio
