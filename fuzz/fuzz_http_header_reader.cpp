// Response heads as curl hands them over, one line per call, through the header reader, and error texts with the
// request's secrets through withoutSecrets; the first byte picks which. Only NetworkError (the head's cap) may
// leave the reader, what it keeps stays within the cap, a finished head has a final status and a Content-Length
// it reports is the header's own digits. A secret of 4 bytes or more that shares no letter with "[hidden]" never
// survives redaction, and a text without secrets comes back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "platform/http_header_reader.h"
#include "platform/secret_redaction.h"

namespace {

using namespace zelvio;

void require(bool condition) {
    if (!condition) std::abort();
}

// The pieces between line feeds; with `keepBreaks`, each but the last keeps its own.
std::vector<std::string_view> splitLines(std::string_view text, bool keepBreaks) {
    std::vector<std::string_view> lines;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        lines.push_back(text.substr(0, keepBreaks ? end + 1 : end));
        text.remove_prefix(end + 1);
    }
    lines.push_back(text);
    return lines;
}

void checkHead(const HttpHeaderReader& reader) {
    std::size_t kept = 0;
    for (const HttpHeader& header : reader.headers()) kept += header.name.size() + header.value.size();
    require(kept <= HttpHeaderReader::kMaxHeadBytes);
    if (reader.done()) require(reader.status() >= 200);
    if (const auto length = reader.contentLength()) {
        const HttpHeader* header = findHeader(reader.headers(), "Content-Length");
        require(header != nullptr);
        const std::string_view digits(header->value);
        const auto first = digits.find_first_not_of('0');
        require(std::to_string(*length) == (first == std::string_view::npos ? "0" : digits.substr(first)));
    }
}

void readHead(std::string_view head) {
    HttpHeaderReader reader;
    try {
        for (const std::string_view line : splitLines(head, true)) {
            reader.readLine(line);
            checkHead(reader);
        }
    } catch (const NetworkError&) {
        require(head.size() > HttpHeaderReader::kMaxHeadBytes);
    }
}

void redact(std::string_view input) {
    const std::vector<std::string_view> lines = splitLines(input, false);
    const std::string_view text = lines.front();
    const std::vector<std::string_view> secrets(lines.begin() + 1, lines.end());
    const std::string result = withoutSecrets(text, secrets);
    bool anyFound = false;
    for (const std::string_view secret : secrets) {
        if (secret.size() < 4) continue;
        anyFound = anyFound || text.find(secret) != std::string_view::npos;
        if (secret.find_first_of("[hiden]") == std::string_view::npos) {
            require(result.find(secret) == std::string::npos);
        }
    }
    if (!anyFound) require(result == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        readHead(rest);
    } else {
        redact(rest);
    }
    return 0;
}
