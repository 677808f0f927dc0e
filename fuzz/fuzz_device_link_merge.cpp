// The merge of a snapshot into a vault on any lists: every incoming account arrives unless a later incoming one
// takes its id or its natural key, no id appears twice, and a local account that no incoming one matches stays.
// Each input byte makes one account from a few ids, issuers and labels that collide in case and white space.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "device_link/device_link_snapshot.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

zelvio::AuthAccount accountOf(std::uint8_t byte) {
    static const char* const kIssuers[] = {"Postrix", " postrix", "POSTRIX ", "Ledgerly"};
    static const char* const kLabels[] = {"ann", "Ann\t", "bob", "ANN"};
    return {.id = std::string(1, static_cast<char>('a' + (byte & 7))),
            .issuer = kIssuers[(byte >> 3) & 3],
            .label = kLabels[(byte >> 5) & 3],
            .secret = std::to_string(byte)};
}

std::string keyOf(const zelvio::AuthAccount& account) {
    return zelvio::unicodeLower(zelvio::trimWhitespace(account.issuer)) + '\0' +
           zelvio::unicodeLower(zelvio::trimWhitespace(account.label));
}

bool sameIdOrKey(const zelvio::AuthAccount& a, const zelvio::AuthAccount& b) {
    return a.id == b.id || keyOf(a) == keyOf(b);
}

bool contains(const std::vector<zelvio::AuthAccount>& list, const zelvio::AuthAccount& account) {
    return std::find(list.begin(), list.end(), account) != list.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvio;
    if (size == 0) return 0;
    const std::size_t localCount = std::min<std::size_t>(data[0], size - 1);
    VaultContents local;
    DeviceLinkSnapshot snapshot;
    for (std::size_t i = 1; i < size; ++i) {
        (i <= localCount ? local.accounts : snapshot.accounts).push_back(accountOf(data[i]));
    }
    const std::vector<AuthAccount> merged = snapshot.mergedVault(local).accounts;

    std::set<std::string> ids;
    for (const AuthAccount& account : merged) require(ids.insert(account.id).second);
    const auto& incoming = snapshot.accounts;
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        const bool superseded = std::any_of(incoming.begin() + static_cast<std::ptrdiff_t>(i) + 1, incoming.end(),
                                            [&](const AuthAccount& later) { return sameIdOrKey(later, incoming[i]); });
        if (!superseded) require(contains(merged, incoming[i]));
    }
    for (const AuthAccount& mine : local.accounts) {
        const bool matched = std::any_of(incoming.begin(), incoming.end(),
                                         [&](const AuthAccount& theirs) { return sameIdOrKey(theirs, mine); });
        const bool sameIdLater =
            std::any_of(local.accounts.begin(), local.accounts.end(),
                        [&](const AuthAccount& other) { return other.id == mine.id && !(other == mine); });
        if (!matched && !sameIdLater) require(contains(merged, mine));
    }
    return 0;
}
