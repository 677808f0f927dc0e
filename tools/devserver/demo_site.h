#pragma once
// One demo website: a trusted relying party's origin with its own sign-in channels and enrolled accounts, all
// in memory for as long as the server runs.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "base/unix_time.h"
#include "demo_accounts.h"
#include "scan_login/trusted_relying_party.h"
#include "sign_in_channels.h"

namespace zelvio::devserver {

struct DemoSite {
    explicit DemoSite(TrustedRelyingParty row)
        : party(std::move(row)),
          host(party.origin.substr(party.origin.find("://") + 3)),
          accounts(party.accountIssuer) {}

    const TrustedRelyingParty party;
    const std::string host;  // the origin's host, which has no port
    SignInChannels channels;
    DemoAccounts accounts;
};

inline std::int64_t unixNow() {
    return wholeUnixSeconds(std::chrono::system_clock::now());
}

}  // namespace zelvio::devserver
