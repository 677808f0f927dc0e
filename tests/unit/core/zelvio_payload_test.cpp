/*
 * Checks that a 77-byte Zelvio packet, its base64url text and the two forms of import link give
 * the expected AuthAccount or fail with one exact FormatError message. packet() lays out a valid
 * packet from named fields; the tests change a field or a raw byte and decode the result against a
 * fixed clock, so no outcome depends on when they run. decodeError() and linkError() turn the
 * outcome into a string, which lets tables list accepted and refused inputs side by side. Later
 * tests wrap the same packet in text and then in links.
 */
#include "core/zelvio_payload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "base/errors.h"

namespace zelvio {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using TimePoint = std::chrono::system_clock::time_point;

constexpr std::uint32_t kNow = 1'750'000'000;
const TimePoint kNowTime{seconds(kNow)};
// The RFC 6238 seed "12345678901234567890" and its Base32 form.
constexpr std::string_view kSeed = "12345678901234567890";
// 20 bytes are 160 bits, which Base32 writes as 32 characters with no '=' padding.
constexpr std::string_view kSeedBase32 = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
// Computed apart from this code (FNV-1a over the bytes, masked to 63 bits after every step).
constexpr std::string_view kSeedId = "72cb462b578c4f0f";

// The defaults describe a packet that decodes at kNowTime, so a test names just the fields it
// changes. Designated initialisers must follow the declaration order, so moving a member breaks
// callers that name several.
struct PacketFields {
    std::uint8_t algorithm = 1;
    std::uint8_t digits = 6;
    std::uint8_t period = 30;
    std::uint32_t issuedAt = kNow - 86'400;
    std::uint32_t expiresAt = kNow + 86'400;
    std::string issuer = "Zelvio Bank";
    std::string label = "alice@example.com";
    std::string secret = std::string(kSeed);
};

// Most significant byte first: 0x01020304 is appended as 01 02 03 04.
void putBigEndian32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Lengths come from the texts; the rest of the 77 bytes is zero filler.
Bytes packet(const PacketFields& fields = {}) {
    // The header takes 19 bytes: magic at 0, version at 4, algorithm, digits and period at 5 to 7,
    // issue time at 8, expiry at 12 and the three text lengths at 16 to 18. Tests that patch raw
    // bytes rely on these offsets.
    Bytes out = {'Z', 'E', 'L', 'V', 1, fields.algorithm, fields.digits, fields.period};
    putBigEndian32(out, fields.issuedAt);
    putBigEndian32(out, fields.expiresAt);
    out.push_back(static_cast<std::uint8_t>(fields.secret.size()));
    out.push_back(static_cast<std::uint8_t>(fields.issuer.size()));
    out.push_back(static_cast<std::uint8_t>(fields.label.size()));
    // The texts follow without separators, in the order of their length bytes. With a 20-byte
    // secret the issuer starts at 39, the label at 39 plus the issuer length, and 77 - 39 = 38
    // bytes remain for both.
    for (const std::string* text : {&fields.secret, &fields.issuer, &fields.label})
        out.insert(out.end(), text->begin(), text->end());
    // resize() also cuts: issuer and label over 38 bytes together would lose their tail while the
    // length bytes keep the full size.
    out.resize(ZelvioPayload::kPacketSize, 0);
    return out;
}

void setExpiry(Bytes& bytes, std::uint32_t expiresAt) {
    // Shifts of 24, 16, 8 and 0 give the same byte order as putBigEndian32, so bytes must already
    // reach past index 15.
    for (std::size_t i = 0; i < 4; ++i) bytes[12 + i] = static_cast<std::uint8_t>(expiresAt >> (24 - 8 * i));
}

// "" when the packet decodes, else the FormatError message.
std::string decodeError(const Bytes& bytes, TimePoint now = kNowTime) {
    // Just FormatError becomes text. Another exception type leaves the helper and fails the test,
    // so the tables also fix the error's type.
    try {
        ZelvioPayload::decode(bytes, now);
        return "";
    } catch (const FormatError& error) {
        return error.message();
    }
}

std::string linkError(const std::string& link) {
    try {
        ZelvioPayload::decodeDeepLink(link, kNowTime);
        return "";
    } catch (const FormatError& error) {
        return error.message();
    }
}

// Algorithm, digits and period differ from the packet defaults, which shows that they are read
// from the packet. The raw secret comes back as Base32 text.
TEST(ZelvioPayload, BuildsTheAccountFromTheFields) {
    const AuthAccount account = ZelvioPayload::decode(packet({.algorithm = 2, .digits = 8, .period = 60}), kNowTime);
    EXPECT_EQ(account, (AuthAccount{.id = std::string(kSeedId),
                                    .issuer = "Zelvio Bank",
                                    .label = "alice@example.com",
                                    .secret = std::string(kSeedBase32),
                                    .algorithm = TotpAlgorithm::sha256,
                                    .digits = 8,
                                    .period = 60}));

    const struct {
        std::uint8_t code;
        TotpAlgorithm algorithm;
    } algorithms[] = {{1, TotpAlgorithm::sha1}, {2, TotpAlgorithm::sha256}, {3, TotpAlgorithm::sha512}};
    for (const auto& c : algorithms) {
        EXPECT_EQ(ZelvioPayload::decode(packet({.algorithm = c.code}), kNowTime).algorithm, c.algorithm);
    }
}

// Each row's fault is applied together with those of every later row, so a row's message must win over all
// of them: the checks run in exactly this order.
TEST(ZelvioPayload, ChecksRunInOrderWithTheirMessages) {
    // The edits assume the default packet, with an 11-byte issuer and a 17-byte label. The label
    // length becomes 38 - 11 + 1 = 28, one more than fits; the UTF-8 fault hits byte 39 + 11 = 50,
    // the first of the label; filler starts at 67, so byte 76 belongs to it.
    const struct {
        const char* message;
        std::function<void(Bytes&)> fault;
    } checks[] = {
        {"Zelvio payload must be exactly 77 bytes", [](Bytes& p) { p.pop_back(); }},
        {"Invalid Zelvio payload magic", [](Bytes& p) { p[3] = 'X'; }},
        {"Unsupported Zelvio payload version", [](Bytes& p) { p[4] = 2; }},
        {"Invalid Zelvio TOTP algorithm", [](Bytes& p) { p[5] = 4; }},
        {"Zelvio digits must be 6 or 8", [](Bytes& p) { p[6] = 7; }},
        {"Invalid Zelvio TOTP period", [](Bytes& p) { p[7] = 14; }},
        {"Zelvio expiry precedes issue time", [](Bytes& p) { setExpiry(p, 1); }},
        {"Zelvio payload has expired", [](Bytes& p) { setExpiry(p, kNow); }},
        {"Zelvio v1 secret must be exactly 20 bytes", [](Bytes& p) { p[16] = 32; }},
        {"Invalid Zelvio issuer or label length", [](Bytes& p) { p[18] = 38 - p[17] + 1; }},
        {"Zelvio payload padding must be zero", [](Bytes& p) { p[76] = 1; }},
        {"Invalid UTF-8 in Zelvio payload", [](Bytes& p) { p[39 + p[17]] = 0xFF; }},
    };
    const std::size_t count = std::size(checks);
    // Round 0 applies all the faults and each later round drops the earliest one left. The last
    // round, first == count, applies none and shows that the base packet is valid.
    for (std::size_t first = 0; first <= count; ++first) {
        // Both expiry faults write the same four bytes. Applied in reverse, expiry 1 replaces
        // kNow, and as 1 lies before the issue time and also in the past, its message has to win
        // over the expired one.
        Bytes bytes = packet();
        // Later faults first, so that the shorter length comes last and the byte edits all fall inside.
        for (std::size_t i = count; i > first; --i) checks[i - 1].fault(bytes);
        SCOPED_TRACE(first);
        EXPECT_EQ(decodeError(bytes), first < count ? checks[first].message : "");
    }
}

// Period limits are tried from both sides: 15 and 120 pass, 14 and 121 fail. An issuer of 30 and a
// label of 8 bytes fill the 38 bytes exactly and leave no filler, which is valid.
TEST(ZelvioPayload, FieldRanges) {
    const struct {
        PacketFields fields;
        const char* error;  // "" = accepted
    } cases[] = {
        {{.period = 15}, ""},
        {{.period = 120}, ""},
        {{.period = 14}, "Invalid Zelvio TOTP period"},
        {{.period = 121}, "Invalid Zelvio TOTP period"},
        {{.period = 0}, "Invalid Zelvio TOTP period"},
        {{.digits = 8}, ""},
        {{.digits = 0}, "Zelvio digits must be 6 or 8"},
        {{.algorithm = 0}, "Invalid Zelvio TOTP algorithm"},
        {{.secret = std::string(19, 's')}, "Zelvio v1 secret must be exactly 20 bytes"},
        {{.issuer = std::string(30, 'i'), .label = std::string(8, 'l')}, ""},
        {{.issuer = "", .label = "alice"}, "Invalid Zelvio issuer or label length"},
        {{.issuer = "Bank", .label = ""}, "Invalid Zelvio issuer or label length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.issuer + "/" + c.fields.label + " period " + std::to_string(c.fields.period));
        EXPECT_EQ(decodeError(packet(c.fields)), c.error);
    }
}

TEST(ZelvioPayload, LengthsOverTheTextRoomAreRefusedBeforeTheFiller) {
    // 30 + 9 would reach past the packet; the last byte is label text, non-zero where filler would be.
    Bytes bytes = packet({.issuer = std::string(30, 'i'), .label = std::string(8, 'l')});
    bytes[18] = 9;
    EXPECT_EQ(decodeError(bytes), "Invalid Zelvio issuer or label length");
    // Both length bytes at their maximum claim 510 bytes against a room of 38.
    bytes[17] = 255;
    bytes[18] = 255;
    EXPECT_EQ(decodeError(bytes), "Invalid Zelvio issuer or label length");
}

// A packet is valid while the clock's whole second is below expiresAt, so equality counts as
// expired. Against the issue time equality is allowed, and that check comes first: an expiry of 1
// is reported as preceding the issue, not as expired.
TEST(ZelvioPayload, ExpiryAgainstIssueAndCurrentTime) {
    const struct {
        std::uint32_t issuedAt;
        std::uint32_t expiresAt;
        // Finer than a second: 1 ms before kNow falls in second kNow - 1, so an expiry of kNow
        // still passes. It can also lie beyond what the 32-bit fields hold, as in the row that
        // adds 10 to 0xFFFFFFFF.
        TimePoint now;
        const char* error;
    } cases[] = {
        {kNow - 10, kNow, kNowTime, "Zelvio payload has expired"},
        {kNow - 10, kNow + 1, kNowTime, ""},
        // Whole seconds: the fraction of the current second is dropped.
        {kNow - 10, kNow + 1, kNowTime + milliseconds(999), ""},
        {kNow - 10, kNow, kNowTime - milliseconds(1), ""},
        {kNow - 10, kNow, kNowTime + seconds(5000), "Zelvio payload has expired"},
        // 0 never expires, whatever the issue time.
        {0xFFFFFFFF, 0, kNowTime, ""},
        {0, 0, TimePoint(seconds(0xFFFFFFFFLL + 10)), ""},
        // An issue time in the future is accepted.
        {kNow + 3600, kNow + 7200, kNowTime, ""},
        {kNow + 3600, kNow + 3600, kNowTime, ""},
        {kNow + 3600, kNow + 3599, kNowTime, "Zelvio expiry precedes issue time"},
        {kNow + 3600, 1, kNowTime, "Zelvio expiry precedes issue time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.issuedAt) + " -> " + std::to_string(c.expiresAt));
        EXPECT_EQ(decodeError(packet({.issuedAt = c.issuedAt, .expiresAt = c.expiresAt}), c.now), c.error);
    }
}

// Length bytes count bytes, not characters: the first issuer has 8 characters in 11 bytes. Its
// label is written as two literals because the hex escape would otherwise take the next b as one
// more digit.
TEST(ZelvioPayload, TextsMustBeStrictUtf8EachOnItsOwn) {
    const struct {
        std::string issuer;
        std::string label;
        const char* error;
    } cases[] = {
        {"Z\xC3\xA9lvio \xE2\x9C\x93",
         "b\xC3\xB6"
         "b",
         ""},
        {"\xF0\x9F\x90\xA2", "x", ""},
        {"Bank\xFF", "alice", "Invalid UTF-8 in Zelvio payload"},
        {"Bank", "\xC0\x80", "Invalid UTF-8 in Zelvio payload"},           // overlong NUL
        {"\xED\xA0\x80", "alice", "Invalid UTF-8 in Zelvio payload"},      // surrogate
        {"\xF4\x90\x80\x80", "alice", "Invalid UTF-8 in Zelvio payload"},  // above U+10FFFF
        {"\x80", "alice", "Invalid UTF-8 in Zelvio payload"},
        // "€" split over the two fields: valid as one string, not as two.
        {"Bank\xE2\x82", "\xAC", "Invalid UTF-8 in Zelvio payload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.issuer) + " / " + testing::PrintToString(c.label));
        EXPECT_EQ(decodeError(packet({.issuer = c.issuer, .label = c.label})), c.error);
    }
    const AuthAccount account =
        ZelvioPayload::decode(packet({.issuer = "Z\xC3\xA9lvio \xE2\x9C\x93", .label = "bob"}), kNowTime);
    EXPECT_EQ(account.issuer, "Z\xC3\xA9lvio \xE2\x9C\x93");
    // Pins the hash for text outside ASCII. A change in how bytes above 0x7F enter it, such as
    // sign extension, would show here and not in the ASCII cases.
    EXPECT_EQ(account.id, "171387ec072bca81");
}

// stableId takes the secret as Base32, the form kept in AuthAccount, so the id can be computed
// from an account without its packet.
TEST(ZelvioPayload, StableId) {
    EXPECT_EQ(ZelvioPayload::stableId("Zelvio Bank", "alice@example.com", kSeedBase32), kSeedId);
    // Left-padded with zeros to 16 digits.
    EXPECT_EQ(ZelvioPayload::stableId("Zelvio Bank", "user50", kSeedBase32), "00f907b036db9ce2");
    // The separators keep the field borders.
    EXPECT_NE(ZelvioPayload::stableId("ab", "c", kSeedBase32), ZelvioPayload::stableId("a", "bc", kSeedBase32));

    // Algorithm, digits and period stay out of the id, so an account issued again with other
    // settings keeps it. A change in the secret or the label gives another id.
    const std::string id = ZelvioPayload::decode(packet(), kNowTime).id;
    EXPECT_EQ(ZelvioPayload::decode(packet({.algorithm = 3, .digits = 8, .period = 90}), kNowTime).id, id);
    EXPECT_NE(ZelvioPayload::decode(packet({.secret = "12345678901234567891"}), kNowTime).id, id);
    EXPECT_NE(ZelvioPayload::decode(packet({.label = "alice@example.org"}), kNowTime).id, id);
}

TEST(ZelvioPayload, Base64UrlText) {
    // Bytes that encode to "-" and "_", so the URL alphabet is exercised.
    const Bytes bytes = packet({.secret = std::string("\x01\x02\xFB\xEF\xBE\xFF\xFF\xFF", 8) + "123456789012"});
    const std::string text = toBase64Url(bytes);
    // 77 bytes are 25 groups of three and two bytes over: 25 * 4 + 3 = 103 characters without
    // padding. The find() checks are ASSERTs because the edits below use the positions as indexes.
    ASSERT_EQ(text.size(), 103u);
    ASSERT_NE(text.find('-'), std::string::npos);
    ASSERT_NE(text.find('_'), std::string::npos);
    EXPECT_EQ(ZelvioPayload::decodeBase64Url(text, kNowTime), ZelvioPayload::decode(bytes, kNowTime));

    // The swaps put in the standard Base64 characters for 62 and 63 and keep the length, so the
    // alphabet alone can be the reason for refusal.
    std::string plus = text;
    plus[plus.find('-')] = '+';
    std::string slash = text;
    slash[slash.find('_')] = '/';
    std::string spaced = text;
    spaced.insert(50, " ");
    std::string unusedBits = text;  // the last character's two spare bits set
    // The packet ends in zero filler, so the last character is A. B differs in a spare bit alone
    // and would give the same 77 bytes if spare bits were ignored; refusing it keeps a packet to
    // one spelling.
    unusedBits.back() = unusedBits.back() == 'A' ? 'B' : 'A';
    const std::string expired = toBase64Url(packet({.expiresAt = kNow}));
    // Malformed text fails with its own message before the packet is looked at. Well-formed text
    // of the wrong length reaches the packet checks: 102 characters decode to 76 bytes and 104 to
    // 78.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "Invalid Zelvio base64url payload"},
        {text + "=", "Invalid Zelvio base64url payload"},
        {plus, "Invalid Zelvio base64url payload"},
        {slash, "Invalid Zelvio base64url payload"},
        {spaced, "Invalid Zelvio base64url payload"},
        {text + "\n", "Invalid Zelvio base64url payload"},
        {text + "\xC3\xA9", "Invalid Zelvio base64url payload"},
        {text.substr(0, 101), "Invalid Zelvio base64url payload"},  // a lone sextet at the end
        {unusedBits, "Invalid Zelvio base64url payload"},
        {text.substr(0, 102), "Zelvio payload must be exactly 77 bytes"},
        {text + "A", "Zelvio payload must be exactly 77 bytes"},
        {expired, "Zelvio payload has expired"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ZelvioPayload::decodeBase64Url(c.text, kNowTime);
            // Without this an accepted bad text would pass unnoticed, since the comparison sits in
            // the catch block.
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), c.error);
        }
    }
}

// The add form is host totp, path /add and a sole payload parameter; the import form is host
// import with the text as its one path segment. Scheme and host ignore case, but path and
// parameter name do not: ADD and Payload are refused.
TEST(ZelvioPayload, ImportLinks) {
    const std::string p = toBase64Url(packet());
    ASSERT_EQ(p.front(), 'W');  // "ZELV" encodes to "WkVMVg"
    const std::string encodedFirst = "%57" + p.substr(1);
    // Used when the link has the wrong shape, while badText means the shape is right and the
    // payload is not. An empty payload value gets badText, a missing payload parameter gets this
    // one.
    const std::string invalid = "Invalid Zelvio import link";
    const std::string badText = "Invalid Zelvio base64url payload";
    // The %2B row replaces one character, so the length stays 103 and the decoded '+' is what
    // fails. The %00 row shows that a decoded NUL reaches the check instead of ending the text. A
    // bare trailing '?' or '#' on an import link counts as a query or fragment and is refused.
    const struct {
        std::string link;
        std::string error;
    } cases[] = {
        {"zelvio://totp/add?payload=" + p, ""},
        {"zelvio://import/" + p, ""},
        {"ZELVIO://TOTP/add?payload=" + p, ""},
        {"Zelvio://Import/" + p, ""},
        // Path and query are percent-decoded before the rules and the base64url check see them.
        {"zelvio://import/" + encodedFirst, ""},
        {"zelvio://totp/add?payload=" + encodedFirst, ""},
        {"zelvio://totp/ad%64?payload=" + p, ""},
        {"zelvio://import/" + p.substr(0, 60) + "%2B" + p.substr(61), badText},
        {"zelvio://totp/add?payload=" + p + "+", badText},
        {"zelvio://totp/add?payload=" + p + "%00", badText},
        {"zelvio://totp/add?payload=", badText},
        {"zelvio://totp/add?payload", badText},
        {"zelvio://import/%41", badText},
        // Add form.
        {"zelvio://totp/add?payload=" + p + "&x=1", invalid},
        {"zelvio://totp/add?x=1&payload=" + p, invalid},
        {"zelvio://totp/add?payload=" + p + "&payload=" + p, invalid},
        {"zelvio://totp/add?Payload=" + p, invalid},
        {"zelvio://totp/add/extra?payload=" + p, invalid},
        {"zelvio://totp/add/?payload=" + p, invalid},
        {"zelvio://totp/ADD?payload=" + p, invalid},
        {"zelvio://totp/?payload=" + p, invalid},
        {"zelvio://totp?payload=" + p, invalid},
        {"zelvio://totp/add", invalid},
        {"zelvio://totp/add?", invalid},
        {"zelvio://totp/" + p, invalid},
        {"zelvio://totp/add?payload=" + p + "#", invalid},
        // Import form.
        {"zelvio://import/" + p + "?", invalid},
        {"zelvio://import/" + p + "?payload=" + p, invalid},
        {"zelvio://import/" + p + "/extra", invalid},
        {"zelvio://import/" + p + "/", invalid},
        {"zelvio://import/" + p + "#", invalid},
        {"zelvio://import/" + p + "#x", invalid},
        {"zelvio://import/", invalid},
        {"zelvio://import", invalid},
        {"zelvio://import/add?payload=" + p, invalid},
        // Scheme, host and the link text itself.
        {"https://import/" + p, invalid},
        {"zelvi0://import/" + p, invalid},
        {"zelvio://other/" + p, invalid},
        {"zelvio:import/" + p, invalid},
        {"zelvio:///" + p, invalid},
        {"//import/" + p, invalid},
        {"zelvio://import/" + p + " ", invalid},
        {"zelvio://import/%zz", invalid},
        {"", invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(linkError(c.link), c.error);
    }
    // An empty error string says just that a link was accepted, so the account is compared here.
    EXPECT_EQ(ZelvioPayload::decodeDeepLink("zelvio://import/" + p, kNowTime),
              ZelvioPayload::decode(packet(), kNowTime));
    // Packet errors come through the text and link layers with their message unchanged.
    EXPECT_EQ(linkError("zelvio://import/" + toBase64Url(packet({.expiresAt = kNow}))), "Zelvio payload has expired");
}

}  // namespace
}  // namespace zelvio
