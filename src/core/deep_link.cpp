#include "core/deep_link.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <memory>

#include "base/text.h"
#include "core/parsed_uri.h"

namespace zelvio {
namespace {

struct QueryListDeleter {
    void operator()(UriQueryListA* list) const noexcept { uriFreeQueryListA(list); }
};
using QueryList = std::unique_ptr<UriQueryListA, QueryListDeleter>;

std::string lowerAscii(const UriTextRangeA& range) {
    return asciiLower(std::string_view(range.first, static_cast<std::size_t>(range.afterLast - range.first)));
}

// Percent-decodes with URI rules ("+" stays "+"); a decoded %00 is kept, as the returned end tells the length.
std::string unescape(const char* first, const char* afterLast) {
    std::string text(first, afterLast);
    const char* end = uriUnescapeInPlaceExA(text.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

std::string unescape(const char* nulTerminated) {
    return unescape(nulTerminated, nulTerminated + std::char_traits<char>::length(nulTerminated));
}

// The parser's query splitting decodes each name and value into a C string, which would cut a value at a
// decoded %00. Splitting a copy whose "%" are escaped as "%25" yields the raw pieces, decoded here instead.
std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> dissectQuery(
    const UriTextRangeA& range) {
    std::string raw;
    for (const char* p = range.first; p != range.afterLast; ++p) {
        if (*p == '%')
            raw += "%25";
        else
            raw += *p;
    }
    UriQueryListA* head = nullptr;
    int count = 0;
    const int status =
        uriDissectQueryMallocExA(&head, &count, raw.data(), raw.data() + raw.size(), URI_FALSE, URI_BR_DONT_TOUCH);
    const QueryList list(head);
    if (status != URI_SUCCESS) return std::nullopt;
    std::vector<std::pair<std::string, std::optional<std::string>>> items;
    for (const UriQueryListA* item = list.get(); item != nullptr; item = item->next) {
        std::optional<std::string> value;
        if (item->value != nullptr) value = unescape(item->value);
        items.emplace_back(unescape(item->key), std::move(value));
    }
    return items;
}

}  // namespace

std::optional<DeepLink> parseDeepLink(std::string_view text) {
    ParsedUri parsed;
    if (!parsed.parse(text)) return std::nullopt;
    const UriUriA& uri = parsed.uri;
    if (uri.scheme.first == nullptr) return std::nullopt;

    DeepLink link;
    link.scheme = lowerAscii(uri.scheme);
    const bool hasAuthority = uri.hostText.first != nullptr;
    if (hasAuthority) link.host = lowerAscii(uri.hostText);
    for (const UriPathSegmentA* segment = uri.pathHead; segment != nullptr; segment = segment->next) {
        link.pathSegments.push_back(unescape(segment->text.first, segment->text.afterLast));
    }
    // After an authority the parser reads "/" as one empty segment; without one, as an absolute empty path.
    if (hasAuthority && link.pathSegments.size() == 1 && link.pathSegments.front().empty()) {
        link.pathSegments.clear();
        link.pathIsSlash = true;
    } else if (!hasAuthority && uri.absolutePath == URI_TRUE && uri.pathHead == nullptr) {
        link.pathIsSlash = true;
    }
    if (uri.query.first != nullptr) {
        link.hasQuery = true;
        auto query = dissectQuery(uri.query);
        if (!query) return std::nullopt;
        link.query = std::move(*query);
    }
    link.hasFragment = uri.fragment.first != nullptr;
    return link;
}

}  // namespace zelvio
