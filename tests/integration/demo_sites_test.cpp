// The dev server's demo websites as a browser and a phone meet them over real TLS: the packet, link and circle a
// sign-in page gets, read back with the app's own readers; the channel API answering approvals that a phone built
// here signs with its own challenge; and enrollment links the app's import reader accepts.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <latch>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/bytes.h"
#include "build_config.h"
#include "core/totp.h"
#include "core/zelvio_payload.h"
#include "crypto/ed25519.h"
#include "crypto/random.h"
#include "devserver_suite.h"
#include "scan_login/scan_login_payload.h"
#include "scan_login/trusted_relying_party.h"
#include "visual_code/decoder.h"

namespace {

using Json = nlohmann::json;
using zelvio::AuthAccount;
using zelvio::Bytes;
using zelvio::ScanLoginPayload;
using zelvio::testing::DevServer;
using Clock = std::chrono::system_clock;
using Seed = std::array<std::uint8_t, zelvio::kEd25519SeedSize>;

// The names below are built from this string at start-up, in the order they are written, so it has
// to stay first.
const std::string kDomain = zelvio::build::kServiceDomain;
const std::string kPostrix = "postrix." + kDomain;
const std::string kShop = "shop." + kDomain;
const std::string kPostrixOrigin = "https://" + kPostrix;

// Builds the paths a phone uses. The id is inserted unchecked, which lets tests ask for malformed
// or foreign channels.
std::string channelPath(const std::string& idHex, const std::string& action) {
    return "/api/auth/scan/channel/" + idHex + "/" + action;
}

// Stands for one phone's sign-in key. The public key is derived from the seed wherever it is
// needed, so passing the same seed again means the same phone.
Seed newSeed() {
    Seed seed{};
    zelvio::fillRandom(seed);
    return seed;
}

// The challenge as the phone signs it, written here from the packet independently of the server's code.
Bytes challenge(const ScanLoginPayload& payload, const std::string& origin, const std::string& label,
                const std::string& totp, std::uint64_t counter) {
    // The order and width of the fields are part of the protocol: the signature covers these exact
    // bytes, so a field moved or resized here makes the server refuse otherwise good approvals.
    Bytes out;
    const std::string context = "ZELVIO-SCAN-LOGIN-V1";
    out.insert(out.end(), context.begin(), context.end());
    // A zero byte closes the context text and separates it from the binary fields that follow.
    out.push_back(0);
    out.push_back(payload.relyingPartyId());
    out.insert(out.end(), payload.channelId().begin(), payload.channelId().end());
    out.insert(out.end(), payload.browserPublicKey().begin(), payload.browserPublicKey().end());
    // Writes the lowest `bytes` bytes of the value, highest first. For example, put(300, 2)
    // appends 1 (300 >> 8) and then 44 (the rest); anything above the given width is dropped.
    const auto put = [&out](std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(static_cast<std::uint64_t>(payload.expiresAt()), 4);
    // Both lengths come before the two strings, so a character cannot move from the origin to the
    // label without changing the signed bytes.
    put(origin.size(), 2);
    put(label.size(), 2);
    put(counter, 8);
    out.insert(out.end(), origin.begin(), origin.end());
    out.insert(out.end(), label.begin(), label.end());
    // A single length byte is enough for codes of up to 255 characters.
    out.push_back(static_cast<std::uint8_t>(totp.size()));
    out.insert(out.end(), totp.begin(), totp.end());
    return out;
}

// What a phone sends to approve: the code of `account` at `at`, signed by `seed` over the challenge for `origin`.
Json approval(const ScanLoginPayload& payload, const std::string& origin, const AuthAccount& account, const Seed& seed,
              const std::string& matchCode, Clock::time_point at = Clock::now()) {
    const std::string totp = zelvio::Totp::generate(account, at);
    // The counter comes from the same moment as the code, so the two agree even when a test shifts
    // the time. At 95 seconds after the epoch it is 95 / 30 = 3, and 30 seconds earlier it is 65 /
    // 30 = 2. The fixed 30 requires accounts with a 30-second period.
    const std::int64_t counter = std::chrono::floor<std::chrono::seconds>(at.time_since_epoch()).count() / 30;
    // The signature covers the packet's fields, origin, label, code and counter. The protocol name
    // and match code are not part of the challenge, so a test can alter them in the body without
    // having to sign again.
    const auto signature =
        zelvio::ed25519Sign(seed, challenge(payload, origin, account.label, totp, static_cast<std::uint64_t>(counter)));
    Json body;
    body["protocol"] = "ZLSI/1";
    body["accountLabel"] = account.label;
    body["totp"] = totp;
    body["totpCounter"] = counter;
    body["matchCode"] = matchCode;
    body["credentialPublicKey"] = zelvio::toBase64Url(zelvio::ed25519PublicKey(seed));
    body["signature"] = zelvio::toBase64Url(signature);
    return body;
}

// The body of an answer with `status`, as JSON; throws (failing the test) otherwise.
Json jsonAnswer(const httplib::Result& result, int status) {
    // Without a response there is no status to read, so this check must come first. The helper
    // throws rather than asserting because gtest's ASSERT macros work only in functions that
    // return void.
    if (!result) throw std::runtime_error("no answer: " + httplib::to_string(result.error()));
    if (result->status != status) {
        throw std::runtime_error("status " + std::to_string(result->status) + " instead of " + std::to_string(status) +
                                 ": " + result->body);
    }
    // The match is exact: a charset added to the content type would fail here.
    if (result->get_header_value("Content-Type") != "application/json") throw std::runtime_error("not JSON");
    return Json::parse(result->body);
}

// A channel as the browser opened it, and the packet in it as the phone reads it.
struct OpenedChannel {
    // The raw answer is kept beside the decoded packet because the link, the circle's path and the
    // poll secret exist only here.
    Json answer;
    ScanLoginPayload payload;
    // Taken from the answer's text, not from the packet, so the two can be compared. A missing
    // field throws and fails the test.
    std::string id() const { return answer.at("channelId"); }
    std::string pollSecret() const { return answer.at("pollSecret"); }
};

// This is the tab's path, asked with the poll secret as bearer token, while channelPath serves the
// phone.
std::string statusPath(const std::string& idHex) {
    return "/api/demo/channel/" + idHex + "/status";
}

httplib::Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

// Sleeps past the last seconds of a 30-second step, so codes made for "one step back" stay one step back while
// the request travels.
void awayFromStepEdge() {
    // At 28 seconds into a step this sleeps 2 seconds and lands in the next one; at 26 it returns
    // at once, with more than 3 seconds left. The pause is counted from the floored second, so it
    // never ends short of the edge.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
    if (seconds % 30 >= 27) std::this_thread::sleep_for(std::chrono::seconds(30 - seconds % 30));
}

// The helpers are static and use the suite's static server, so accounts and channels outlive a
// single test. Tests therefore enroll their own accounts and open their own channels instead of
// expecting an empty server.
class DemoSitesTest : public zelvio::testing::DevServerSuite {
protected:
    // The host decides which demo site answers, as they are all reached through the one server.
    // The raw result is returned so that callers can check refusals as well.
    static httplib::Result get(const std::string& host, const std::string& path, const httplib::Headers& headers = {}) {
        return server_->client(host)->Get(path, headers);
    }
    static httplib::Result post(const std::string& host, const std::string& path, const Json& body,
                                const httplib::Headers& headers = {}) {
        return server_->client(host)->Post(path, headers, body.dump(), "application/json");
    }

    // Opens a channel as the browser does; `query` can select one of the server's demo cases. It
    // throws on any status but 200 and on a packet that does not decode at the current time, so it
    // cannot be used for an expired channel.
    static OpenedChannel openChannel(const std::string& host, const std::string& query = "",
                                     const std::string& userAgent = "DemoSitesTest/1.0") {
        const Json answer =
            jsonAnswer(post(host, "/api/demo/channel" + query, Json::object(), {{"User-Agent", userAgent}}), 200);
        // Read as the phone reads a packet from a circle: checked against the clock.
        const auto packet = zelvio::fromHex(answer.at("packet").get<std::string>());
        return {answer, ScanLoginPayload::decode(packet, Clock::now())};
    }

    // A new account at `host`, as the app adds it from the enrollment link.
    static AuthAccount enroll(const std::string& host) {
        // Each call has the server issue another account, which keeps the sign-in key learned in
        // one test from affecting the next.
        const Json answer = jsonAnswer(post(host, "/api/demo/enroll", Json::object()), 200);
        return zelvio::ZelvioPayload::decodeDeepLink(answer.at("link").get<std::string>(), Clock::now());
    }

    // Returns the result unchecked, because many tests expect a refusal and read its status and
    // error code.
    static httplib::Result approve(const std::string& host, const OpenedChannel& channel, const Json& body) {
        return post(host, channelPath(channel.id(), "approve"), body);
    }

    // The channel's state as the tab that opened it polls it.
    static Json status(const std::string& host, const OpenedChannel& channel) {
        return jsonAnswer(get(host, statusPath(channel.id()), bearer(channel.pollSecret())), 200);
    }

    // The error code of an answer with `status`.
    static std::string errorOf(const httplib::Result& result, int status) {
        // An answer without an error field yields an empty string, so the caller's comparison
        // fails with a readable message instead of an exception.
        return jsonAnswer(result, status).value("error", "");
    }
};

TEST_F(DemoSitesTest, EveryTrustedPartyHasItsOwnSiteThatIssuesItsOwnPacketsAndAccounts) {
    auto parties = zelvio::TrustedRelyingParties(zelvio::build::kServiceDomain, zelvio::build::kAuthHost).all();
    // The shop is added by hand to the parties the app lists, so that the loop holds it to the
    // same checks.
    parties.push_back({3, "Vesk Demo Shop", "https://" + kShop, "Vesk Demo Shop"});
    for (const auto& party : parties) {
        SCOPED_TRACE(party.origin);
        // Cuts the scheme off the origin, as the client wants a bare host name.
        const std::string host = party.origin.substr(std::string("https://").size());

        const auto page = get(host, "/");
        ASSERT_TRUE(page) << httplib::to_string(page.error());
        EXPECT_EQ(page->status, 200);
        EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
        // The elements are searched for as plain text, so changing how the page writes its id
        // attributes fails this check.
        for (const char* id : {"signin-circle", "match-code", "signin-link", "status"}) {
            EXPECT_NE(page->body.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
        }
        EXPECT_NE(page->body.find(party.name), std::string::npos);

        const OpenedChannel channel = openChannel(host);
        // The packet's party id and the context's origin must both name the site that was asked; a
        // mix-up between sites sharing the server would show here.
        EXPECT_EQ(channel.payload.relyingPartyId(), party.id);
        const Json context = jsonAnswer(get(host, channelPath(channel.id(), "context")), 200);
        EXPECT_EQ(context.at("origin"), party.origin);
        EXPECT_TRUE(zelvio::trustedOrigin(context.at("origin").get<std::string>(), kDomain));

        EXPECT_EQ(enroll(host).issuer, party.accountIssuer);
    }
}

TEST_F(DemoSitesTest, ChannelCarriesOnePacketInItsFieldsLinkAndCircle) {
    // The expiry is counted from some moment between these two readings, so they bound it from
    // both sides. With readings at 100.9 and 101.1 seconds, 160 and 161 are both accepted.
    const auto before = Clock::now();
    const OpenedChannel channel = openChannel(kPostrix, "", "Mozilla/5.0 (DemoSitesTest)");
    const auto after = Clock::now();
    const Json& answer = channel.answer;
    const ScanLoginPayload& payload = channel.payload;

    // Thirty-two hex digits are 16 bytes, the same size as the random ids other tests use for
    // channels that do not exist.
    EXPECT_TRUE(std::regex_match(channel.id(), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(channel.id(), payload.channelIdHex());
    // Two hex digits per byte make this a packet of 77 bytes.
    EXPECT_EQ(answer.at("packet").get<std::string>().size(), 154u);
    EXPECT_EQ(answer.at("matchCode"), payload.matchCode());
    EXPECT_EQ(answer.at("expiresAt"), payload.expiresAt());
    // Issued now with the longest lifetime a phone accepts.
    EXPECT_GE(payload.expiresAt(), std::chrono::floor<std::chrono::seconds>(before.time_since_epoch()).count() + 60);
    EXPECT_LE(payload.expiresAt(), std::chrono::floor<std::chrono::seconds>(after.time_since_epoch()).count() + 60);
    EXPECT_EQ(ScanLoginPayload::decodeDeepLink(answer.at("link").get<std::string>(), Clock::now()), payload);

    const auto circle = get(kPostrix, answer.at("circle").get<std::string>());
    ASSERT_TRUE(circle);
    ASSERT_EQ(circle->status, 200);
    EXPECT_EQ(circle->get_header_value("Content-Type"), "image/png");
    // Reads the PNG with the app's own decoder, so the comparison below covers both the drawing
    // and the reading of the circle.
    const auto read = zelvio::VisualCodeDecoder().decodeDetailed(zelvio::asBytes(circle->body)).payload;
    ASSERT_TRUE(read) << "the circle does not read back";
    EXPECT_EQ(zelvio::toHex(*read), answer.at("packet"));

    // The context shows the phone what the browser shows, and the choices the app would work out itself.
    const Json context = jsonAnswer(get(kPostrix, channelPath(channel.id(), "context")), 200);
    EXPECT_EQ(context.at("channelId"), channel.id());
    EXPECT_EQ(context.at("origin"), kPostrixOrigin);
    EXPECT_EQ(zelvio::fromUnpaddedBase64Url(context.at("browserPublicKey").get<std::string>()),
              Bytes(payload.browserPublicKey().begin(), payload.browserPublicKey().end()));
    EXPECT_EQ(context.at("expiresAt"), payload.expiresAt());
    EXPECT_EQ(context.at("matchCode"), payload.matchCode());
    // The choices follow from the match code and the channel id, so the app can work them out
    // without asking. Comparing vectors checks their order as well.
    EXPECT_EQ(context.at("matchChoices").get<std::vector<std::string>>(),
              ScanLoginPayload::buildMatchCodeChoices(payload.matchCode(), payload.channelId()));
    // This was sent by the request that opened the channel. The request for the context does not
    // set it, so the server must have stored it with the channel.
    EXPECT_EQ(context.at("userAgent"), "Mozilla/5.0 (DemoSitesTest)");

    const Json pending = status(kPostrix, channel);
    EXPECT_EQ(pending.at("state"), "pending");
    EXPECT_TRUE(pending.at("accountLabel").is_null());

    // Each channel is new: id and browser key.
    const OpenedChannel next = openChannel(kPostrix);
    EXPECT_NE(next.id(), channel.id());
    EXPECT_NE(next.payload.browserPublicKey(), payload.browserPublicKey());
}

TEST_F(DemoSitesTest, ApprovalSignsTheBrowserInOnceWithinOneTotpStepEitherWay) {
    const AuthAccount account = enroll(kPostrix);
    const Seed seed = newSeed();
    // The shift moves the moment the code is made for, and with it the counter, while the request
    // itself arrives now.
    const struct {
        const char* name;
        std::chrono::seconds shift;
    } cases[] = {{"current step", std::chrono::seconds(0)},
                 {"one step back", std::chrono::seconds(-30)},
                 {"one step ahead", std::chrono::seconds(30)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // If the step changed between signing and arrival, the code made for one step back would
        // be two steps back and refused.
        awayFromStepEdge();
        const OpenedChannel channel = openChannel(kPostrix);
        // The three cases share one account and one seed, so the later approvals match the key the
        // site learned from the first.
        const Json body = approval(channel.payload, kPostrixOrigin, account, seed, channel.payload.matchCode(),
                                   Clock::now() + c.shift);
        EXPECT_EQ(jsonAnswer(approve(kPostrix, channel, body), 200).at("state"), "approved");

        const Json signedIn = status(kPostrix, channel);
        EXPECT_EQ(signedIn.at("state"), "approved");
        EXPECT_EQ(signedIn.at("accountLabel"), account.label);

        // Answered once: the same approval again, a rejection and the context are all gone.
        EXPECT_EQ(errorOf(approve(kPostrix, channel, body), 410), "channel_not_found");
        EXPECT_EQ(errorOf(post(kPostrix, channelPath(channel.id(), "reject"), Json::object()), 410),
                  "channel_not_found");
        EXPECT_EQ(errorOf(get(kPostrix, channelPath(channel.id(), "context")), 410), "channel_not_found");
    }
}

TEST_F(DemoSitesTest, OnlyTheTabThatOpenedAChannelLearnsHowItEnded) {
    const AuthAccount account = enroll(kPostrix);
    const OpenedChannel channel = openChannel(kPostrix);
    const OpenedChannel other = openChannel(kPostrix);
    const std::string secret = channel.pollSecret();
    // At six bits per character, 43 characters can hold 258 bits, while 42 would stop at 252.
    EXPECT_GE(secret.size(), 43U) << "at least 256 bits";
    EXPECT_NE(secret, other.pollSecret());
    const std::string context = get(kPostrix, channelPath(channel.id(), "context"))->body;
    EXPECT_EQ(context.find(secret), std::string::npos) << "the phone is shown the poll secret";

    std::string nearlySecret = secret;
    // Picks a letter that is sure to differ from the last one and keeps the length, so the
    // comparison has to reach the final character to notice.
    nearlySecret.back() = nearlySecret.back() == 'A' ? 'B' : 'A';
    const struct {
        const char* name;
        httplib::Headers headers;
    } strangers[] = {
        {"no secret", {}},
        {"the channel id from the circle", bearer(channel.id())},
        {"another channel's secret", bearer(other.pollSecret())},
        {"one character off", bearer(nearlySecret)},
        {"the secret and more", bearer(secret + "A")},
        {"an empty secret", bearer("")},
        {"the secret without its scheme", {{"Authorization", secret}}},
    };
    // Whoever read the id off the circle learns nothing, not even that the channel exists.
    const auto unknown = get(kPostrix, statusPath(zelvio::toHex(zelvio::randomBytes(16))));
    ASSERT_TRUE(unknown);
    // Run once while the channel is pending and again after its approval, since an ended channel
    // could give itself away too. A failed ASSERT leaves only this lambda, not the test.
    const auto expectHiddenFromStrangers = [&] {
        for (const auto& stranger : strangers) {
            SCOPED_TRACE(stranger.name);
            const auto answer = get(kPostrix, statusPath(channel.id()), stranger.headers);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 404);
            EXPECT_EQ(answer->body, unknown->body);
        }
    };
    expectHiddenFromStrangers();

    awayFromStepEdge();
    const Json body = approval(channel.payload, kPostrixOrigin, account, newSeed(), channel.payload.matchCode());
    ASSERT_EQ(jsonAnswer(approve(kPostrix, channel, body), 200).at("state"), "approved");
    expectHiddenFromStrangers();

    const Json signedIn = status(kPostrix, channel);
    EXPECT_EQ(signedIn.at("state"), "approved");
    EXPECT_EQ(signedIn.at("accountLabel"), account.label);
    // An approval must not spill over to another channel of the same site.
    EXPECT_EQ(status(kPostrix, other).at("state"), "pending");
}

TEST_F(DemoSitesTest, RefusedApprovalsNameTheirReasonAndEndTheChannel) {
    const AuthAccount account = enroll(kPostrix);
    const AuthAccount shopAccount = enroll(kShop);
    const Seed seed = newSeed();
    using Mutation = std::function<void(Json & body, const OpenedChannel& channel)>;
    // A fresh approval as `as` for `origin`, with codes of `shift` from the moment it is made.
    const auto resign = [&](const AuthAccount& as, const std::string& origin, std::chrono::seconds shift) -> Mutation {
        // The parameters are captured by copy because the mutation runs long after `resign` has
        // returned. Capturing them by reference would leave it reading dead objects; the seed
        // belongs to the test and outlives the table.
        return [&, as, origin, shift](Json& body, const OpenedChannel& channel) {
            // Replaces the whole body, so the signature matches its contents and the refusal comes
            // from the one thing that was varied.
            body = approval(channel.payload, origin, as, seed, channel.payload.matchCode(), Clock::now() + shift);
        };
    };
    const struct {
        const char* name;
        Mutation mutate;
        int status;
        const char* error;
    } cases[] = {
        {"a decoy match code",
         [](Json& body, const OpenedChannel& channel) {
             // The phone signs the code the user picked; the site sees it is not the one it shows.
             for (const auto& choice :
                  ScanLoginPayload::buildMatchCodeChoices(channel.payload.matchCode(), channel.payload.channelId())) {
                 // The loop does not stop at the first decoy, so the last choice that differs from
                 // the shown code is the one sent.
                 if (choice != channel.payload.matchCode()) body["matchCode"] = choice;
             }
         },
         403, "match_code_mismatch"},
        {"the code of another step under this step's counter",
         [&](Json& body, const OpenedChannel&) {
             // Five minutes are ten steps, yet totpCounter still names the current one. The
             // signature no longer fits either, so the expected error also fixes the order: the
             // code is checked before the signature.
             body["totp"] = zelvio::Totp::generate(account, Clock::now() - std::chrono::minutes(5));
         },
         403, "invalid_totp"},
        {"two steps back, signed", resign(account, kPostrixOrigin, std::chrono::seconds(-60)), 403, "invalid_totp"},
        {"two steps ahead, signed", resign(account, kPostrixOrigin, std::chrono::seconds(60)), 403, "invalid_totp"},
        {"an account this site never enrolled", resign(shopAccount, kPostrixOrigin, std::chrono::seconds(0)), 403,
         "unknown_account"},
        {"one flipped signature bit",
         [](Json& body, const OpenedChannel&) {
             auto signature = zelvio::fromUnpaddedBase64Url(body["signature"].get<std::string>());
             // The signature keeps its length, so it passes as well-formed and fails only when
             // verified.
             signature[10] ^= 0x01;
             body["signature"] = zelvio::toBase64Url(signature);
         },
         403, "invalid_signature"},
        {"signed for another origin", resign(account, "https://" + kShop, std::chrono::seconds(0)), 403,
         "invalid_signature"},
        {"signed by another key than the one sent",
         [](Json& body, const OpenedChannel&) {
             body["credentialPublicKey"] = zelvio::toBase64Url(zelvio::ed25519PublicKey(newSeed()));
         },
         403, "invalid_signature"},
        {"another protocol", [](Json& body, const OpenedChannel&) { body["protocol"] = "ZLSI/2"; }, 400,
         "unsupported_protocol"},
        {"no signature", [](Json& body, const OpenedChannel&) { body.erase("signature"); }, 400, "invalid_request"},
        {"a counter in a string",
         [](Json& body, const OpenedChannel&) {
             // The same number as text must be refused, not converted.
             body["totpCounter"] = std::to_string(body["totpCounter"].get<std::int64_t>());
         },
         400, "invalid_request"},
        {"a padded key",
         [](Json& body, const OpenedChannel&) {
             // Keys travel as base64url without padding, so one trailing equals sign already makes
             // the request malformed.
             body["credentialPublicKey"] = body["credentialPublicKey"].get<std::string>() + "=";
         },
         400, "invalid_request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for the shifted cases: if the step turned over on the way, a code two steps ahead
        // would be just one step ahead and would be accepted.
        awayFromStepEdge();
        const OpenedChannel channel = openChannel(kPostrix);
        // Made for the same channel before anything is altered, so that it can be sent afterwards
        // to show that the channel itself is finished.
        const Json good = approval(channel.payload, kPostrixOrigin, account, seed, channel.payload.matchCode());
        Json body = good;
        c.mutate(body, channel);
        EXPECT_EQ(errorOf(approve(kPostrix, channel, body), c.status), c.error);

        // One try per circle: the browser learns of the refusal, and even a good approval comes too late.
        EXPECT_EQ(status(kPostrix, channel).at("state"), "rejected");
        EXPECT_EQ(errorOf(approve(kPostrix, channel, good), 410), "channel_not_found");
    }
    // None of those refusals taught the site a key: this phone's key still signs in.
    const OpenedChannel channel = openChannel(kPostrix);
    // The account has not been approved before, so its first key is still open. Had the site
    // remembered the random key from a refused approval, this one would be denied.
    EXPECT_EQ(approve(kPostrix, channel,
                      approval(channel.payload, kPostrixOrigin, account, seed, channel.payload.matchCode()))
                  ->status,
              200);
}

TEST_F(DemoSitesTest, AnAccountKeepsTheFirstSignInKeyItApprovedWith) {
    const AuthAccount account = enroll(kPostrix);
    const Seed first = newSeed();
    const Seed second = newSeed();
    // Returns the channel together with the answer, so that a refused channel can still be polled.
    // No wait for the step edge is needed, because a code for the current step stays valid if the
    // step turns once.
    const auto approveWith = [&](const Seed& seed) {
        const OpenedChannel channel = openChannel(kPostrix);
        return std::make_pair(
            channel, approve(kPostrix, channel,
                             approval(channel.payload, kPostrixOrigin, account, seed, channel.payload.matchCode())));
    };

    EXPECT_EQ(approveWith(first).second->status, 200);
    const auto [denied, answer] = approveWith(second);
    // The second phone's signature fits the key it sends, so the error is a denial rather than an
    // invalid signature: the account is already bound to another key.
    EXPECT_EQ(errorOf(answer, 403), "approval_denied");
    EXPECT_EQ(status(kPostrix, denied).at("state"), "rejected");
    // The refused attempt must not replace the first key.
    EXPECT_EQ(approveWith(first).second->status, 200);

    // Keys belong to an account, so another account starts with a key of its own.
    const AuthAccount other = enroll(kPostrix);
    const OpenedChannel channel = openChannel(kPostrix);
    // Uses the key just denied, which shows that the refusal concerned that account and did not
    // bar the key itself.
    EXPECT_EQ(approve(kPostrix, channel,
                      approval(channel.payload, kPostrixOrigin, other, second, channel.payload.matchCode()))
                  ->status,
              200);
}

TEST_F(DemoSitesTest, UnknownExpiredAndForeignChannelsAreNotFound) {
    const AuthAccount account = enroll(kPostrix);
    const Seed seed = newSeed();
    const OpenedChannel shopChannel = openChannel(kShop);
    // Built by hand because openChannel decodes against the current time and would throw on this
    // packet.
    const OpenedChannel expired = [&] {
        const Json answer = jsonAnswer(post(kPostrix, "/api/demo/channel?case=expired", Json::object()), 200);
        const auto packet = zelvio::fromHex(answer.at("packet").get<std::string>());
        // Read at a moment it was still good, as a phone that scanned it in time.
        return OpenedChannel{
            answer,
            ScanLoginPayload::decode(
                packet, Clock::time_point(std::chrono::seconds(answer.at("expiresAt").get<std::int64_t>() - 1)))};
    }();
    // The tab that holds the secret learns that its channel expired, while the phone's routes
    // below answer as if it did not exist.
    EXPECT_EQ(status(kPostrix, expired).at("state"), "expired");

    const struct {
        const char* name;
        std::string idHex;
    } cases[] = {
        {"never issued", zelvio::toHex(zelvio::randomBytes(16))},
        {"issued by another site", shopChannel.id()},
        {"expired", expired.id()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(get(kPostrix, channelPath(c.idHex, "context")), 404), "channel_not_found");
        // The id in the path decides the outcome, so the made-up id can borrow the shop's payload
        // and the match code need not be right. Comparing with a std::string compares the text,
        // not the pointers.
        const Json body = approval(c.name == std::string("expired") ? expired.payload : shopChannel.payload,
                                   kPostrixOrigin, account, seed, "00");
        EXPECT_EQ(errorOf(post(kPostrix, channelPath(c.idHex, "approve"), body), 404), "channel_not_found");
        EXPECT_EQ(errorOf(post(kPostrix, channelPath(c.idHex, "reject"), Json::object()), 404), "channel_not_found");
    }
    EXPECT_EQ(errorOf(get(kPostrix, statusPath(cases[0].idHex)), 404), "channel_not_found");
    // The shop's channel is untouched by all that.
    EXPECT_EQ(status(kShop, shopChannel).at("state"), "pending");
}

TEST_F(DemoSitesTest, TotpStoreOutageIsReportedAndLeavesTheChannelOpen) {
    const AuthAccount account = enroll(kPostrix);
    const Seed seed = newSeed();
    const OpenedChannel channel = openChannel(kPostrix, "?case=totpUnavailable");
    const Json body = approval(channel.payload, kPostrixOrigin, account, seed, channel.payload.matchCode());
    // The second round sends the same body again: an outage does not use up the channel's one try,
    // so the phone can simply retry.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(errorOf(approve(kPostrix, channel, body), 503), "totp_encryption_unavailable");
        EXPECT_EQ(status(kPostrix, channel).at("state"), "pending");
    }
    // A wrong match code is still refused as such: the outage shows only where the code store is needed.
    Json wrong = body;
    // Falls back to "01" when the channel happens to show "00", so the code is wrong in either
    // case.
    wrong["matchCode"] = channel.payload.matchCode() == "00" ? "01" : "00";
    // Getting this error instead of 503 shows that the match code is checked before the code store
    // is needed.
    EXPECT_EQ(errorOf(approve(kPostrix, channel, wrong), 403), "match_code_mismatch");

    // A misspelled case is refused rather than quietly opening an ordinary channel, which would
    // let a test pass without its scenario.
    EXPECT_EQ(errorOf(post(kPostrix, "/api/demo/channel?case=noSuchCase", Json::object()), 400), "unknown_case");
}

TEST_F(DemoSitesTest, RejectionEndsTheChannelWithoutAnAccount) {
    const AuthAccount account = enroll(kPostrix);
    const OpenedChannel channel = openChannel(kPostrix);
    // A rejection carries an empty object: no account, code or signature is needed to turn a
    // sign-in down.
    EXPECT_EQ(jsonAnswer(post(kPostrix, channelPath(channel.id(), "reject"), Json::object()), 200).at("state"),
              "rejected");
    const Json rejected = status(kPostrix, channel);
    EXPECT_EQ(rejected.at("state"), "rejected");
    EXPECT_TRUE(rejected.at("accountLabel").is_null());

    EXPECT_EQ(errorOf(post(kPostrix, channelPath(channel.id(), "reject"), Json::object()), 410), "channel_not_found");
    const Json body = approval(channel.payload, kPostrixOrigin, account, newSeed(), channel.payload.matchCode());
    // The approval is complete and correct, so only the earlier rejection can be the reason it is
    // refused.
    EXPECT_EQ(errorOf(approve(kPostrix, channel, body), 410), "channel_not_found");
    EXPECT_EQ(status(kPostrix, channel).at("state"), "rejected");
}

TEST_F(DemoSitesTest, ApprovalsRacingForOneChannelGetOneYes) {
    const AuthAccount account = enroll(kPostrix);
    const Seed seed = newSeed();
    // Fewer phones than the server has threads, as each holds one while its connection is open.
    constexpr int kPhones = 4;
    // A race may happen to go well once, so it is repeated with a new channel each round.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        awayFromStepEdge();
        const OpenedChannel channel = openChannel(kPostrix);
        // Turned into text once, before the threads start, so they share a string that none of
        // them modifies.
        const std::string body =
            approval(channel.payload, kPostrixOrigin, account, seed, channel.payload.matchCode()).dump();
        std::atomic<int> approved = 0, gone = 0;
        // Holds each phone until the last has connected. Every thread has to arrive, or the others
        // would wait forever.
        std::latch ready(kPhones);
        std::vector<std::thread> phones;
        for (int i = 0; i < kPhones; ++i) {
            phones.emplace_back([&] {
                // Connected beforehand, so the approvals reach the server together.
                const auto client = server_->client(kPostrix);
                // Keeps the connection opened by the health check, so the approval that follows
                // does not lose time on a new TLS handshake.
                client->set_keep_alive(true);
                const auto warm = client->Get("/healthz");
                ready.arrive_and_wait();
                // Leaves only after arriving at the latch, so a failed connection cannot block the
                // other phones. Such a phone is counted in neither total, and the sums below then
                // fail.
                if (!warm) return;
                const auto result = client->Post(channelPath(channel.id(), "approve"), body, "application/json");
                if (result && result->status == 200) ++approved;
                if (result && result->status == 410) ++gone;
                // Closes the connection so that it no longer occupies a server thread.
                client->stop();
            });
        }
        // The threads use this round's locals by reference, so they must finish before the
        // counters are read and the round's scope ends.
        for (auto& phone : phones) phone.join();
        EXPECT_EQ(approved, 1);
        // One approval and three answers of 410 account for the four phones, so a phone that got
        // any other answer shows up as a missing count.
        EXPECT_EQ(gone, kPhones - 1);
    }
}

TEST_F(DemoSitesTest, EnrollmentGivesLinksAndCirclesTheAppReads) {
    const Json answer = jsonAnswer(post(kShop, "/api/demo/enroll", Json::object()), 200);
    const AuthAccount account =
        zelvio::ZelvioPayload::decodeDeepLink(answer.at("link").get<std::string>(), Clock::now());
    EXPECT_EQ(account.issuer, "Vesk Demo Shop");
    EXPECT_EQ(answer.at("issuer"), account.issuer);
    EXPECT_EQ(answer.at("label"), account.label);
    // The number has at least four digits and may grow longer.
    EXPECT_TRUE(std::regex_match(account.label, std::regex("demo-user-[0-9]{4,}")));
    EXPECT_EQ(account.digits, 6);
    EXPECT_EQ(account.period, 30);
    // The packet and the link must describe the same account, down to its secret.
    EXPECT_EQ(zelvio::ZelvioPayload::decode(zelvio::fromHex(answer.at("packet").get<std::string>()), Clock::now()),
              account);

    const auto circle = get(kShop, answer.at("circle").get<std::string>());
    ASSERT_TRUE(circle);
    ASSERT_EQ(circle->status, 200);
    const auto read = zelvio::VisualCodeDecoder().decodeDetailed(zelvio::asBytes(circle->body)).payload;
    ASSERT_TRUE(read);
    EXPECT_EQ(zelvio::toHex(*read), answer.at("packet"));

    // The page issues another account with its own secret, and shows it the same ways.
    const auto page = get(kShop, "/enroll");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    std::smatch link, image;
    // The pattern expects the id directly before the href, as the page writes them. The `re`
    // delimiter is needed because the pattern contains a parenthesis followed by a quote, which
    // would end a plain raw string early.
    ASSERT_TRUE(std::regex_search(page->body, link, std::regex(R"re(id="enroll-link" href="([^"]+)")re")));
    ASSERT_TRUE(std::regex_search(page->body, image, std::regex(R"re(id="enroll-circle" src="([^"]+)")re")));
    const AuthAccount fromPage = zelvio::ZelvioPayload::decodeDeepLink(link[1].str(), Clock::now());
    EXPECT_EQ(fromPage.issuer, account.issuer);
    EXPECT_NE(fromPage.label, account.label);
    // A secret shared between accounts would let one account's codes pass for another's.
    EXPECT_NE(fromPage.secret, account.secret);
    const auto pageCircle = get(kShop, image[1].str());
    ASSERT_TRUE(pageCircle);
    EXPECT_EQ(pageCircle->status, 200);

    EXPECT_EQ(
        errorOf(get(kShop, "/api/demo/enrollment/" + zelvio::toHex(zelvio::randomBytes(16)) + "/circle.png"), 404),
        "enrollment_not_found");
}

TEST_F(DemoSitesTest, RoutesAnswerOnlyTheirMethodAndHost) {
    // A known path asked with the wrong method gives 405, while an unknown channel or an unknown
    // host gives 404.
    const struct {
        const char* method;
        std::string host;
        std::string path;
        int status;
    } cases[] = {
        {"GET", kPostrix, "/api/demo/channel", 405},
        {"POST", kPostrix, "/", 405},
        {"GET", kPostrix, channelPath("00", "context"), 404},
        {"POST", zelvio::build::kAuthHost, "/api/zelvio/relying-parties", 405},
        {"GET", "nowhere." + kDomain, "/", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.host + c.path);
        // Compares text, since comparing two char pointers would not be reliable. POST cases send
        // an empty object, which is enough as these requests are expected to be refused.
        const auto result = c.method == std::string("GET") ? get(c.host, c.path) : post(c.host, c.path, Json::object());
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, c.status);
    }
}

}  // namespace
