#pragma once
// liburiparser's parse result, freed with its owner, for the readers of links and origins.

#include <uriparser/Uri.h>

#include <cstddef>
#include <string_view>

namespace zelvio {

struct ParsedUri {
    UriUriA uri{};
    bool parsed = false;

    ParsedUri() = default;
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;
    ~ParsedUri() {
        if (parsed) uriFreeUriMembersA(&uri);
    }

    // Any RFC 3986 URI reference, relative ones included; false for text that is none. Call once.
    bool parse(std::string_view text) {
        const char* errorPos = nullptr;
        parsed = uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPos) == URI_SUCCESS;
        return parsed;
    }
    // An absolute URI, one with a scheme.
    bool parseAbsolute(std::string_view text) { return parse(text) && uri.scheme.first != nullptr; }
};

// The text of a range; empty for an absent piece.
inline std::string_view uriRangeText(const UriTextRangeA& range) {
    if (range.first == nullptr) return {};
    return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
}

}  // namespace zelvio
