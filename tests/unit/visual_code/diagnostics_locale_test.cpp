// The diagnostics text under a C locale with a comma decimal point, as a Qt application sets it from LANG.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "visual_code/diagnostics.h"

namespace zelvio {
namespace {

bool commaLocaleActive() {
    for (const char* name : {"hu_HU.UTF-8", "hu_HU.utf8", "de_DE.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr && std::string(std::localeconv()->decimal_point) == ",") {
            return true;
        }
    }
    std::setlocale(LC_ALL, "C");
    return false;
}

class DiagnosticsUnderACommaLocaleTest : public ::testing::Test {
protected:
    // Machines without the locale compiled get one built from the system's locale sources into a directory of
    // their own (LOCPATH), so nothing outside this process changes.
    static void SetUpTestSuite() {
        if (commaLocaleActive()) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvio-locale-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        builtDir_ = pattern;
        const std::string command =
            "localedef -c -i hu_HU -f UTF-8 '" + (builtDir_ / "hu_HU.UTF-8").string() + "' >/dev/null 2>&1";
        // localedef also fails on mere warnings; whether setlocale accepts the result is what counts.
        [[maybe_unused]] const int status = std::system(command.c_str());
        if (const char* previous = std::getenv("LOCPATH")) previousLocPath_ = previous;
        setenv("LOCPATH", builtDir_.c_str(), 1);
    }

    static void TearDownTestSuite() {
        if (builtDir_.empty()) return;
        if (previousLocPath_) {
            setenv("LOCPATH", previousLocPath_->c_str(), 1);
        } else {
            unsetenv("LOCPATH");
        }
        previousLocPath_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(builtDir_, ignored);
        builtDir_.clear();
    }

    void SetUp() override {
        if (!commaLocaleActive()) {
            GTEST_SKIP() << "No comma-decimal locale: neither hu_HU.UTF-8 nor de_DE.UTF-8 is installed, and "
                            "localedef could not build hu_HU (install the Debian package \"locales\")";
        }
    }

    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    static inline std::filesystem::path builtDir_;
    static inline std::optional<std::string> previousLocPath_;
};

std::string errorLine(double error) {
    VisualCodeDecodeDiagnostics d;
    d.bestTripleError = error;
    return d.toLines().at(2);
}

TEST_F(DiagnosticsUnderACommaLocaleTest, TheBestErrorKeepsItsDecimalPoint) {
    struct Case {
        double error;
        const char* line;
    };
    for (const Case& c : {Case{0.0156, "Best triangle err: 0.016"}, Case{0.0, "Best triangle err: 0.000"},
                          Case{1234.5678, "Best triangle err: 1234.568"}}) {
        EXPECT_EQ(errorLine(c.error), c.line) << c.error;
    }
}

// Not cut short like a fixed-size printf buffer would.
TEST(VisualCodeDiagnosticsTest, TheLargestErrorIsWrittenInFull) {
    const std::string line = errorLine(std::numeric_limits<double>::max());
    EXPECT_EQ(line.rfind("Best triangle err: 17976931348623157", 0), 0u) << line;
    EXPECT_EQ(line.size(), std::string("Best triangle err: ").size() + 309 + 4) << line;
    EXPECT_EQ(line.substr(line.size() - 4), ".000");
}

}  // namespace
}  // namespace zelvio
