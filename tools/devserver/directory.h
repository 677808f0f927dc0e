#pragma once
// The signed relying-party directory that the maker's authentication host publishes.

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan_login/trusted_relying_party.h"

namespace zelvio::devserver {

// What a request asks the directory to get wrong, so clients can be tried against each failure.
enum class DirectoryCase {
    good,
    stale,          // issued two days ago
    badSignature,   // one byte of the signature flipped
    badOrigin,      // an extra party served over plain http
    nonObjectRows,  // text, numbers, null and arrays among the rows
};

// The parties a good directory lists for `serviceDomain`: the demo shop, id 3.
std::vector<TrustedRelyingParty> listedParties(std::string_view serviceDomain);

// The value of the `case` query parameter; empty text is `good`, an unknown name nothing.
std::optional<DirectoryCase> parseDirectoryCase(std::string_view name);

// The signed text: compact {"issuedAt":…,"parties":[…]} with each object row cut to accountIssuer, id, name and
// origin (in that order, a missing one null) and sorted by id. Rows that are not objects are left out.
std::string canonicalDirectoryText(std::int64_t issuedAt, const nlohmann::ordered_json& parties);

class DirectorySigner {
public:
    // Reads an Ed25519 private key in PEM form; throws std::runtime_error when it cannot.
    explicit DirectorySigner(const std::string& pemPath);
    // The signature over "ZELVIO-RP-DIRECTORY-V1", a zero byte and `canonicalText`.
    std::array<std::uint8_t, 64> sign(std::string_view canonicalText) const;

private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, KeyFree> key_;
};

// The whole JSON document, issued at `now` (Unix seconds), for parties under `serviceDomain`.
std::string directoryDocument(const DirectorySigner& signer, std::string_view serviceDomain, DirectoryCase which,
                              std::int64_t now);

}  // namespace zelvio::devserver
