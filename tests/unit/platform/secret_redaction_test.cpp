#include "platform/secret_redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zelvio {
namespace {

TEST(WithoutSecrets, HidesEveryStretchASecretCovers) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string_view> secrets;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"every occurrence", "token abcd and abcd", {"abcd"}, "token [hidden] and [hidden]"},
        {"no secret in the text", "Could not connect", {"abcd"}, "Could not connect"},
        {"short values stay", "a [hid] b", {"hid", "[", "]", "abc"}, "a [hid] b"},
        // Each of these is found again inside its own replacement when the search restarts there.
        {"the replacement itself", "x [hidden] y", {"[hidden]"}, "x [hidden] y"},
        {"a part of the replacement", "hidden and idde", {"hidden", "idde"}, "[hidden] and [hidden]"},
        {"the replacement's closing part", "den] den]", {"den]"}, "[hidden] [hidden]"},
        {"overlapping occurrences of one secret", "aaaaaa!", {"aaaa"}, "[hidden]!"},
        {"two secrets that overlap", "Xabcdef", {"abcd", "cdef"}, "X[hidden]"},
        {"one secret inside another", "1234567890", {"34567", "4567"}, "12[hidden]890"},
        {"an empty text", "", {"abcd"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withoutSecrets(c.text, c.secrets), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace zelvio
