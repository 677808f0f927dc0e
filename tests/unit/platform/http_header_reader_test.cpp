/*
 * Feeds raw header lines one at a time into the reader and inspects what remains: the status and
 * headers of the final response. Interim 1xx heads are read and dropped, a blank line ends a head,
 * and lines after the final head are ignored. The reader keeps a running byte count across heads,
 * so the size cap covers the whole exchange.
 */
#include "platform/http_header_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"

namespace zelvio {
namespace {

HttpHeaderReader read(const std::vector<std::string>& lines) {
    HttpHeaderReader reader;
    for (const std::string& line : lines) reader.readLine(line);
    return reader;
}

// The folded line joins the previous value with a single space, the line without a colon is
// skipped, and a header with nothing after its colon is kept with an empty value.
TEST(HttpHeaderReader, ReadsTheFinalResponsesHead) {
    const HttpHeaderReader reader = read({
        "HTTP/1.1 100 Continue\r\n",
        "X-Interim: yes\r\n",
        "\r\n",
        "HTTP/2 201\r\n",
        "Content-Type:  application/json \t\r\n",
        "X-Folded: first\r\n",
        " \tsecond  \r\n",
        "no colon here\r\n",
        "Empty:\r\n",
        "\r\n",
        "X-Trailer: after the body\r\n",
    });
    EXPECT_TRUE(reader.done());
    EXPECT_EQ(reader.status(), 201);
    EXPECT_EQ(
        reader.headers(),
        (std::vector<HttpHeader>{{"Content-Type", "application/json"}, {"X-Folded", "first second"}, {"Empty", ""}}));
    ASSERT_NE(findHeader(reader.headers(), "content-TYPE"), nullptr);
    EXPECT_EQ(findHeader(reader.headers(), "content-TYPE")->value, "application/json");
    EXPECT_EQ(findHeader(reader.headers(), "X-Interim"), nullptr);
}

TEST(HttpHeaderReader, NotDoneBeforeTheFinalResponsesEnd) {
    EXPECT_FALSE(read({"HTTP/1.1 103 Early Hints\r\n", "\r\n"}).done());
    EXPECT_FALSE(read({"HTTP/1.1 200 OK\r\n", "A: b\r\n"}).done());
    EXPECT_FALSE(read({"HTTP/1.1 2x0 OK\r\n", "\r\n"}).done()) << "a status that is no number";
}

TEST(HttpHeaderReader, ContentLengthOnlyWhenPlainDecimal) {
    // The largest accepted value is 2^64 - 1, and one more must give no value rather than wrap to
    // 0. These lines have no line ending, so the reader must also cope with bare text.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"Content-Length: 0", 0},
        {"content-length: 1073741824", 1073741824},
        {"Content-Length: 18446744073709551615", 18446744073709551615U},
        {"Content-Length: 18446744073709551616", std::nullopt},
        {"Content-Length: 99999999999999999999", std::nullopt},
        {"Content-Length: -1", std::nullopt},
        {"Content-Length: 12, 12", std::nullopt},
        {"Content-Length:", std::nullopt},
        {"X-Other: 5", std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(read({"HTTP/1.1 200 OK", line, ""}).contentLength(), expected) << line;
    }
}

TEST(HttpHeaderReader, RefusesAHeadPastItsCap) {
    HttpHeaderReader reader;
    const std::string line = "X-Filler: " + std::string(1000, 'x') + "\r\n";
    reader.readLine("HTTP/1.1 200 OK\r\n");
    // The status line already fed is 15 characters plus CR and LF. The loop then adds lines while
    // they fit, a total equal to the cap included, so the next one must cross it.
    std::size_t taken = 17;
    while (taken + line.size() <= HttpHeaderReader::kMaxHeadBytes) {
        reader.readLine(line);
        taken += line.size();
    }
    EXPECT_THROW(reader.readLine(line), NetworkError);
    // Interim responses count as well: an endless run of them is no way around the cap.
    const auto endlessInterims = [] {
        HttpHeaderReader interim;
        // Each round adds 25 bytes, so the cap is crossed long before the loop ends unless the
        // count restarts with each interim head.
        for (std::size_t i = 0; i <= HttpHeaderReader::kMaxHeadBytes; ++i) {
            interim.readLine("HTTP/1.1 100 Continue\r\n");
            interim.readLine("\r\n");
        }
    };
    EXPECT_THROW(endlessInterims(), NetworkError);
}

}  // namespace
}  // namespace zelvio
