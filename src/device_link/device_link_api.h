#pragma once
// The device-link relay on the authentication host: one URL, the transfer named by a header and opened by the
// circle's bearer token. Blocking; run it on a worker. Nothing is retried.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "device_link/device_link_payload.h"
#include "platform/http_client.h"
#include "platform/service_config.h"

namespace zelvio {

// The largest envelope sent or accepted: a vault of text stays far below it.
inline constexpr std::size_t kMaxDeviceLinkEnvelopeBytes = std::size_t{8} << 20;

// Authorization (the token in hex), X-Zelvio-Transfer-Id, Cache-Control, in that order.
std::vector<HttpHeader> deviceLinkHeaders(const DeviceLinkPayload& payload);

// 2xx passes; any other status raises StateError with the body's "error" string, or "Device-link request failed
// (<status>)" when there is none.
void requireDeviceLinkSuccess(const HttpResponse& response);

// The envelope of a download's answer: a JSON object whose "encryptedBlob" is standard Base64. Any other body
// raises FormatError "Device-link server omitted encrypted data"; text that is not Base64 the decoder's FormatError.
Bytes readDownloadedEnvelope(std::string_view body);

class DeviceLinkApi {
public:
    // "https://" + the authentication host + "/api/zelvio/device-links".
    static std::string defaultEndpoint(const ServiceConfig& config);

    explicit DeviceLinkApi(const ServiceConfig& config);

    const std::string& endpoint() const { return endpoint_; }

    // Parks `envelope` until the payload's expiry. One above kMaxDeviceLinkEnvelopeBytes raises ArgumentError
    // before anything is sent.
    void upload(ByteView envelope, const DeviceLinkPayload& payload);
    // The answer read by readDownloadedEnvelope.
    Bytes download(const DeviceLinkPayload& payload);
    // 404 counts as done: the envelope is gone already.
    void deleteEnvelope(const DeviceLinkPayload& payload);

    // Ends a running request at once from any thread; later calls fail.
    void close() { http_.close(); }

private:
    std::string endpoint_;
    HttpClient http_;
};

}  // namespace zelvio
