// Any document that reads as a vault must write back to text that reads as the same vault, and writing that
// again must give the same bytes. The streaming reader must agree with the tree reader on every input: the
// same vault, or the same error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <typeinfo>

#include "base/errors.h"
#include "core/json.h"
#include "core/vault_contents.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

struct Outcome {
    std::optional<zelvio::VaultContents> vault;
    const std::type_info* errorType = nullptr;
    std::string description;
};

template <class Read>
Outcome outcomeOf(Read read) {
    try {
        return {read(), nullptr, {}};
    } catch (const zelvio::FormatError& error) {
        return {std::nullopt, &typeid(error), error.description()};
    } catch (const zelvio::TypeError& error) {
        return {std::nullopt, &typeid(error), error.description()};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvio;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Outcome tree = outcomeOf([&] {
        const Json document = parseJsonDocument(text);
        if (!document.is_object()) throw FormatError("Invalid vault contents");
        return VaultContents::fromJson(document);
    });
    const Outcome stream = outcomeOf([&] { return VaultContents::parse(text); });
    require(tree.vault == stream.vault && tree.errorType == stream.errorType && tree.description == stream.description);
    if (!tree.vault) return 0;

    // From here on nothing may fail: what was read must write and read back.
    const std::string written = dumpJson(tree.vault->toJson());
    const VaultContents reread = VaultContents::parse(written);
    require(reread == *tree.vault);
    require(dumpJson(reread.toJson()) == written);
    return 0;
}
