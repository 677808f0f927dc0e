/*
 * Checks the text humanizeZelvioError returns for an exception, using a table of error objects and
 * expected strings. Rows cover messages passed through unchanged, types whose result equals their
 * own description(), and the removal of a leading "Bad state:". The table holds pointers to
 * std::exception, so each error is passed as a base reference and keeps its real type.
 */
#include "core/humanize_error.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base/errors.h"

namespace zelvio {
namespace {

TEST(HumanizeZelvioError, ShowsFormatMessagesAndStripsBadState) {
    // The prefix is cut only at the very start and in this exact case, together with the white
    // space after it, U+00A0 and U+3000 included. Trailing spaces stay: "gone  " keeps its two.
    const struct {
        std::shared_ptr<const std::exception> error;
        std::string shown;
    } cases[] = {
        {std::make_shared<FormatError>("Invalid encrypted vault"), "Invalid encrypted vault"},
        {std::make_shared<StateError>("Invalid OS vault key"), "Invalid OS vault key"},
        {std::make_shared<FormatError>(""), FormatError("").description()},
        {std::make_shared<StateError>(""), ""},
        {std::make_shared<ArgumentError>("Wrong size"), "Invalid argument(s): Wrong size"},
        {std::make_shared<TypeError>("\"id\" must be a string"), TypeError("\"id\" must be a string").description()},
        {std::make_shared<ScanLoginException>("The website refused the sign-in"), "The website refused the sign-in"},
        {std::make_shared<DivisionByZeroError>("x"), DivisionByZeroError("x").description()},
        {std::make_shared<std::runtime_error>("Connection reset"), "Connection reset"},
        {std::make_shared<std::runtime_error>("Bad state:x"), "x"},
        {std::make_shared<std::runtime_error>("Bad state: \t\n gone"), "gone"},
        {std::make_shared<std::runtime_error>("Bad state:\u00A0\u3000gone  "), "gone  "},
        {std::make_shared<std::runtime_error>(" Bad state: kept"), " Bad state: kept"},
        {std::make_shared<std::runtime_error>("bad state: kept"), "bad state: kept"},
        {std::make_shared<ScanLoginException>("Bad state: from a server"), "from a server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error->what());
        EXPECT_EQ(humanizeZelvioError(*c.error), c.shown);
    }
}

}  // namespace
}  // namespace zelvio
