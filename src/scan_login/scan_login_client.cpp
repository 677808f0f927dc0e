/*
 * Carries a scanned sign-in from its packet to the website's channel: it loads the context, then
 * approves or rejects. Each of the three calls first checks that the packet is fresh and finds its
 * relying party, refreshing the directory once if the row is absent, and then talks to the channel
 * through sendJson. approve also needs the context that loadContext returned and the match code
 * the user chose. The packet's expiry bounds both the directory refresh and the request, and
 * copies of the TOTP code are wiped as soon as they have served.
 */
#include "scan_login/scan_login_client.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/base64.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "base/text.h"
#include "base/unix_time.h"
#include "core/parsed_uri.h"
#include "core/totp.h"
#include "crypto/ed25519.h"
#include "crypto/random.h"
#include "scan_login/approval_challenge.h"

namespace zelvio {
namespace {

using namespace std::chrono_literals;

// Limits the wait for an answer to begin; the request as a whole is limited in sendJson by the
// packet's remaining life.
constexpr auto kResponseStartLimit = 10s;
// A channel answers with small JSON objects: a context with its user agent and choices, or an error code.
constexpr std::size_t kMaxAnswerBytes = std::size_t{16} * 1024;
constexpr std::string_view kProtocol = "ZLSI/1";
constexpr std::string_view kExpiredMessage = "This sign-in code expired. Open the app again for a new circle.";

// Sign-in channels are reached over https only, and never with credentials or a fragment in the url.
void requireSignInEndpoint(std::string_view url) {
    ParsedUri parsed;
    if (!parsed.parseAbsolute(url) || asciiLower(uriRangeText(parsed.uri.scheme)) != "https" ||
        parsed.uri.userInfo.first != nullptr || parsed.uri.fragment.first != nullptr) {
        throw FormatError("Untrusted sign-in endpoint");
    }
}

// Whole Unix seconds divided by the period, rounded towards the past.
std::int64_t floorDivide(std::int64_t seconds, std::int64_t period) {
    if (period == 0) throw DivisionByZeroError("TOTP period is 0");
    const std::int64_t quotient = seconds / period;
    // C++ division rounds towards zero, so an inexact result with differing signs is one too high:
    // -1 / 30 gives 0 and is corrected to -1, while 59 / 30 stays 1.
    return (seconds % period != 0 && ((seconds < 0) != (period < 0))) ? quotient - 1 : quotient;
}

// The stored key of a pair, created and stored on first use.
SecretBytes credentialFor(ScanLoginKeyStore& keys, std::uint8_t relyingPartyId, std::string_view accountLabel) {
    std::optional<SecretBytes> seed = keys.readSeed(relyingPartyId, accountLabel);
    if (seed) return std::move(*seed);
    SecretBytes created = randomSecret(kEd25519SeedSize);
    // Stored before it is used: if the write throws, nothing has been signed with a key that would
    // then be lost.
    keys.writeSeed(relyingPartyId, accountLabel, created);
    return created;
}

}  // namespace

// Turns a failed answer into text for the user. A known error code wins over the status, so a 404
// carrying "match_code_mismatch" reports the mismatch; without a known code, 404 and 410 mean an
// expired sign-in and the rest a general rejection.
std::string signInHttpError(int status, std::string_view body) {
    std::string code;
    try {
        const Json document = parseJsonDocument(body);
        if (document.is_object()) {
            const auto error = document.find("error");
            if (error != document.end() && error->is_string()) code = error->get<std::string>();
        }
    } catch (const FormatError&) {
        // Not JSON: no code, the status decides.
    }
    if (code == "approval_denied") {
        return "This service did not accept this phone's sign-in key. Approve from the original Zelvio, or link that "
               "phone again so sign-in keys copy over.";
    }
    if (code == "channel_not_found") return std::string(kExpiredMessage);
    if (code == "match_code_mismatch") return "That code does not match the website. Scan a new circle.";
    if (code == "totp_encryption_unavailable")
        return "The service cannot check codes right now. Try again in a minute.";
    if (status == 404 || status == 410) return std::string(kExpiredMessage);
    return "Sign-in was rejected. Scan a new circle and try again.";
}

ScanLoginClient::ScanLoginClient(const ServiceConfig& config, TrustedRelyingParties& parties, ScanLoginKeyStore& keys,
                                 Clock clock)
    : config_(config), parties_(parties), keys_(keys), clock_(std::move(clock)), http_(config) {}

ScanLoginContext ScanLoginClient::loadContext(const ScanLoginPayload& payload) {
    requireFreshScanLogin(payload, clock_());
    const TrustedRelyingParty party = requireTrustedRelyingParty(payload);
    const Json answer = sendJson(payload, "GET", party.channelEndpoint(payload.channelIdHex(), "context"), nullptr);
    // The clock is read again because the request, and perhaps a directory refresh, took time
    // since the first check.
    return readScanLoginContext(answer, payload, party, clock_());
}

void ScanLoginClient::approve(const ScanLoginPayload& payload, const ScanLoginContext& context,
                              const AuthAccount& account, std::string_view chosenMatchCode) {
    requireFreshScanLogin(payload, clock_());
    const TrustedRelyingParty party = requireTrustedRelyingParty(payload);
    const std::string matchCode = payload.matchCode();
    // The choice must be among those the website offered as well as equal to the packet's own
    // code, which the condition below tests separately.
    const bool offered = std::find(context.matchChoices.begin(), context.matchChoices.end(), chosenMatchCode) !=
                         context.matchChoices.end();
    // The context comes back from the caller, so it is matched again with this packet and with the
    // party as the table holds it now. A context loaded for another packet fails here, before a
    // code is generated.
    if (context.relyingParty.id != party.id || !sameOrigin(context.origin, party.origin) ||
        context.matchCode != matchCode || chosenMatchCode != matchCode || !offered) {
        throw FormatError("Approval context is no longer valid");
    }
    if (!isTrustedScanLoginAccount(party, account)) {
        throw FormatError("Approval requires an enrolled " + party.accountIssuer + " account");
    }

    // One reading serves both the code and its counter. Two readings could fall on either side of
    // a period boundary, and the counter would then name a different step from the code.
    const std::chrono::system_clock::time_point now = clock_();
    std::string totp = Totp::generate(account, now);
    // With a period of 30, second 59 gives counter 1 and second 60 gives counter 2. A period of 0
    // raises DivisionByZeroError in floorDivide.
    const std::int64_t totpCounter = floorDivide(wholeUnixSeconds(now), account.period);
    // Checked before the pair's key is looked up, so a refused approval never creates one.
    const SecretBytes challenge = buildApprovalChallenge(payload, party.origin, account.label, totp, totpCounter);
    const SecretBytes seed = credentialFor(keys_, party.id, account.label);
    const Ed25519SeedView seedView(seed.data(), kEd25519SeedSize);
    const Ed25519Signature signature = ed25519Sign(seedView, challenge);

    // These values must match the ones signed in the challenge: the label, the code and the
    // counter are sent beside the signature, with the public key derived from the same seed.
    Json body = Json::object();
    body["protocol"] = kProtocol;
    body["accountLabel"] = account.label;
    body["totp"] = totp;
    body["totpCounter"] = totpCounter;
    body["matchCode"] = chosenMatchCode;
    body["credentialPublicKey"] = toBase64Url(ed25519PublicKey(seedView));
    body["signature"] = toBase64Url(signature);
    // The body now holds its own copy of the code, which is wiped after sending.
    wipeString(totp);
    try {
        sendJson(payload, "POST", party.channelEndpoint(payload.channelIdHex(), "approve"), &body);
    } catch (...) {
        // Wiped on the failing path too, before the exception moves on; the line after the try
        // covers success.
        wipeJsonStrings(body);
        throw;
    }
    wipeJsonStrings(body);
}

std::shared_ptr<ScanLoginClient> openScanLoginClient(const ServiceConfig& config, std::shared_ptr<SecureStore> store,
                                                     std::shared_ptr<TrustedRelyingParties> parties,
                                                     ScanLoginClient::Clock clock) {
    // Member order matters. keys is built from *store, and client from *parties and keys, so each
    // must be declared after what it uses. Destruction runs in reverse, which ends the client
    // before the objects it was given.
    struct Parts {
        std::shared_ptr<SecureStore> store;
        std::shared_ptr<TrustedRelyingParties> parties;
        OsScanLoginKeyStore keys;
        ScanLoginClient client;
        Parts(const ServiceConfig& config, std::shared_ptr<SecureStore> secure,
              std::shared_ptr<TrustedRelyingParties> table, ScanLoginClient::Clock clock)
            : store(std::move(secure)),
              parties(std::move(table)),
              keys(*store),
              client(config, *parties, keys, std::move(clock)) {}
    };
    auto parts = std::make_shared<Parts>(config, std::move(store), std::move(parties), std::move(clock));
    // The returned pointer addresses the client but shares ownership of the whole Parts object, so
    // the store, table and key store live as long as the last copy of it.
    return {parts, &parts->client};
}

void ScanLoginClient::reject(const ScanLoginPayload& payload) {
    requireFreshScanLogin(payload, clock_());
    const TrustedRelyingParty party = requireTrustedRelyingParty(payload);
    // An empty object rather than null, so that the POST carries "{}" and a JSON content type.
    const Json body = Json::object();
    sendJson(payload, "POST", party.channelEndpoint(payload.channelIdHex(), "reject"), &body);
}

void ScanLoginClient::close() {
    http_.close();
}

// What is left of the packet's life by the client's clock; an expired packet raises the expiry error.
std::chrono::milliseconds ScanLoginClient::timeLeft(const ScanLoginPayload& payload) const {
    const std::chrono::system_clock::time_point now = clock_();
    requireFreshScanLogin(payload, now);
    const std::chrono::system_clock::time_point expiry{std::chrono::seconds(payload.expiresAt())};
    // Rounded up so that a positive remainder never becomes a zero limit: 0.4 ms left gives 1 ms.
    return std::chrono::ceil<std::chrono::milliseconds>(expiry - now);
}

TrustedRelyingParty ScanLoginClient::requireTrustedRelyingParty(const ScanLoginPayload& payload) {
    try {
        // The table is tried first, so a known party costs no directory request.
        return parties_.require(payload.relyingPartyId());
    } catch (const FormatError&) {
        // The table may only lack a row the published directory has gained since start-up.
    }
    // With 3 seconds left the refresh gets 3000 ms, with 20 seconds it gets the full 8000. It
    // reports no failure itself; the second lookup below raises the error if the row is still
    // absent.
    RelyingPartyDirectory::syncConfigured(
        config_, parties_, std::min<std::chrono::milliseconds>(RelyingPartyDirectory::kSyncLimit, timeLeft(payload)));
    // A refresh cut short by the packet's expiry says so, not that the party is unknown.
    requireFreshScanLogin(payload, clock_());
    return parties_.require(payload.relyingPartyId());
}

Json ScanLoginClient::sendJson(const ScanLoginPayload& payload, std::string_view method, const std::string& url,
                               const Json* body) {
    // Checked before the body is serialised, so an approval is never sent to an endpoint that
    // fails the test.
    requireSignInEndpoint(url);
    HttpRequest request;
    request.method = std::string(method);
    request.url = url;
    request.headers = {{"Accept", "application/json"}};
    if (body != nullptr) {
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = dumpJson(*body);
    }
    request.responseStartLimit = kResponseStartLimit;
    request.maxBodyBytes = kMaxAnswerBytes;
    HttpResponse response;
    try {
        // Read as late as possible, after any refresh has used up time. It stands inside the try
        // so that an expiry found here still wipes the body.
        request.totalLimit = timeLeft(payload);
        response = http_.send(request);
    } catch (const TimeoutError&) {
        // Comes first because the freshness check below may throw and leave the handler.
        wipeString(request.body);
        // Cut short by the packet's expiry rather than by the channel's own limit: say so.
        requireFreshScanLogin(payload, clock_());
        // The packet is still fresh, so the channel itself was slow and the timeout stands.
        throw;
    } catch (...) {
        wipeString(request.body);
        throw;
    }
    // The approval's body carries the TOTP code.
    wipeString(request.body);
    if (response.status < 200 || response.status > 299) {
        throw ScanLoginException(signInHttpError(response.status, response.body));
    }
    Json answer = parseJsonDocument(response.body);
    // Holds for approve and reject as well, although they ignore the answer: a successful status
    // with a body of "[]" still raises.
    if (!answer.is_object()) throw FormatError("Malformed sign-in service response");
    return answer;
}

}  // namespace zelvio
