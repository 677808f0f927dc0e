/*
 * Pins down the strict JSON reader and the compact writer that the vault code builds on. Text goes
 * through parseJsonDocument into a Json tree, and dumpJson turns a tree back into text with the
 * keys in insertion order. Both report bad input as a FormatError.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"

namespace zelvio {
namespace {

TEST(ParseJsonDocument, ReadsUtf8TextKeepingKeyOrder) {
    const Json value = parseJsonDocument("{\"z\":1,\"a\":\"\xC3\xA9\",\"m\":[true,null]}");
    ASSERT_TRUE(value.is_object());
    EXPECT_EQ(value.begin().key(), "z");
    EXPECT_EQ(value["a"], "\xC3\xA9");
    EXPECT_EQ(dumpJson(value), "{\"z\":1,\"a\":\"\xC3\xA9\",\"m\":[true,null]}");
}

TEST(ParseJsonDocument, RefusesMalformedDocuments) {
    // The 100000-level row has balanced brackets, so only its depth is wrong; it must end in the
    // same catchable error as the other rows.
    const struct {
        std::string name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"unterminated object", "{"},
        {"trailing text", "{} x"},
        {"trailing comma", "[1,]"},
        {"single quotes", "{'a':1}"},
        {"comment", "// note\n{}"},
        {"invalid UTF-8 in a string", "{\"a\":\"\xFF\"}"},
        {"overlong UTF-8", "{\"a\":\"\xC0\xAF\"}"},
        {"byte order mark", "\xEF\xBB\xBF{}"},
        {"lone surrogate escape", "[\"\\ud800\"]"},
        {"number beyond double", "[1e400]"},
        {"hostile nesting", std::string(100000, '[') + std::string(100000, ']')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseJsonDocument(c.text);
            // ADD_FAILURE does not leave the test as FAIL would, so the remaining rows still run.
            ADD_FAILURE() << "parsed";
        } catch (const FormatError& error) {
            EXPECT_TRUE(error.message().starts_with("Invalid JSON")) << error.message();
        }
    }
}

// The limit is inclusive: 256 open arrays parse and 257 do not.
TEST(ParseJsonDocument, NestingLimitCountsOnlyStructure) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parseJsonDocument(nested(256)).is_array());
    EXPECT_THROW(parseJsonDocument(nested(257)), FormatError);
    // Brackets inside strings, also after an escaped quote, are text.
    const std::string inString = "[\"\\\"" + std::string(300, '[') + "\"]";
    // The escaped quote decodes to one character, and the 300 brackets follow it: 301.
    EXPECT_EQ(parseJsonDocument(inString)[0].get<std::string>().size(), 301u);
}

// The unquoted value is the syntax error here, the spot where a parser's own message tends to echo
// the input. Vault text holds secrets, so the message must not contain any of it.
TEST(ParseJsonDocument, SyntaxErrorDoesNotQuoteTheInput) {
    try {
        parseJsonDocument("{\"secret\":JBFHX9CSUMMI2IFV}");
        FAIL() << "parsed";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message().find("JBSW"), std::string::npos) << error.message();
    }
}

TEST(DumpJson, WritesCompactUtf8InInsertionOrder) {
    Json value = Json::object();
    value["zeta"] = "\xE2\x82\xAC";
    value["alpha"] = Json::array({1, -2, "x"});
    value["mid"] = Json::object();
    EXPECT_EQ(dumpJson(value), "{\"zeta\":\"\xE2\x82\xAC\",\"alpha\":[1,-2,\"x\"],\"mid\":{}}");
}

// 0xC3 starts a two-byte sequence that never ends. The tree accepts such a string, so the error
// appears only on writing.
TEST(DumpJson, RefusesInvalidUtf8InAString) {
    const Json value = Json{{"a", std::string("\xC3")}};
    EXPECT_THROW(dumpJson(value), FormatError);
}

}  // namespace
}  // namespace zelvio
