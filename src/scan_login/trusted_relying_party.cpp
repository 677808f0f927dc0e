/*
 * Decides which websites the phone may sign in to, and works out their origins, channel URLs and
 * matching accounts. The table starts with fixed rows built from the service domain, and a
 * directory can add new ids but not replace existing ones. Rows from both sources must pass
 * trustedOrigin against that same domain. Lookups, merges and listings take one mutex and hand out
 * copies, so no caller holds a reference into the vector while it grows.
 */
#include "scan_login/trusted_relying_party.h"

#include <algorithm>
#include <utility>

#include "base/errors.h"
#include "base/text.h"
#include "core/parsed_uri.h"

namespace zelvio {
namespace {

constexpr std::string_view kEndpointPath = "/api/auth/scan/channel/";

// "https://h:" gives an empty port, which means the default one; leading zeros name the same port.
bool isDefaultHttpsPort(std::string_view port) {
    if (port.empty()) return true;
    while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
    // By now "0443" has become "443". The loop leaves the last digit, so "000" ends as "0".
    return port == "443";
}

}  // namespace

// Accepts an https origin on the default port whose host is the service domain or lies below it at
// any depth. Unlike canonicalOrigin it answers false for bad input instead of throwing.
bool trustedOrigin(std::string_view origin, std::string_view serviceDomain) {
    // With no domain, every host ending in "." would pass.
    if (serviceDomain.empty()) return false;
    ParsedUri parsed;
    if (!parsed.parseAbsolute(origin)) return false;
    const UriUriA& uri = parsed.uri;
    if (asciiLower(uriRangeText(uri.scheme)) != "https") return false;
    const std::string host = asciiLower(uriRangeText(uri.hostText));
    if (host.empty()) return false;
    if (uri.portText.first != nullptr && !isDefaultHttpsPort(uriRangeText(uri.portText))) return false;
    const std::string domain = asciiLower(serviceDomain);
    // The character before the suffix must be a dot. With the domain "example.com",
    // "postrix.example.com" has one at index 19 - 11 - 1 = 7 and passes, while "myexample.com" has
    // "y" at index 1 and fails. Testing for a longer host first keeps the index from wrapping.
    return host == domain ||
           (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

std::string canonicalOrigin(std::string_view text) {
    const auto invalid = [] { return FormatError("Invalid relying-party origin"); };
    ParsedUri parsed;
    if (!parsed.parseAbsolute(text)) throw invalid();
    const UriUriA& uri = parsed.uri;
    if (asciiLower(uriRangeText(uri.scheme)) != "https") throw invalid();
    const std::string_view host = uriRangeText(uri.hostText);
    if (host.empty() || uri.userInfo.first != nullptr) throw invalid();
    // After an authority, "/" reads as one empty segment.
    const bool emptyPath = uri.pathHead == nullptr ||
                           (uri.pathHead->next == nullptr && uri.pathHead->text.first == uri.pathHead->text.afterLast);
    if (!emptyPath || uri.query.first != nullptr || uri.fragment.first != nullptr) throw invalid();

    std::string origin = "https://";
    // The parser's host of an IP literal leaves out the brackets that the origin needs.
    const bool literal = uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
    if (literal) origin += '[';
    origin += asciiLower(host);
    if (literal) origin += ']';
    std::string_view port = uriRangeText(uri.portText);
    // The default port is left out, so an origin that spells out 443 equals one that names no
    // port.
    if (!isDefaultHttpsPort(port)) {
        while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
        origin += ':';
        origin += port;
    }
    return origin;
}

// Throws when either text is not a plain https origin; false means two valid origins that differ.
bool sameOrigin(std::string_view a, std::string_view b) {
    return canonicalOrigin(a) == canonicalOrigin(b);
}

std::string TrustedRelyingParty::channelEndpoint(std::string_view channelIdHex, std::string_view action) const {
    ParsedUri parsed;
    // An absolute URI such as "mailto:x" has no host, and the search for the path below starts at
    // the host pointer.
    if (!parsed.parseAbsolute(origin) || parsed.uri.hostText.first == nullptr) {
        throw ArgumentError("A relying-party origin must be an absolute URI with a host");
    }
    const UriUriA& uri = parsed.uri;
    // The path ends where the query or fragment starts, and starts at the first "/" after the host, as an
    // authority holds none.
    const char* pathEnd = origin.data() + origin.size();
    if (uri.query.first != nullptr)
        pathEnd = uri.query.first - 1;
    else if (uri.fragment.first != nullptr)
        pathEnd = uri.fragment.first - 1;
    // Starting at the host skips the two slashes after the scheme. When there is no path, the
    // search returns pathEnd and the new path goes in there.
    const char* pathBegin = std::find(uri.hostText.first, pathEnd, '/');
    std::string endpoint(origin.data(), pathBegin);
    endpoint += kEndpointPath;
    endpoint += channelIdHex;
    endpoint += '/';
    endpoint += action;
    // pathEnd was set one before the query or fragment text, so the "?" or "#" is copied along
    // with it.
    endpoint.append(pathEnd, origin.data() + origin.size());
    return endpoint;
}

TrustedRelyingParties::TrustedRelyingParties(std::string serviceDomain, std::string_view authHost)
    : serviceDomain_(std::move(serviceDomain)) {
    // Reads the member because the parameter of nearly the same name has already been moved from.
    const auto on = [this](std::string_view subdomain) {
        return "https://" + std::string(subdomain) + "." + serviceDomain_;
    };
    // The number is the id a packet carries, and the last text is the issuer that accounts are
    // matched on. In row 7 that issuer differs from the name beside it.
    parties_ = {
        {2, "Postrix", on("postrix"), "Postrix"},
        {4, "Vesk Portal", "https://" + serviceDomain_, "Vesk Portal"},
        {5, "Codekeep", on("codekeep"), "Codekeep"},
        {6, "Zelvio Admin", "https://" + std::string(authHost), "Zelvio Admin"},
        {7, "Form Wright v4", on("formwright"), "Form Wright"},
        {8, "FW Desktop Admin", on("fwdesktop"), "FW Desktop Admin"},
        {9, "Sagebrook Admin", on("sagebrook"), "Sagebrook Admin"},
    };
    for (const TrustedRelyingParty& party : parties_) {
        // This also ties authHost to the service domain: a host outside it, or an empty domain,
        // stops construction.
        if (!trustedOrigin(party.origin, serviceDomain_)) {
            throw ArgumentError("The service domain and authentication host must give trusted https origins");
        }
    }
}

TrustedRelyingParty TrustedRelyingParties::require(std::uint8_t id) const {
    const std::lock_guard lock(mutex_);
    const auto it = std::find_if(parties_.begin(), parties_.end(),
                                 [id](const TrustedRelyingParty& party) { return party.id == id; });
    if (it == parties_.end()) throw FormatError("This sign-in provider is not trusted by Zelvio");
    return *it;
}

// The first row for an id wins, also within one list, because each row is compared with the table
// as it has grown so far. A row whose origin fails the check is skipped without an error and does
// not block a later row with the same id.
void TrustedRelyingParties::mergeDirectory(const std::vector<TrustedRelyingParty>& parties) {
    const std::lock_guard lock(mutex_);
    for (const TrustedRelyingParty& party : parties) {
        const bool present = std::any_of(parties_.begin(), parties_.end(),
                                         [&party](const TrustedRelyingParty& row) { return row.id == party.id; });
        if (!present && trustedOrigin(party.origin, serviceDomain_)) parties_.push_back(party);
    }
}

std::vector<TrustedRelyingParty> TrustedRelyingParties::all() const {
    const std::lock_guard lock(mutex_);
    return parties_;
}

// Spaces around the account's issuer are ignored but case is not: " Postrix " matches the issuer
// "Postrix" and "postrix" does not. A blank label or issuer never matches.
bool isTrustedScanLoginAccount(const TrustedRelyingParty& party, const AuthAccount& account) {
    const std::string_view issuer = trimWhitespace(account.issuer);
    if (trimWhitespace(account.label).empty() || issuer.empty()) return false;
    if (issuer == party.accountIssuer) return true;
    // Form Wright accounts also come with these issuer spellings.
    return party.accountIssuer == "Form Wright" && (issuer == "FormWright" || issuer == "Form Wright 2");
}

}  // namespace zelvio
