/*
 * Reads an update manifest, turns one platform's entry into a release and decides whether that
 * release is newer than the installed app. Required fields are checked before the release is
 * filled, and bad ones leave as exceptions, so callers do not get a half-read release. The
 * download address is built from the given host and the file name, then held to the same rule that
 * is offered to callers for any address. Versions are compared as three numbers.
 */
#include "core/app_update/zelvio_release.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "base/errors.h"
#include "base/iso8601.h"
#include "base/text.h"
#include "core/parsed_uri.h"

namespace zelvio {
namespace {

// The first text is for a member that is missing or cannot be read as its type, including an
// unparsable timestamp. The second is for a file name or digest that is present but breaks its
// rules.
constexpr const char* kIncomplete = "Zelvio update metadata is incomplete";
constexpr const char* kInvalid = "Zelvio update metadata is invalid";
constexpr const char* kUntrusted = "Zelvio download URL is not trusted";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A JSON number as a whole number, its fraction dropped; nothing for another type or one beyond 64 bits.
std::optional<std::int64_t> wholeNumber(const Json* value) {
    if (value == nullptr) return std::nullopt;
    // is_number_integer() is also true for unsigned values; these are left to the next branch,
    // which checks their range.
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_float()) {
        // 12.9 becomes 12. The range test is written as a negation so that NaN, which fails both
        // comparisons, is refused too.
        const double number = std::trunc(value->get<double>());
        // 2^63 is the first double past the range; its negative is the last one inside.
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// Null stands for a missing member as well as one of another type. The pointer leads into the JSON
// value, which must outlive it.
const std::string* stringMember(const Json* value) {
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Without "/", "%", "?" or "#" among the allowed characters, the name stays a single path segment
// in the download address. The prefix alone is not enough.
bool isPackageFileName(std::string_view file) {
    constexpr std::string_view prefix = "zelvio-";
    if (file.size() <= prefix.size() || file.substr(0, prefix.size()) != prefix) return false;
    for (const char c : file.substr(prefix.size())) {
        const bool allowed =
            isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

// A SHA-256 digest is 32 bytes, so 64 hex digits. Both cases are accepted; fromManifest stores
// lower case.
bool isHexDigest(std::string_view digest) {
    if (digest.size() != 64) return false;
    for (const char c : digest) {
        if (!isDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

std::array<std::int64_t, 3> parseSemver(std::string_view text) {
    // Everything from the first "-" or "+" is cut off: "1.4.0-beta" and "1.4.0" give the same
    // numbers.
    const std::string_view core = text.substr(0, text.find_first_of("-+"));
    std::array<std::string_view, 3> parts;
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const auto dot = core.find('.', start);
        if (count == parts.size()) throw FormatError("Invalid semver: " + std::string(text));
        parts[count++] = core.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (count != parts.size()) throw FormatError("Invalid semver: " + std::string(text));

    std::array<std::int64_t, 3> numbers{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view digits = parts[i];
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);  // from_chars takes only "-"
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, numbers[i]);
        // Refuses an empty part as in "1..3", leftover characters as in "1.2x.3", and a number
        // beyond 64 bits.
        if (digits.empty() || error != std::errc() || stop != end || (digits.front() == '-' && digits.size() == 1)) {
            throw FormatError("Invalid radix-10 number: " + std::string(parts[i]));
        }
    }
    return numbers;
}

}  // namespace

ZelvioRelease ZelvioRelease::fromManifest(const Json& entry, std::string_view authHost) {
    const Json* published = findMember(entry, "publishedAt");
    // Another type is a TypeError, but a missing or null publishedAt passes here and is refused
    // further down as incomplete.
    if (published != nullptr && !published->is_null() && !published->is_string()) {
        throw TypeError("publishedAt is not a string");
    }
    const std::string* version = stringMember(findMember(entry, "version"));
    const std::string* label = stringMember(findMember(entry, "label"));
    const std::string* file = stringMember(findMember(entry, "file"));
    const std::string* digest = stringMember(findMember(entry, "sha256"));
    const std::optional<std::int64_t> buildNumber = wholeNumber(findMember(entry, "buildNumber"));
    const std::optional<std::int64_t> sizeBytes = wholeNumber(findMember(entry, "sizeBytes"));
    const std::string* publishedText = stringMember(published);
    const bool timestamp = publishedText != nullptr && parseIso8601(*publishedText);
    if (version == nullptr || label == nullptr || file == nullptr || digest == nullptr || !buildNumber || !sizeBytes ||
        !timestamp) {
        throw FormatError(kIncomplete);
    }
    // The file name must carry the version: for "1.4.0" it has to contain "-v1.4.0-", as
    // "zelvio-v1.4.0-x" does. The comparison of the version with itself below is there only to
    // throw if it does not parse.
    if (!isPackageFileName(*file) || file->find("-v" + *version + "-") == std::string::npos || !isHexDigest(*digest)) {
        throw FormatError(kInvalid);
    }
    (void)compareSemver(*version, *version);

    ZelvioRelease release;
    release.downloadUrl = "https://" + std::string(authHost) + "/downloads/" + *file;
    if (!isTrustedZelvioDownloadUrl(release.downloadUrl, authHost)) throw FormatError(kUntrusted);
    release.version = *version;
    release.buildNumber = *buildNumber;
    release.label = *label;
    release.file = *file;
    release.sizeBytes = *sizeBytes;
    release.sha256 = asciiLower(*digest);
    // The changelog is optional: anything but an array gives an empty list, and entries that are
    // not strings are skipped.
    if (const Json* notes = findMember(entry, "changelog"); notes != nullptr && notes->is_array()) {
        for (const Json& note : *notes) {
            if (note.is_string()) release.changelog.push_back(note.get<std::string>());
        }
    }
    return release;
}

ZelvioRelease readManifest(std::string_view body, std::string_view manifestKey, std::string_view authHost) {
    const Json manifest = parseJsonDocument(body);
    if (!manifest.is_object()) throw FormatError("Invalid Zelvio update manifest");
    const Json* entry = findMember(manifest, manifestKey);
    // A missing or null entry means nothing is published for the platform, which is a StateError;
    // a malformed manifest is a FormatError.
    if (entry == nullptr || entry->is_null()) throw StateError("No Zelvio release is published for this platform");
    if (!entry->is_object()) throw FormatError("Invalid Zelvio platform metadata");
    return ZelvioRelease::fromManifest(*entry, authHost);
}

bool ZelvioUpdateCheck::updateAvailable() const {
    // A higher build number is enough, even with equal versions: 41 installed and 42 released is
    // an update. An installed number of 0 or less is ignored, and then the version alone decides.
    if (installedBuildNumber > 0 && installedBuildNumber < release.buildNumber) return true;
    return compareSemver(release.version, installedVersion) > 0;
}

bool isTrustedZelvioDownloadUrl(std::string_view url, std::string_view authHost) {
    ParsedUri parsed;
    if (!parsed.parseAbsolute(url)) return false;
    const UriUriA& uri = parsed.uri;
    if (asciiLower(uriRangeText(uri.scheme)) != "https") return false;
    if (asciiLower(uriRangeText(uri.hostText)) != asciiLower(authHost)) return false;
    if (uri.portText.first != nullptr || uri.userInfo.first != nullptr) return false;
    if (!uriRangeText(uri.query).empty() || !uriRangeText(uri.fragment).empty()) return false;
    std::vector<std::string_view> segments;
    for (const UriPathSegmentA* segment = uri.pathHead; segment != nullptr; segment = segment->next) {
        segments.push_back(uriRangeText(segment->text));
    }
    // Exactly two segments are needed: "/downloads/a/b" has three, and "/downloads/" ends in an
    // empty one.
    return segments.size() == 2 && segments[0] == "downloads" && !segments[1].empty();
}

int compareSemver(std::string_view a, std::string_view b) {
    const auto left = parseSemver(a);
    const auto right = parseSemver(b);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The first differing number decides, compared as a number: 1.10.0 is above 1.9.0.
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

}  // namespace zelvio
