/*
 * Exchanges sealed envelopes with the relay over HTTP, using PUT, GET and DELETE on one endpoint.
 * Each operation builds its request from the payload's headers and a pair of limits, sends it
 * through the shared client and turns a refusal into an exception. An upload wraps the envelope as
 * Base64 in JSON, and a download undoes that wrapping. Nothing here decrypts, so callers see the
 * envelope as opaque bytes.
 */
#include "device_link/device_link_api.h"

#include <chrono>
#include <utility>

#include "base/base64.h"
#include "base/errors.h"
#include "core/json.h"

namespace zelvio {
namespace {

using namespace std::chrono_literals;

// Refusals, parking and deletion answer with a few short JSON members.
constexpr std::size_t kSmallAnswerBytes = std::size_t{16} * 1024;
// A download carries the whole envelope in Base64 (four characters per three bytes).
constexpr std::size_t kEnvelopeAnswerBytes = (kMaxDeviceLinkEnvelopeBytes + 2) / 3 * 4 + kSmallAnswerBytes;
constexpr auto kSmallCallLimit = 30s;
// Room for the largest envelope at about 200 KiB/s.
constexpr auto kEnvelopeCallLimit = 120s;

// carriesEnvelope raises the time limit and the answer limit together; a caller whose envelope
// travels in one direction can lower either one afterwards.
HttpRequest relayRequest(std::string method, std::string url, const DeviceLinkPayload& payload, bool carriesEnvelope) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = deviceLinkHeaders(payload);
    request.totalLimit = carriesEnvelope ? kEnvelopeCallLimit : kSmallCallLimit;
    // For the 8 MiB maximum, (8388608 + 2) / 3 * 4 gives 11184812 Base64 characters, and 16384
    // more bytes leave room for the JSON around them.
    request.maxBodyBytes = carriesEnvelope ? kEnvelopeAnswerBytes : kSmallAnswerBytes;
    return request;
}

}  // namespace

std::vector<HttpHeader> deviceLinkHeaders(const DeviceLinkPayload& payload) {
    const SecretString token = payload.tokenHex();
    std::string authorization = "Bearer ";
    authorization.append(token.data(), token.size());
    std::vector<HttpHeader> headers;
    headers.push_back({"Authorization", std::move(authorization)});
    headers.push_back({"X-Zelvio-Transfer-Id", payload.transferIdHex()});
    headers.push_back({"Cache-Control", "no-store"});
    return headers;
}

void requireDeviceLinkSuccess(const HttpResponse& response) {
    // Redirects count as failures too: 299 passes, 300 throws.
    if (response.status >= 200 && response.status <= 299) return;
    throw StateError(
        jsonErrorText(response.body).value_or("Device-link request failed (" + std::to_string(response.status) + ")"));
}

Bytes readDownloadedEnvelope(std::string_view body) {
    Json answer;
    try {
        answer = parseJsonDocument(body);
    } catch (const FormatError&) {
        // Not JSON holds no envelope either.
    }
    // The object test comes first because a body may be valid JSON yet an array or a number, which
    // has no members to look up.
    const Json* blob = answer.is_object() ? findMember(answer, "encryptedBlob") : nullptr;
    if (blob == nullptr || !blob->is_string()) throw FormatError("Device-link server omitted encrypted data");
    return fromBase64(blob->get<std::string>());
}

std::string DeviceLinkApi::defaultEndpoint(const ServiceConfig& config) {
    return "https://" + config.authHost + "/api/zelvio/device-links";
}

// endpoint_ is declared before http_ and so is initialised first; it depends on config alone.
DeviceLinkApi::DeviceLinkApi(const ServiceConfig& config) : endpoint_(defaultEndpoint(config)), http_(config) {}

void DeviceLinkApi::upload(ByteView envelope, const DeviceLinkPayload& payload) {
    // The raw size is checked, before Base64 makes it a third larger; exactly 8388608 bytes still
    // pass.
    if (envelope.size() > kMaxDeviceLinkEnvelopeBytes) {
        throw ArgumentError("The device link is larger than the relay accepts");
    }
    HttpRequest request = relayRequest("PUT", endpoint_, payload, true);
    // The envelope travels only up; the answer is small.
    request.maxBodyBytes = kSmallAnswerBytes;
    request.headers.push_back({"Content-Type", "application/json"});
    Json body = Json::object();
    body["encryptedBlob"] = toBase64(envelope);
    // Sent as Unix seconds, the same value the circle's packet carries.
    body["expiresAt"] = payload.expiresAt();
    request.body = dumpJson(body);
    requireDeviceLinkSuccess(sendAndWipe(http_, request));
}

Bytes DeviceLinkApi::download(const DeviceLinkPayload& payload) {
    // The request has no body, but the answer holds the envelope, so both large limits are needed.
    HttpRequest request = relayRequest("GET", endpoint_, payload, true);
    const HttpResponse response = sendAndWipe(http_, request);
    requireDeviceLinkSuccess(response);
    return readDownloadedEnvelope(response.body);
}

void DeviceLinkApi::deleteEnvelope(const DeviceLinkPayload& payload) {
    HttpRequest request = relayRequest("DELETE", endpoint_, payload, false);
    const HttpResponse response = sendAndWipe(http_, request);
    // Tested before the general check, which would throw for 404 and make a repeated delete fail.
    if (response.status == 404) return;
    requireDeviceLinkSuccess(response);
}

}  // namespace zelvio
