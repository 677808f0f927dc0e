#include "auth_host.h"

#include <chrono>

#include "base/unix_time.h"
#include "build_config.h"

namespace zelvio::devserver {

void addAuthHost(VirtualHosts& hosts, std::shared_ptr<const DirectorySigner> directorySigner) {
    hosts.get(build::kAuthHost, "/api/zelvio/relying-parties",
              [signer = std::move(directorySigner)](const httplib::Request& request, httplib::Response& response) {
                  const auto which = parseDirectoryCase(request.get_param_value("case"));
                  if (!which) {
                      response.status = 400;
                      response.set_content("unknown case; try stale, badSignature, badOrigin or nonObjectRows\n",
                                           "text/plain");
                      return;
                  }
                  const auto now = wholeUnixSeconds(std::chrono::system_clock::now());
                  response.set_header("Cache-Control", "no-store");
                  response.set_content(directoryDocument(*signer, build::kServiceDomain, *which, now),
                                       "application/json");
              });
}

}  // namespace zelvio::devserver
