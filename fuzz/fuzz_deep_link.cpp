// Link text through the URI reader and the import-link rules: only FormatError may come out, the reader's
// pieces keep their documented form, and an accepted import link is one of the two forms.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "core/deep_link.h"
#include "core/zelvio_payload.h"

namespace {

using zelvio::ZelvioPayload;

// A fixed time, so that an input gives the same result on every run and both decodes below see the
// same clock.
const std::chrono::system_clock::time_point kNow{std::chrono::seconds(1'750'000'000)};

// Unlike assert, this still checks when NDEBUG is defined.
void require(bool condition) {
    if (!condition) std::abort();
}

bool hasUpperCase(std::string_view text) {
    for (const char c : text) {
        if (c >= 'A' && c <= 'Z') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Outside the try block: malformed text has to come back as an empty optional, and an
    // exception from here ends the run.
    const std::optional<zelvio::DeepLink> link = zelvio::parseDeepLink(text);
    if (link) {
        require(!link->scheme.empty() && !hasUpperCase(link->scheme) && !hasUpperCase(link->host));
        require(!link->pathIsSlash || link->pathSegments.empty());
        // One direction only: a bare "?" may set hasQuery and leave the query empty.
        require(link->hasQuery || link->query.empty());
    }

    std::optional<zelvio::AuthAccount> account;
    try {
        account = ZelvioPayload::decodeDeepLink(text, kNow);
    } catch (const zelvio::FormatError&) {
        return 0;
    }
    // The single path segment checked here is what lets the lines below call pathSegments.front().
    require(link && link->scheme == "zelvio" && !link->hasFragment && link->pathSegments.size() == 1);
    const bool addForm = link->host == "totp" && link->pathSegments.front() == "add" && link->query.size() == 1;
    const bool importForm = link->host == "import" && !link->hasQuery;
    require(addForm || importForm);
    // A parameter without a value counts as an empty payload; its name is not checked.
    const std::string payload = addForm ? link->query.front().second.value_or("") : link->pathSegments.front();
    // No catch here, so a payload that fails to decode alone after its link was accepted also ends
    // the run.
    require(ZelvioPayload::decodeBase64Url(payload, kNow) == *account);
    return 0;
}
