#pragma once
// The update manifest and the package it names, on the authentication host. One release per server; a test that
// needs the service to misbehave starts its own server with the case it wants.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "virtual_hosts.h"

namespace zelvio::devserver {

enum class ReleaseCase {
    normal,
    noEntry,          // the manifest names other editions only
    nullEntry,        // this edition's entry is null
    wrongDigest,      // the manifest's digest is not the package's
    noContentLength,  // the package comes chunked
    slowBody,         // the package trickles out in small pieces
    cutBody,          // the connection ends half-way through the announced length
    manifest404,
    manifest500,
    package404,
    package500,
};

// Nothing for an unknown name.
std::optional<ReleaseCase> parseReleaseCase(std::string_view name);

struct PublishedPackage {
    std::filesystem::path path;
    std::string file;  // the name it is published under
    std::uint64_t sizeBytes = 0;
    std::string sha256;  // lower-case hex
};

// `given` when there is one (the build's Debian package), otherwise `generatedSize` bytes of noise written into
// `directory`.
PublishedPackage publishPackage(const std::optional<std::filesystem::path>& given, std::uint64_t generatedSize,
                                const std::filesystem::path& directory);

// GET /downloads/version.json and GET /downloads/<file>.
void addReleaseDownloads(VirtualHosts& hosts, const PublishedPackage& package, ReleaseCase which);

}  // namespace zelvio::devserver
