#pragma once
// How a demo site issues accounts: GET /enroll shows a new account's enrollment circle and import link,
// POST /api/demo/enroll gives the same as JSON, and /api/demo/enrollment/<token>/circle.png is the circle.

#include <memory>

#include "demo_site.h"
#include "virtual_hosts.h"

namespace zelvio::devserver {

void addEnrollmentPage(VirtualHosts& hosts, const std::shared_ptr<DemoSite>& site);

}  // namespace zelvio::devserver
