#include "core/deep_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zelvio {
namespace {

using namespace std::string_literals;

TEST(DeepLink, ReadsThePiecesWithUriRules) {
    const struct {
        std::string text;
        DeepLink link;
    } cases[] = {
        // Scheme and host lower-cased; path and query kept as written.
        {"ZeLvIo://ToTp/Add?Payload=X", {"zelvio", "totp", {"Add"}, false, true, {{"Payload", "X"}}, false}},
        // Percent-decoding without "+" as space; an encoded "/" stays inside its segment.
        {"zelvio://h/a%20b/%2F?%41=%42%2B+c", {"zelvio", "h", {"a b", "/"}, false, true, {{"A", "B++c"}}, false}},
        // A name without "=" has no value; "=" with nothing after it has an empty one.
        {"zelvio://h?flag&=v&e=&k=a=b",
         {"zelvio", "h", {}, false, true, {{"flag", std::nullopt}, {"", "v"}, {"e", ""}, {"k", "a=b"}}, false}},
        // Empty pieces between "&" are no parameters.
        {"zelvio://h?&a&&b=1&", {"zelvio", "h", {}, false, true, {{"a", std::nullopt}, {"b", "1"}}, false}},
        // Decoded once only, and a decoded NUL is kept rather than ending the text.
        {"zelvio://h/a%00b?k%2525=v%00w", {"zelvio", "h", {"a\0b"s}, false, true, {{"k%25", "v\0w"s}}, false}},
        {"zelvio://h", {"zelvio", "h", {}, false, false, {}, false}},
        {"zelvio://h/", {"zelvio", "h", {}, true, false, {}, false}},
        {"zelvio://h/x/", {"zelvio", "h", {"x", ""}, false, false, {}, false}},
        {"zelvio://h//", {"zelvio", "h", {"", ""}, false, false, {}, false}},
        // "?" and "#" count even with nothing after them.
        {"zelvio://h/x?", {"zelvio", "h", {"x"}, false, true, {}, false}},
        {"zelvio://h/x#", {"zelvio", "h", {"x"}, false, false, {}, true}},
        {"zelvio://h/x?#", {"zelvio", "h", {"x"}, false, true, {}, true}},
        {"zelvio://h/x#a?b=c", {"zelvio", "h", {"x"}, false, false, {}, true}},
        // No authority: no host.
        {"zelvio:import/x", {"zelvio", "", {"import", "x"}, false, false, {}, false}},
        {"zelvio:/", {"zelvio", "", {}, true, false, {}, false}},
        {"zelvio:///x", {"zelvio", "", {"x"}, false, false, {}, false}},
        {"zelvio://user@H:80/x", {"zelvio", "h", {"x"}, false, false, {}, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<DeepLink> link = parseDeepLink(c.text);
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(link->scheme, c.link.scheme);
        EXPECT_EQ(link->host, c.link.host);
        EXPECT_EQ(link->pathSegments, c.link.pathSegments);
        EXPECT_EQ(link->pathIsSlash, c.link.pathIsSlash);
        EXPECT_EQ(link->hasQuery, c.link.hasQuery);
        EXPECT_EQ(link->query, c.link.query);
        EXPECT_EQ(link->hasFragment, c.link.hasFragment);
    }
}

TEST(DeepLink, RefusesTextThatIsNotAUriWithAScheme) {
    for (const std::string& text :
         {""s, "relative/x"s, "/x"s, "//h/x"s, "1zelvio://h"s, "zelvio://h/a b"s, "zelvio://h/%zz"s, "zelvio://h/%4"s,
          "zelvio://h/\xC3\xA9"s, "zelvio://h/x\0y"s, "zelvio://h/x\n"s, "zelvio://h[/x"s}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(parseDeepLink(text).has_value());
    }
}

}  // namespace
}  // namespace zelvio
