/*
 * Fetches the signed list of relying parties, checks it and merges its rows into the app's table.
 * syncConfigured turns the configured hex key into a directory object and calls sync, which
 * downloads the document, passes it through verify and merges the result. verify tests form, age
 * and signature in that order, and only then converts rows through party. The checking functions
 * throw, while the two sync functions swallow the errors, so a caller sees a failure only as a
 * table that did not change.
 */
#include "scan_login/relying_party_directory.h"

#include <algorithm>
#include <limits>

#include "base/base64.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "platform/http_client.h"

namespace zelvio {
namespace {

// 255 rows at most, each a few hundred bytes.
constexpr std::size_t kMaxDirectoryBytes = std::size_t{256} * 1024;
constexpr std::string_view kDirectoryPath = "/api/zelvio/relying-parties";

constexpr std::string_view kMalformedDirectory = "Malformed relying-party directory";
constexpr std::string_view kMalformedRow = "Malformed relying-party row";

// An integer that fits in 64 signed bits; a float such as 1.0 is not one.
bool isInteger(const Json* value) {
    if (value == nullptr || !value->is_number_integer()) return false;
    // Integers stored as unsigned can exceed the signed range: 2^63 would turn negative when read
    // as std::int64_t, so it is refused here.
    return !value->is_number_unsigned() ||
           value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// The pointer refers into object and is good only while object lives unchanged. An absent key
// gives null, whereas a member holding JSON null gives a valid pointer to it.
const Json* member(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

[[noreturn]] void fail(std::string_view message) {
    throw FormatError(std::string(message));
}

}  // namespace

Ed25519PublicKey RelyingPartyDirectory::publicKeyFromHex(std::string_view hex) {
    // The length is fixed before decoding so that the copy below fills the key array exactly: 64
    // digits make 32 bytes.
    if (hex.size() != 2 * kEd25519PublicKeySize) {
        throw ArgumentError("The directory public key must be 64 hex digits");
    }
    Bytes bytes;
    try {
        bytes = fromHex(hex);
    } catch (const FormatError&) {
        // Bad digits raise the same error as a bad length, so callers handle one type for an
        // unusable key.
        throw ArgumentError("The directory public key must be 64 hex digits");
    }
    Ed25519PublicKey key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

std::string RelyingPartyDirectory::canonicalPayload(std::int64_t issuedAt, const Json& parties) {
    struct Row {
        std::int64_t id;
        Json object;
    };
    std::vector<Row> rows;
    if (parties.is_array()) {
        for (const Json& element : parties) {
            // verify skips non-object elements as well, so what is left out of the signed text is
            // never merged either.
            if (!element.is_object()) continue;
            const Json* id = member(element, "id");
            if (!isInteger(id)) fail(kMalformedRow);
            Json row = Json::object();
            // The signature covers just these members of a row, and party reads no others. A new
            // member that matters must be added here and to the signed text on the publishing
            // side, or verification breaks.
            for (const std::string_view key : {"accountIssuer", "id", "name", "origin"}) {
                const Json* value = member(element, key);
                row[std::string(key)] = value != nullptr ? *value : Json(nullptr);
            }
            rows.push_back({id->get<std::int64_t>(), std::move(row)});
        }
    }
    // Rows with equal ids keep their array order, so the text stays deterministic: ids 3, 1, 3
    // become 1, then the first 3, then the second.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    Json sorted = Json::array();
    for (Row& row : rows) sorted.push_back(std::move(row.object));
    Json payload = Json::object();
    payload["issuedAt"] = issuedAt;
    payload["parties"] = std::move(sorted);
    return dumpJson(payload);
}

std::vector<TrustedRelyingParty> RelyingPartyDirectory::verify(const Json& document,
                                                               std::chrono::system_clock::time_point now) const {
    if (!document.is_object()) fail(kMalformedDirectory);
    const Json* algorithm = member(document, "algorithm");
    if (algorithm == nullptr || !algorithm->is_string() || algorithm->get_ref<const std::string&>() != "Ed25519") {
        fail("Unsupported directory algorithm");
    }
    const Json* issuedAtValue = member(document, "issuedAt");
    const Json* signatureValue = member(document, "signature");
    const Json* parties = member(document, "parties");
    if (!isInteger(issuedAtValue) || signatureValue == nullptr || !signatureValue->is_string() || parties == nullptr ||
        !parties->is_array()) {
        fail(kMalformedDirectory);
    }

    const std::int64_t issuedAt = issuedAtValue->get<std::int64_t>();
    const std::int64_t nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Compared without subtracting issuedAt, which may be any 64-bit value.
    if (issuedAt > nowSeconds + kMaxClockSkewSeconds || issuedAt < nowSeconds - kMaxAgeSeconds) {
        // With the clock at 1000000, dates from 913600 to 1000060 pass, both ends included.
        fail("Relying-party directory is stale");
    }

    std::string message(kSignatureContext);
    // The zero byte is part of the signed message and separates the context from the JSON. It is
    // added by hand because the constant's view ends before its terminator.
    message += '\0';
    message += canonicalPayload(issuedAt, *parties);

    std::string signatureText = signatureValue->get<std::string>();
    // Restores padding that the sender may have left out: a 64-byte signature is 86 characters, so
    // two '=' are added. Text whose length is already a multiple of 4 gets none.
    signatureText.append((4 - signatureText.size() % 4) % 4, '=');
    Bytes signature;
    try {
        signature = fromBase64Url(signatureText);
    } catch (const FormatError&) {
        fail("Invalid directory signature");
    }
    // Must come before the fixed-size span below, which would otherwise reach past the end of a
    // short signature.
    if (signature.size() != kEd25519SignatureSize) fail("Invalid directory signature");
    if (!ed25519Verify(publicKey_, asBytes(message),
                       std::span<const std::uint8_t, kEd25519SignatureSize>(signature.data(), kEd25519SignatureSize))) {
        fail("Relying-party directory signature failed");
    }

    std::vector<TrustedRelyingParty> result;
    for (const Json& element : *parties) {
        // One bad row makes party throw, which discards the whole directory rather than merging
        // the rows around it.
        if (element.is_object()) result.push_back(party(element));
    }
    return result;
}

TrustedRelyingParty RelyingPartyDirectory::party(const Json& row) const {
    const Json* id = member(row, "id");
    const Json* name = member(row, "name");
    const Json* origin = member(row, "origin");
    const Json* accountIssuer = member(row, "accountIssuer");
    const auto isText = [](const Json* value) { return value != nullptr && value->is_string(); };
    if (!isInteger(id) || !isText(name) || !isText(origin) || !isText(accountIssuer)) fail(kMalformedRow);
    const std::int64_t number = id->get<std::int64_t>();
    // The id must fit the single byte used in packets; without this check the cast below would
    // turn 256 into 0.
    if (number < 1 || number > 255) fail(kMalformedRow);
    const auto& originText = origin->get_ref<const std::string&>();
    // A valid signature does not suffice: the origin must also be acceptable for the configured
    // service domain.
    if (!trustedOrigin(originText, serviceDomain_)) fail("Untrusted relying-party origin");
    return {static_cast<std::uint8_t>(number), name->get<std::string>(), originText, accountIssuer->get<std::string>()};
}

void RelyingPartyDirectory::sync(const ServiceConfig& config, TrustedRelyingParties& parties,
                                 std::chrono::milliseconds limit) const noexcept {
    try {
        HttpClient client(config);
        HttpRequest request;
        request.url = "https://" + config.authHost + std::string(kDirectoryPath);
        request.headers = {{"Accept", "application/json"}};
        request.totalLimit = limit;
        request.maxBodyBytes = kMaxDirectoryBytes;
        const HttpResponse response = client.send(request);
        if (response.status != 200) return;
        // verify finishes before the merge starts, so a document that fails a check contributes no
        // rows at all.
        parties.mergeDirectory(verify(parseJsonDocument(response.body), std::chrono::system_clock::now()));
    } catch (...) {
        // An unreachable or tampered directory leaves the table as it was; a later lookup reports the absent row.
    }
}

void RelyingPartyDirectory::syncConfigured(const ServiceConfig& config, TrustedRelyingParties& parties,
                                           std::chrono::milliseconds limit) noexcept {
    try {
        // The key is parsed inside the try because an exception leaving this noexcept function
        // would end the program.
        RelyingPartyDirectory(publicKeyFromHex(config.directoryPublicKeyHex), config.serviceDomain)
            .sync(config, parties, limit);
    } catch (...) {
        // Without a usable directory key nothing can be merged; lookups then fail as for an absent row.
    }
}

}  // namespace zelvio
