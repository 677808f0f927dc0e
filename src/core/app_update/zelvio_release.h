#pragma once
// The newest published release of this edition as the update manifest describes it, and the rules that decide
// whether it is newer than the installed app. Every manifest value is checked before anything uses it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace zelvio {

struct ZelvioRelease {
    std::string version;
    std::int64_t buildNumber = 0;
    std::string label;
    std::string file;
    std::int64_t sizeBytes = 0;
    std::string sha256;  // 64 lower-case hex digits
    // Never taken from the manifest: "https://" + authHost + "/downloads/" + file.
    std::string downloadUrl;
    std::vector<std::string> changelog;

    // One edition's entry of the manifest. Raises FormatError (or TypeError for a "publishedAt" that is no
    // string) with the texts of the update service.
    static ZelvioRelease fromManifest(const Json& entry, std::string_view authHost);

    bool operator==(const ZelvioRelease&) const = default;
};

// The release of the edition `manifestKey` in a whole manifest document: its body as the server sent it. Raises
// FormatError for a document that is no JSON object or an entry that is no object, StateError when the edition has
// no entry (absent or null), and the errors of fromManifest.
ZelvioRelease readManifest(std::string_view body, std::string_view manifestKey, std::string_view authHost);

struct ZelvioUpdateCheck {
    std::string installedVersion;
    std::int64_t installedBuildNumber = 0;  // 0: the platform gave none
    ZelvioRelease release;

    // A higher release build number decides when the installed one is known; otherwise the versions do. Raises
    // FormatError when the installed version is no semantic version.
    bool updateAvailable() const;
};

// The only place packages come from: https on the authentication host, no port, no user information, no query
// or fragment text, and a path of exactly "/downloads/<name>".
bool isTrustedZelvioDownloadUrl(std::string_view url, std::string_view authHost);

// Compares major, minor and patch; anything after "-" or "+" is ignored. Negative when a is lower. Raises
// FormatError "Invalid semver: <text>" for a side without exactly three dot-separated parts, and FormatError for
// a part that is no decimal integer.
int compareSemver(std::string_view a, std::string_view b);

}  // namespace zelvio
