#pragma once
// probe.<domain>: answers that are slow, redirected or trickled, so HTTPS clients can be tried against the
// same server, certificate and CA the app uses.

#include "virtual_hosts.h"

namespace zelvio::devserver {

//   /slow-start?ms=N              waits N ms before its status line, then "ok"
//   /trickle?chunks=N&ms=M        N chunks "chunk <i>\n", the first at once, the others M ms apart
//   /redirect                     302 to /healthz
void addProbeHost(VirtualHosts& hosts);

}  // namespace zelvio::devserver
