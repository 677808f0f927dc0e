#pragma once
// What the browser tab of a demo site uses:
//   GET  /                                    the sign-in page
//   POST /api/demo/channel                    a new channel: {"channelId", "packet" (hex), "link", "matchCode",
//                                             "expiresAt", "circle", "pollSecret"}; ?case=totpUnavailable or
//                                             ?case=expired opens one that fails that way
//   GET  /api/demo/channel/<id>/status        {"state": "pending|approved|rejected|expired", "accountLabel"}, only
//                                             with "Authorization: Bearer <pollSecret>"; channel_not_found (404)
//                                             without it, as for an unknown channel
//   GET  /api/demo/channel/<id>/circle.png    the packet as a circle
// The browser's User-Agent when it opens a channel is what the phone is shown.

#include <memory>

#include "demo_site.h"
#include "virtual_hosts.h"

namespace zelvio::devserver {

void addSignInPage(VirtualHosts& hosts, const std::shared_ptr<DemoSite>& site);

}  // namespace zelvio::devserver
