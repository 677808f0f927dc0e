#pragma once
// The sign-in channel as the phone reaches it, at the paths every website that supports Zelvio sign-in serves:
//   GET  /api/auth/scan/channel/<id>/context   what the browser showed, for the phone to compare with the circle
//   POST /api/auth/scan/channel/<id>/approve   the user's approval: match code, TOTP code and signature
//   POST /api/auth/scan/channel/<id>/reject    the user said no
// Errors are {"error": code}: channel_not_found (404 unknown or expired, 410 already answered),
// match_code_mismatch, approval_denied (another sign-in key than the account's), totp_encryption_unavailable
// (503), and for other refusals invalid_request, unsupported_protocol, unknown_account, invalid_totp or
// invalid_signature, which the phone reports alike. Every refusal but the 503 ends the channel: one try per
// circle, so a match code or a TOTP code cannot be guessed.

#include <memory>

#include "demo_site.h"
#include "virtual_hosts.h"

namespace zelvio::devserver {

void addChannelApi(VirtualHosts& hosts, const std::shared_ptr<DemoSite>& site);

}  // namespace zelvio::devserver
