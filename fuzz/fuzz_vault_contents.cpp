// Any document that reads as a vault must write back to text that reads as the same vault, and writing that
// again must give the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/errors.h"
#include "core/json.h"
#include "core/vault_contents.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvio;
    VaultContents vault;
    try {
        const Json document = parseJsonDocument(std::string_view(reinterpret_cast<const char*>(data), size));
        if (!document.is_object()) return 0;
        vault = VaultContents::fromJson(document);
    } catch (const FormatError&) {
        return 0;
    } catch (const TypeError&) {
        return 0;
    }
    // From here on nothing may fail: what was read must write and read back.
    const std::string written = dumpJson(vault.toJson());
    const VaultContents reread = VaultContents::fromJson(parseJsonDocument(written));
    require(reread == vault);
    require(dumpJson(reread.toJson()) == written);
    return 0;
}
