// Update manifests as the server sends them: only the service's own error kinds may come out, and an accepted
// release holds what the download relies on (a trusted URL built from a well-formed name, a lower-case digest).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/errors.h"
#include "core/app_update/zelvio_release.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr std::string_view kHost = "auth.vesk.test";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvio;
    try {
        const ZelvioRelease release =
            readManifest(std::string_view(reinterpret_cast<const char*>(data), size), "zelvioUbuntuTouch", kHost);
        require(isTrustedZelvioDownloadUrl(release.downloadUrl, kHost));
        require(release.file.rfind("zelvio-", 0) == 0 && release.file.find('/') == std::string::npos);
        require(release.sha256.size() == 64 &&
                release.sha256.find_first_not_of("0123456789abcdef") == std::string::npos);
        require(compareSemver(release.version, release.version) == 0);
    } catch (const FormatError&) {
    } catch (const StateError&) {
    } catch (const TypeError&) {
    }
    return 0;
}
