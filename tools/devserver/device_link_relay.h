#pragma once
// The device-link relay on the authentication host. Every request names its transfer with X-Zelvio-Transfer-Id
// (32 lower-case hex digits) and opens it with "Authorization: Bearer <64 lower-case hex digits>":
//   PUT    /api/zelvio/device-links   {"encryptedBlob": base64, "expiresAt": unix seconds}: 201; 400 for a
//                                     malformed request or a lifetime outside 1 to 600 s from now; 409 when another
//                                     token holds the transfer id; 413 for a body over kMaxDeviceLinkRequestBody
//   GET    /api/zelvio/device-links   200 {"encryptedBlob"}; 404 unknown, expired or another token
//   DELETE /api/zelvio/device-links   204; 404 as for GET
// A refusal is {"error": text}, a sentence the app shows as it is.

#include <cstddef>
#include <memory>

#include "device_link_store.h"
#include "virtual_hosts.h"

namespace zelvio::devserver {

// The app's largest envelope (8 MiB) in base64 is 10.7 MiB; its JSON frame is a few bytes.
inline constexpr std::size_t kMaxDeviceLinkRequestBody = std::size_t{11} << 20;

void addDeviceLinkRelay(VirtualHosts& hosts, const std::shared_ptr<DeviceLinkStore>& store);

}  // namespace zelvio::devserver
