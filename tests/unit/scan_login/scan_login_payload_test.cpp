#include "scan_login/scan_login_payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "support/error_message.h"
#include "support/sample_packets.h"

namespace zelvio {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;
using testing::formatMessage;

constexpr std::uint32_t kIssued = 1'765'000'000;
const system_clock::time_point kNow = system_clock::time_point(seconds(kIssued + 5));

// A valid packet: relying party 3, channel 00..0f, browser key 20..3f, a 60-second lifetime from kIssued and
// trailing bytes 0xEE.
Bytes validPacket() {
    return testing::signInPacketFor(3, kIssued);
}

std::string signInLink(ByteView packet) {
    return "zelvio://signin?payload=" + toBase64Url(packet);
}

TEST(ScanLoginPayload, DecodeReadsTheFields) {
    const ScanLoginPayload payload = ScanLoginPayload::decode(validPacket(), kNow);
    EXPECT_EQ(payload.relyingPartyId(), 3);
    EXPECT_EQ(payload.channelIdHex(), "000102030405060708090a0b0c0d0e0f");
    const Bytes packet = validPacket();
    EXPECT_TRUE(std::equal(payload.browserPublicKey().begin(), payload.browserPublicKey().end(), packet.begin() + 24));
    EXPECT_EQ(payload.expiresAt(), kIssued + 60);
}

// One fault per row, plus rows with two faults where the order of the checks decides the message.
TEST(ScanLoginPayload, DecodeChecksInOrder) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        std::string message;
    };
    const std::string length = "Zelvio sign-in payload must be exactly 77 bytes";
    const std::string magic = "Invalid Zelvio sign-in payload magic";
    const std::string version = "Unsupported Zelvio sign-in version";
    const std::string header = "Malformed Zelvio sign-in header";
    const std::string lifetime = "Invalid Zelvio sign-in lifetime";
    const std::string early = "Zelvio sign-in request is not yet valid";
    const std::string expired = "Zelvio sign-in request has expired";
    const Case cases[] = {
        {"empty", [](Bytes& p) { p.clear(); }, length},
        {"76 bytes", [](Bytes& p) { p.pop_back(); }, length},
        {"78 bytes", [](Bytes& p) { p.push_back(0); }, length},
        {"short with a wrong magic", [](Bytes& p) { p.resize(10), p[0] = 'X'; }, length},
        {"magic ZLSJ", [](Bytes& p) { p[3] = 'J'; }, magic},
        {"device-link magic", [](Bytes& p) { p[2] = 'L', p[3] = 'K'; }, magic},
        {"lower-case magic", [](Bytes& p) { p[0] = 'z'; }, magic},
        {"version 0", [](Bytes& p) { p[4] = 0; }, version},
        {"version 2", [](Bytes& p) { p[4] = 2; }, version},
        {"version 2 and relying party 0", [](Bytes& p) { p[4] = 2, p[5] = 0; }, version},
        {"relying party 0", [](Bytes& p) { p[5] = 0; }, header},
        {"byte 6 set", [](Bytes& p) { p[6] = 1; }, header},
        {"byte 7 set", [](Bytes& p) { p[7] = 1; }, header},
        {"byte 7 set and a bad lifetime", [](Bytes& p) { p[7] = 1, writeBigEndian32(p, 60, kIssued); }, header},
        {"expires == issued", [](Bytes& p) { writeBigEndian32(p, 60, kIssued); }, lifetime},
        {"expires before issued", [](Bytes& p) { writeBigEndian32(p, 60, kIssued - 1); }, lifetime},
        {"61 seconds", [](Bytes& p) { writeBigEndian32(p, 60, kIssued + 61); }, lifetime},
        {"61 seconds, long expired", [](Bytes& p) { writeBigEndian32(p, 56, 1000), writeBigEndian32(p, 60, 1061); },
         lifetime},
        {"issued now + 11",
         [](Bytes& p) { writeBigEndian32(p, 56, kIssued + 16), writeBigEndian32(p, 60, kIssued + 76); }, early},
        {"now == expires",
         [](Bytes& p) { writeBigEndian32(p, 56, kIssued - 55), writeBigEndian32(p, 60, kIssued + 5); }, expired},
        {"long expired", [](Bytes& p) { writeBigEndian32(p, 56, 0), writeBigEndian32(p, 60, 60); }, expired},
    };
    for (const Case& c : cases) {
        Bytes packet = validPacket();
        c.change(packet);
        EXPECT_EQ(formatMessage([&] { ScanLoginPayload::decode(packet, kNow); }), c.message) << c.what;
    }
}

TEST(ScanLoginPayload, DecodeAcceptsTheLimits) {
    struct Case {
        const char* what;
        std::uint32_t issued;
        std::uint32_t expires;
        system_clock::duration now;  // since the epoch
    };
    const Case cases[] = {
        {"60-second lifetime", kIssued, kIssued + 60, seconds(kIssued)},
        {"1-second lifetime", kIssued, kIssued + 1, seconds(kIssued)},
        {"issued now + 10", kIssued + 10, kIssued + 70, seconds(kIssued)},
        {"now == expires - 1", kIssued, kIssued + 60, seconds(kIssued + 59)},
        // The fraction of a second is dropped, so the last second is still valid to its end.
        {"now == expires - 1 ms", kIssued, kIssued + 60,
         seconds(kIssued + 60) - std::chrono::duration_cast<system_clock::duration>(std::chrono::milliseconds(1))},
        {"the last u32 seconds", 0xFFFF'FFC3, 0xFFFF'FFFF, seconds(0xFFFF'FFC3)},
    };
    for (const Case& c : cases) {
        Bytes packet = validPacket();
        writeBigEndian32(packet, 56, c.issued);
        writeBigEndian32(packet, 60, c.expires);
        const std::string outcome = formatMessage([&] {
            EXPECT_EQ(ScanLoginPayload::decode(packet, system_clock::time_point(c.now)).expiresAt(), c.expires);
        });
        EXPECT_EQ(outcome, "no error") << c.what;
    }
}

TEST(ScanLoginPayload, TrailingBytesAreIgnored) {
    const ScanLoginPayload reference = ScanLoginPayload::decode(validPacket(), kNow);
    for (const std::uint8_t fill : {0x00, 0x5A, 0xFF}) {
        Bytes packet = validPacket();
        std::fill(packet.begin() + 64, packet.end(), fill);
        EXPECT_EQ(ScanLoginPayload::decode(packet, kNow), reference) << int(fill);
    }
}

// Expected codes from Python's hmac module, over the browser key 20..3f; the channel ids of the second and
// third rows were searched for a MAC whose first byte is 7 and 250.
TEST(ScanLoginPayload, MatchCodeIsTheMacsFirstByteModulo100) {
    const std::pair<const char*, const char*> cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "33"},
        {"c0c0c0c0c0c0c0c0c0c0c0c00000015a", "07"},
        {"c0c0c0c0c0c0c0c0c0c0c0c000000189", "50"},
    };
    for (const auto& [channel, code] : cases) {
        Bytes packet = validPacket();
        const Bytes channelId = fromHex(channel);
        std::copy(channelId.begin(), channelId.end(), packet.begin() + 8);
        EXPECT_EQ(ScanLoginPayload::decode(packet, kNow).matchCode(), code) << channel;
    }
}

// Expected lists from Python's hmac module.
TEST(ScanLoginPayload, ChoicesMatchAnIndependentComputation) {
    struct Case {
        const char* code;
        const char* keyHex;
        std::vector<std::string> choices;
    };
    const Case cases[] = {
        {"42", "000102030405060708090a0b0c0d0e0f", {"36", "42", "03", "56"}},
        // The first candidate is the true code and is skipped.
        {"36", "000102030405060708090a0b0c0d0e0f", {"56", "36", "24", "03"}},
        // The first and third candidates are equal: a fourth message is needed.
        {"77", "00000000000000000000000000000024", {"77", "36", "46", "19"}},
        {"07", "07070707070707070707070707070707", {"47", "66", "50", "07"}},
        {"00", "ffeeddccbbaa99887766554433221100", {"00", "50", "51", "03"}},
        {"99", "", {"78", "61", "99", "02"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScanLoginPayload::buildMatchCodeChoices(c.code, fromHex(c.keyHex)), c.choices) << c.code;
    }
}

TEST(ScanLoginPayload, ChoicesHoldFourDistinctCodesWithTheTrueOneOnce) {
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        Bytes key(16);
        for (std::uint8_t& b : key) b = static_cast<std::uint8_t>(byte(random));
        const std::string code = {static_cast<char>('0' + round % 10), static_cast<char>('0' + byte(random) % 10)};
        const std::vector<std::string> choices = ScanLoginPayload::buildMatchCodeChoices(code, key);
        ASSERT_EQ(choices.size(), 4u) << toHex(key);
        EXPECT_EQ(std::set<std::string>(choices.begin(), choices.end()).size(), 4u) << toHex(key);
        EXPECT_EQ(std::count(choices.begin(), choices.end(), code), 1) << toHex(key);
        for (const std::string& choice : choices) {
            EXPECT_TRUE(choice.size() == 2 && std::isdigit(static_cast<unsigned char>(choice[0])) &&
                        std::isdigit(static_cast<unsigned char>(choice[1])))
                << choice;
        }
    }
}

TEST(ScanLoginPayload, ChoicesRefuseCodesOtherThanTwoDigits) {
    const Bytes key(16, 1);
    for (const char* code : {"5", "123", "ab", "", "4a", " 5", "5\n", "-1", "\xd9\xa3"}) {
        EXPECT_EQ(formatMessage([&] { ScanLoginPayload::buildMatchCodeChoices(code, key); }),
                  "Invalid match-code choices")
            << code;
    }
}

TEST(ScanLoginPayload, SignInLinkForm) {
    const std::string payload = toBase64Url(validPacket());
    const std::pair<std::string, bool> cases[] = {
        {"zelvio://signin?payload=" + payload, true},
        {"zelvio://signin/?payload=" + payload, true},
        {"ZELVIO://SignIn?payload=" + payload, true},
        {"zelvio://signin?payload", true},  // the value is decodeDeepLink's concern
        {"zelvio://signin?payload=" + payload + "&x=1", false},
        {"zelvio://signin?payload=" + payload + "&payload=" + payload, false},
        {"zelvio://signin/x?payload=" + payload, false},
        {"zelvio://signin?payload=" + payload + "#", false},
        {"zelvio://signin?payload=" + payload + "#top", false},
        {"zelvio://signin", false},
        {"zelvio://signin?", false},
        {"zelvio://signin?Payload=" + payload, false},
        {"zelvio://enroll?payload=" + payload, false},
        {"zelvio:signin?payload=" + payload, false},
        {"https://signin?payload=" + payload, false},
        {"signin?payload=" + payload, false},
        {"", false},
    };
    for (const auto& [uri, expected] : cases) EXPECT_EQ(ScanLoginPayload::isSignInDeepLink(uri), expected) << uri;
}

TEST(ScanLoginPayload, DecodeDeepLink) {
    const Bytes packet = validPacket();
    const std::string payload = toBase64Url(packet);
    ASSERT_EQ(payload.size(), 103u);
    const ScanLoginPayload expected = ScanLoginPayload::decode(packet, kNow);
    const std::string invalid = "Invalid Zelvio sign-in link";
    const std::pair<std::string, std::string> cases[] = {
        {"zelvio://signin?payload=" + payload, "ok"},
        {"zelvio://signin/?payload=" + payload, "ok"},
        {"zelvio://signin?payload=" + payload + "=", invalid},
        {"zelvio://signin?payload=" + payload + "&x=1", invalid},
        {"zelvio://signin/x?payload=" + payload, invalid},
        {"zelvio://signin?payload=", invalid},
        {"zelvio://signin?payload", invalid},
        {"zelvio://signin?payload=" + payload.substr(0, 50) + "%20" + payload.substr(50), invalid},
        {"zelvio://signin?payload=" + payload.substr(0, 50) + "+" + payload.substr(51), invalid},
        {"zelvio://signin?payload=" + payload.substr(0, 50) + "/" + payload.substr(51), invalid},
        {"zelvio://signin?payload=" + payload.substr(0, 101), invalid},  // 4k + 1 characters
        {"zelvio://signin?payload=" + toBase64Url(ByteView(packet).first(76)),
         "Zelvio sign-in payload must be exactly 77 bytes"},
        {"zelvio://signin?payload=" + toBase64Url(Bytes(77, 0)), "Invalid Zelvio sign-in payload magic"},
    };
    for (const auto& [uri, message] : cases) {
        EXPECT_EQ(formatMessage([&, &uri = uri] { EXPECT_EQ(ScanLoginPayload::decodeDeepLink(uri, kNow), expected); }),
                  message == "ok" ? "no error" : message)
            << uri;
    }
    EXPECT_EQ(formatMessage([&] { ScanLoginPayload::decodeDeepLink(signInLink(packet), kNow + seconds(55)); }),
              "Zelvio sign-in request has expired");
}

}  // namespace
}  // namespace zelvio
