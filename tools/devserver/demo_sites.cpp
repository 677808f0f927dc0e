/*
 * Gathers the relying parties, built-in ones first, and gives each its own DemoSite, with its
 * pages and channel API registered on the shared hosts. The site is held by shared pointer,
 * because the channel handlers keep it as well as the returned list.
 */
#include "demo_sites.h"

#include "build_config.h"
#include "channel_api.h"
#include "directory.h"
#include "enrollment_page.h"
#include "sign_in_page.h"

namespace zelvio::devserver {

std::vector<TrustedRelyingParty> demoParties() {
    std::vector<TrustedRelyingParty> parties = TrustedRelyingParties(build::kServiceDomain, build::kAuthHost).all();
    for (TrustedRelyingParty& listed : listedParties(build::kServiceDomain)) parties.push_back(std::move(listed));
    return parties;
}

std::vector<std::shared_ptr<DemoSite>> addDemoSites(VirtualHosts& hosts,
                                                    const std::vector<TrustedRelyingParty>& parties) {
    std::vector<std::shared_ptr<DemoSite>> sites;
    for (const TrustedRelyingParty& party : parties) {
        auto site = std::make_shared<DemoSite>(party);
        addSignInPage(hosts, site);
        addEnrollmentPage(hosts, site);
        addChannelApi(hosts, site);
        // Moved last, because the calls above still need the pointer and it is null afterwards.
        sites.push_back(std::move(site));
    }
    return sites;
}

}  // namespace zelvio::devserver
