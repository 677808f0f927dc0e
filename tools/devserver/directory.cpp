/*
 * Builds the JSON directory of relying parties and signs it with an Ed25519 key. directoryDocument
 * picks the issue time, collects the rows, has canonicalDirectoryText reduce them to one fixed
 * byte form and signs that form, but publishes the rows as they were listed. A client therefore
 * has to rebuild the same canonical text from what it receives before it can verify. A
 * DirectoryCase other than good bends one step of this path: the time, the rows or the finished
 * signature.
 */
#include "directory.h"

#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "base/base64.h"
#include "base/bytes.h"

namespace zelvio::devserver {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kSigningContext = "ZELVIO-RP-DIRECTORY-V1";
constexpr std::int64_t kTwoDays = std::int64_t{2} * 86400;

Json rowOf(const TrustedRelyingParty& party) {
    Json row;
    row["id"] = party.id;
    row["name"] = party.name;
    row["origin"] = party.origin;
    row["accountIssuer"] = party.accountIssuer;
    return row;
}

Json partiesFor(std::string_view serviceDomain, DirectoryCase which) {
    Json rows = Json::array();
    for (const TrustedRelyingParty& party : listedParties(serviceDomain)) rows.push_back(rowOf(party));
    switch (which) {
        case DirectoryCase::badOrigin: {
            // Listed first, so a client that signs the rows as listed instead of sorted fails here too.
            const std::string plain = "http://plain." + std::string(serviceDomain);
            // This row is signed like the others, so the signature verifies and only the http
            // origin is wrong. Listed order is 12, 3; the signed text has 3, 12.
            rows.insert(rows.begin(), rowOf({12, "Vesk Plain Shop", plain, "Vesk Plain Shop"}));
            return rows;
        }
        // canonicalDirectoryText skips these four values, so the signature is the one a good
        // directory with the same issuedAt has. They stand on both sides of the real row.
        case DirectoryCase::nonObjectRows:
            rows.insert(rows.begin(), "not a row");
            rows.push_back(42);
            rows.push_back(nullptr);
            rows.push_back(Json::array({3, "Vesk Demo Shop"}));
            return rows;
        default:
            return rows;
    }
}

struct BioFree {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

}  // namespace

std::vector<TrustedRelyingParty> listedParties(std::string_view serviceDomain) {
    return {{3, "Vesk Demo Shop", "https://shop." + std::string(serviceDomain), "Vesk Demo Shop"}};
}

std::optional<DirectoryCase> parseDirectoryCase(std::string_view name) {
    // Only empty text selects good; the word "good" itself gives nothing, as does a name in other
    // capitals.
    if (name.empty()) return DirectoryCase::good;
    if (name == "stale") return DirectoryCase::stale;
    if (name == "badSignature") return DirectoryCase::badSignature;
    if (name == "badOrigin") return DirectoryCase::badOrigin;
    if (name == "nonObjectRows") return DirectoryCase::nonObjectRows;
    return std::nullopt;
}

std::string canonicalDirectoryText(std::int64_t issuedAt, const Json& parties) {
    std::vector<Json> rows;
    for (const auto& element : parties) {
        if (!element.is_object()) continue;
        Json row;
        // ordered_json keeps insertion order, so the order of this list fixes the bytes that are
        // signed.
        for (const char* key : {"accountIssuer", "id", "name", "origin"}) {
            // contains comes first because operator[] on a const object must not be asked for a
            // missing key.
            row[key] = element.contains(key) ? element[key] : Json(nullptr);
        }
        // A missing id is null by now and is refused too. The sort reads ids as integers, and a
        // 1.5 would silently become 1 there.
        if (!row["id"].is_number_integer()) throw std::invalid_argument("a directory row's id is not an integer");
        rows.push_back(std::move(row));
    }
    // Rows with the same id keep their listed order, so with duplicates the signed text still
    // depends on the listing.
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
        return a["id"].get<std::int64_t>() < b["id"].get<std::int64_t>();
    });
    Json text;
    text["issuedAt"] = issuedAt;
    text["parties"] = std::move(rows);
    return text.dump();
}

DirectorySigner::DirectorySigner(const std::string& pemPath) {
    const std::unique_ptr<BIO, BioFree> file(BIO_new_file(pemPath.c_str(), "r"));
    if (file) key_.reset(PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    // A file that does not open, PEM that does not parse and a key of another type all end here,
    // so a constructed signer holds an Ed25519 key.
    if (!key_ || EVP_PKEY_get_id(key_.get()) != EVP_PKEY_ED25519) {
        throw std::runtime_error("no Ed25519 private key in " + pemPath);
    }
}

std::array<std::uint8_t, 64> DirectorySigner::sign(std::string_view canonicalText) const {
    std::string message(kSigningContext);
    // Appended as a single char, since a "\0" literal would count as empty text. A verifier has to
    // put the same 23 bytes (22 of context, one zero) before the canonical text.
    message.push_back('\0');
    message.append(canonicalText);
    std::array<std::uint8_t, 64> signature{};
    // Goes in as the room available and comes back as the bytes written, hence the comparison
    // after signing.
    std::size_t length = signature.size();
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 hashes internally, so no digest is named.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        length != signature.size()) {
        throw std::runtime_error("signing the directory failed");
    }
    return signature;
}

std::string directoryDocument(const DirectorySigner& signer, std::string_view serviceDomain, DirectoryCase which,
                              std::int64_t now) {
    // The shifted time is both signed and published, so a stale directory still verifies: now =
    // 1000000 gives 827200.
    const std::int64_t issuedAt = which == DirectoryCase::stale ? now - kTwoDays : now;
    Json parties = partiesFor(serviceDomain, which);
    auto signature = signer.sign(canonicalDirectoryText(issuedAt, parties));
    // Changed after signing, so the signature keeps its 64 bytes and decodes normally; only
    // verification fails.
    if (which == DirectoryCase::badSignature) signature[17] ^= 0x01;

    Json document;
    document["algorithm"] = "Ed25519";
    document["issuedAt"] = issuedAt;
    document["parties"] = std::move(parties);
    document["signature"] = toBase64Url(signature);
    return document.dump();
}

}  // namespace zelvio::devserver
