#pragma once
// zelvio:// links as an RFC 3986 parser reads them (liburiparser): the pieces the link rules look at, with
// scheme and host in lower case and every path segment and query name and value percent-decoded.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvio {

struct DeepLink {
    std::string scheme;  // lower case
    std::string host;    // lower case; empty without an authority
    // The path's segments, decoded; "/" alone gives no segment, "/x/" gives "x" and "".
    std::vector<std::string> pathSegments;
    bool pathIsSlash = false;  // the path is exactly "/"
    bool hasQuery = false;     // a "?" is present, even with nothing after it
    // name, value in order, both decoded ("a+b" keeps its "+"); a parameter without "=" has no value. Empty
    // pieces ("a&&b", a trailing "&") are not parameters.
    std::vector<std::pair<std::string, std::optional<std::string>>> query;
    bool hasFragment = false;  // a "#" is present, even with nothing after it
};

// The link as the parser reads it; std::nullopt for text that is not a URI reference with a scheme.
std::optional<DeepLink> parseDeepLink(std::string_view text);

}  // namespace zelvio
