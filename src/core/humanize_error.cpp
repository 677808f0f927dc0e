#include "core/humanize_error.h"

#include <string_view>

#include "base/errors.h"
#include "base/text.h"

namespace zelvio {

std::string humanizeZelvioError(const std::exception& error) {
    const auto* zelvioError = dynamic_cast<const ZelvioError*>(&error);
    if (const auto* formatError = dynamic_cast<const FormatError*>(&error);
        formatError != nullptr && !formatError->message().empty()) {
        return formatError->message();
    }
    std::string description = zelvioError != nullptr ? zelvioError->description() : error.what();
    std::string_view rest = description;
    constexpr std::string_view kStatePrefix = "Bad state:";
    if (!rest.starts_with(kStatePrefix)) return description;
    rest.remove_prefix(kStatePrefix.size());
    // Only the white space right after the prefix goes; the trimmed view tells where the text starts.
    rest.remove_prefix(static_cast<std::size_t>(trimWhitespace(rest).data() - rest.data()));
    return std::string(rest);
}

}  // namespace zelvio
