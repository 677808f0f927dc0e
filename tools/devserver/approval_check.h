#pragma once
// What a site checks before a phone's approval signs the browser in. The challenge the phone signed is built
// again here from the site's own record of the channel, never taken from the request.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/bytes.h"
#include "crypto/ed25519.h"
#include "demo_accounts.h"
#include "http_answers.h"
#include "sign_in_channels.h"

namespace zelvio::devserver {

// "ZELVIO-SCAN-LOGIN-V1", a zero byte, the party id, channel id, browser key and expiry of the channel, the
// lengths of origin (u16), label (u16) and the counter (u64), then origin, label, the code's length and the code.
// `origin` is the site's origin as the phone's table has it: https, lower-case host, no port, no path.
Bytes approvalChallenge(const SignInChannel& channel, std::string_view origin, std::string_view accountLabel,
                        std::string_view totp, std::uint64_t totpCounter);

struct AcceptedApproval {
    std::string accountLabel;
    Ed25519PublicKey credentialPublicKey;
};

struct Refusal {
    int status;
    std::string code;
};

// The approval body checked in this order: its form and protocol "ZLSI/1", the match code, an account this site
// enrolled, the site's code store (down in the totpUnavailable case), the TOTP code at a counter within one step
// of `now`, and the signature by "credentialPublicKey" over the challenge. Whether that key is the one the account
// approved with before is up to the caller, which keeps the keys.
std::variant<AcceptedApproval, Refusal> checkApproval(const SignInChannel& channel, std::string_view origin,
                                                      const Json& body, const DemoAccounts& accounts, std::int64_t now);

}  // namespace zelvio::devserver
