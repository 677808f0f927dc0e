#pragma once
// A response's status and header lines, read one at a time as they arrive, within a size cap.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvio {

struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};

// The first header of that name, compared without regard to case.
const HttpHeader* findHeader(const std::vector<HttpHeader>& headers, std::string_view name);

class HttpHeaderReader {
public:
    // For every line of the answer's head together, interim (1xx) responses and trailers included.
    static constexpr std::size_t kMaxHeadBytes = std::size_t{64} * 1024;

    // One line, with or without its line break. Raises NetworkError once the lines pass kMaxHeadBytes.
    void readLine(std::string_view line);

    int status() const { return status_; }
    // The final (non-1xx) status and all its headers have arrived.
    bool done() const { return done_; }
    const std::vector<HttpHeader>& headers() const { return headers_; }
    std::vector<HttpHeader> takeHeaders() { return std::move(headers_); }
    // The Content-Length when it is a plain decimal number that fits 64 bits.
    std::optional<std::uint64_t> contentLength() const;

private:
    int status_ = 0;
    std::vector<HttpHeader> headers_;  // names as received, in order
    bool done_ = false;
    std::size_t headBytes_ = 0;
};

}  // namespace zelvio
