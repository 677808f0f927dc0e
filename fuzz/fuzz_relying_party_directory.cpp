// Directory documents through the JSON reader and the directory check: only FormatError may come out, and the
// rows of an accepted directory all pass the trusted-origin rule. Each document is also checked once more
// signed with the fixed key, so that the row rules are reached and not only the signature check.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "core/json.h"
#include "crypto/ed25519.h"
#include "scan_login/relying_party_directory.h"
#include "scan_login/trusted_relying_party.h"

namespace {

using namespace zelvio;

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr std::string_view kDomain = "vesk.test";
const std::chrono::system_clock::time_point kNow{std::chrono::seconds(1'765'000'000)};
constexpr std::array<std::uint8_t, kEd25519SeedSize> kSeed = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                              12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                                              23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

void checkAccepted(const Json& document, const std::vector<TrustedRelyingParty>& rows) {
    const Json& parties = document.at("parties");
    require(rows.size() == static_cast<std::size_t>(std::count_if(parties.begin(), parties.end(),
                                                                  [](const Json& row) { return row.is_object(); })));
    TrustedRelyingParties table(std::string(kDomain), "auth.vesk.test");
    table.mergeDirectory(rows);
    for (const TrustedRelyingParty& row : rows) {
        require(row.id >= 1);
        require(trustedOrigin(row.origin, kDomain));
        require(table.require(row.id).id == row.id);
        require(row.channelEndpoint("00", "approve").find("/api/auth/scan/channel/00/approve") != std::string::npos);
    }
}

// Replaces the signature by a good one; false when the document has no integer issuedAt or no parties.
bool resign(Json& document) {
    if (!document.is_object()) return false;
    const auto issuedAt = document.find("issuedAt");
    const auto parties = document.find("parties");
    if (issuedAt == document.end() || !issuedAt->is_number_integer() || parties == document.end()) return false;
    std::string message(RelyingPartyDirectory::kSignatureContext);
    message += '\0';
    message += RelyingPartyDirectory::canonicalPayload(issuedAt->get<std::int64_t>(), *parties);
    document["signature"] = toBase64Url(ed25519Sign(kSeed, asBytes(message)));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const RelyingPartyDirectory directory(ed25519PublicKey(kSeed), std::string(kDomain));
    Json document;
    try {
        document = parseJsonDocument(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const FormatError&) {
        return 0;
    }
    try {
        checkAccepted(document, directory.verify(document, kNow));
    } catch (const FormatError&) {
    }
    try {
        if (resign(document)) checkAccepted(document, directory.verify(document, kNow));
    } catch (const FormatError&) {
    }
    return 0;
}
