// The program of the screens' QtTest classes: `zelvio-ui-tests CLASS [QtTest options]` runs one class, the way
// its own QTEST_MAIN program would.
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <map>
#include <string>

#include "ui_test_main.h"

namespace zelvio::testing {
namespace {

struct UiTest {
    UiTestApplication application;
    UiTestRun run;
};

std::map<std::string, UiTest>& uiTests() {
    static std::map<std::string, UiTest> tests;
    return tests;
}

}  // namespace

bool registerUiTest(const char* name, UiTestApplication application, UiTestRun run) {
    uiTests()[name] = UiTest{application, run};
    return true;
}

}  // namespace zelvio::testing

int main(int argc, char* argv[]) {
    using zelvio::testing::uiTests;
    const auto test = argc > 1 ? uiTests().find(argv[1]) : uiTests().end();
    if (test == uiTests().end()) {
        std::fprintf(stderr, "usage: %s CLASS [QtTest options]; the classes:\n", argv[0]);
        for (const auto& entry : uiTests()) std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }
    // QtTest reads the options after the class name, under the program's own name.
    argv[1] = argv[0];
    ++argv;
    --argc;
    const zelvio::testing::UiTest& chosen = test->second;
    if (chosen.application == zelvio::testing::UiTestApplication::Gui) {
        QGuiApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        return chosen.run(argc, argv);
    }
    QCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return chosen.run(argc, argv);
}
