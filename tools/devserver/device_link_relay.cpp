/*
 * Keeps an encrypted envelope for whoever holds its transfer id and token, with PUT, GET and
 * DELETE on one path going to park, fetch and remove. The form of a request is checked in park;
 * matching the token and dropping expired envelopes is left to DeviceLinkStore. fetch and remove
 * pass their headers on unchecked, since a malformed id or token matches nothing that park let in.
 */
#include "device_link_relay.h"

#include <chrono>
#include <optional>
#include <string>

#include "base/base64.h"
#include "base/errors.h"
#include "base/unix_time.h"
#include "build_config.h"
#include "http_answers.h"

namespace zelvio::devserver {
namespace {

constexpr const char* kRelayPath = "/api/zelvio/device-links";
constexpr std::size_t kTransferIdDigits = 32;
constexpr std::size_t kTokenDigits = 64;
constexpr std::int64_t kMaxLifetimeSeconds = 600;

// One text for an unknown id, an expired envelope and a wrong token, so the answer does not tell
// which it was.
constexpr const char* kUnknownTransfer = "No device link under this transfer id and token";

// Upper case is refused, so an id has a single spelling; the store compares ids as text, where ab
// and AB would be two transfers.
bool lowerHex(const std::string& value, std::size_t digits) {
    return value.size() == digits && value.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string transferIdOf(const httplib::Request& request) {
    return request.get_header_value("X-Zelvio-Transfer-Id");
}

std::int64_t relayClockNow() {
    return wholeUnixSeconds(std::chrono::system_clock::now());
}

// Standard padded base64 of at least one byte, or nothing.
std::optional<Bytes> envelopeBytes(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    try {
        // Malformed text throws FormatError and an empty result falls through; both end as
        // nothing, so the caller has one case to answer.
        Bytes bytes = fromBase64(value.get<std::string>());
        if (!bytes.empty()) return bytes;
    } catch (const FormatError&) {
    }
    return std::nullopt;
}

void park(DeviceLinkStore& store, const httplib::Request& request, httplib::Response& response) {
    // Tested first, so that an oversized body is neither parsed nor decoded.
    if (request.body.size() > kMaxDeviceLinkRequestBody) {
        return answerError(response, 413, "The device link is larger than the relay keeps");
    }
    const std::string transferId = transferIdOf(request);
    const std::string token = bearerToken(request);
    if (!lowerHex(transferId, kTransferIdDigits) || !lowerHex(token, kTokenDigits)) {
        return answerError(response, 400, "A device link needs a 32-digit transfer id and a 64-digit token");
    }
    const auto body = jsonObjectBody(request);
    // Points into body, which must stay alive until expiresAt is read. Null stands for an unusable
    // body as well as a missing field.
    const Json* expires = body && body->contains("expiresAt") ? &body->at("expiresAt") : nullptr;
    if (expires == nullptr || !expires->is_number_integer()) {
        return answerError(response, 400, "The body must be a JSON object with an integer \"expiresAt\"");
    }
    const auto envelope = body->contains("encryptedBlob") ? envelopeBytes(body->at("encryptedBlob")) : std::nullopt;
    if (!envelope) return answerError(response, 400, "\"encryptedBlob\" must be non-empty standard base64");
    const std::int64_t now = relayClockNow();
    const std::int64_t expiresAt = expires->get<std::int64_t>();
    // With now at 1000, the values 1001 to 1600 pass. The subtraction is reached only when
    // expiresAt is later than now, so a huge negative value cannot overflow it.
    if (expiresAt <= now || expiresAt - now > kMaxLifetimeSeconds) {
        return answerError(response, 400, "A device link must expire within 600 seconds from now");
    }
    if (store.park(transferId, token, *envelope, expiresAt, now) == ParkOutcome::taken) {
        return answerError(response, 409, "This transfer id is taken");
    }
    answerJson(response, Json{{"expiresAt", expiresAt}}, 201);
}

void fetch(DeviceLinkStore& store, const httplib::Request& request, httplib::Response& response) {
    const std::int64_t now = relayClockNow();
    const auto envelope = store.find(transferIdOf(request), bearerToken(request), now);
    if (!envelope) return answerError(response, 404, kUnknownTransfer);
    answerJson(response, Json{{"encryptedBlob", toBase64(*envelope)}});
}

void remove(DeviceLinkStore& store, const httplib::Request& request, httplib::Response& response) {
    if (!store.remove(transferIdOf(request), bearerToken(request), relayClockNow())) {
        return answerError(response, 404, kUnknownTransfer);
    }
    // A 204 has no body, so status and header are set here rather than through answerJson.
    response.status = 204;
    response.set_header("Cache-Control", "no-store");
}

}  // namespace

void addDeviceLinkRelay(VirtualHosts& hosts, const std::shared_ptr<DeviceLinkStore>& store) {
    hosts.get(build::kAuthHost, kRelayPath, guardedStoreHandler(store, fetch, "device-link store"));
    hosts.put(build::kAuthHost, kRelayPath, guardedStoreHandler(store, park, "device-link store"));
    hosts.del(build::kAuthHost, kRelayPath, guardedStoreHandler(store, remove, "device-link store"));
}

}  // namespace zelvio::devserver
