#pragma once
// The maker's authentication host. The device-link relay, cloud backup and update manifest join
// the relying-party directory here as they are built.

#include <memory>

#include "directory.h"
#include "virtual_hosts.h"

namespace zelvio::devserver {

void addAuthHost(VirtualHosts& hosts, std::shared_ptr<const DirectorySigner> directorySigner);

}  // namespace zelvio::devserver
