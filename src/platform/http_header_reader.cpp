#include "platform/http_header_reader.h"

#include <algorithm>
#include <limits>

#include "base/errors.h"
#include "base/text.h"

namespace zelvio {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int parseStatus(std::string_view statusLine) {
    // "HTTP/1.1 200 OK" or "HTTP/2 200"
    const auto space = statusLine.find(' ');
    if (space == std::string_view::npos || statusLine.size() < space + 4) return 0;
    int status = 0;
    for (const char digit : statusLine.substr(space + 1, 3)) {
        if (digit < '0' || digit > '9') return 0;
        status = status * 10 + (digit - '0');
    }
    return status;
}

}  // namespace

const HttpHeader* findHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
    const std::string lowerName = asciiLower(name);
    const auto found = std::ranges::find_if(headers, [&](const HttpHeader& header) {
        return header.name.size() == name.size() && asciiLower(header.name) == lowerName;
    });
    return found == headers.end() ? nullptr : &*found;
}

void HttpHeaderReader::readLine(std::string_view line) {
    headBytes_ += line.size();
    if (headBytes_ > kMaxHeadBytes) {
        throw NetworkError("The response headers are larger than " + std::to_string(kMaxHeadBytes) + " bytes");
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new response (after a 1xx) replaces what came before.
        status_ = parseStatus(line);
        headers_.clear();
        done_ = false;
    } else if (line.empty()) {
        if (status_ >= 200) done_ = true;
    } else if (done_) {
        // Trailers after a chunked body are not response headers.
    } else if ((line.front() == ' ' || line.front() == '\t') && !headers_.empty()) {
        headers_.back().value += ' ';
        headers_.back().value += trimmed(line);
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        headers_.push_back({std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1)))});
    }
}

std::optional<std::uint64_t> HttpHeaderReader::contentLength() const {
    const HttpHeader* header = findHeader(headers_, "Content-Length");
    if (header == nullptr || header->value.empty()) return std::nullopt;
    std::uint64_t length = 0;
    for (const char digit : header->value) {
        if (digit < '0' || digit > '9') return std::nullopt;
        const auto value = static_cast<std::uint64_t>(digit - '0');
        if (length > (std::numeric_limits<std::uint64_t>::max() - value) / 10) return std::nullopt;
        length = length * 10 + value;
    }
    return length;
}

}  // namespace zelvio
