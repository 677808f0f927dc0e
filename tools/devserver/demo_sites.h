#pragma once
// The demo websites: one per relying party the app trusts out of the box, plus those the directory adds, each
// on its own origin's host. Each serves a sign-in page (/), an enrollment page (/enroll) and the sign-in channel
// API the phone calls.

#include <memory>
#include <vector>

#include "demo_site.h"
#include "virtual_hosts.h"

namespace zelvio::devserver {

// The app's built-in relying parties for this build's service domain and authentication host, then the
// directory's.
std::vector<TrustedRelyingParty> demoParties();

// Adds a site for each party and returns them in the same order.
std::vector<std::shared_ptr<DemoSite>> addDemoSites(VirtualHosts& hosts,
                                                    const std::vector<TrustedRelyingParty>& parties);

}  // namespace zelvio::devserver
