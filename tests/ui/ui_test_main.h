#pragma once
// The screens' QtTest classes share one program (ui_tests_main.cpp), which runs the class its first argument
// names. ZELVIO_UI_TEST_MAIN and ZELVIO_UI_TEST_GUILESS_MAIN take the place of QTEST_MAIN and QTEST_GUILESS_MAIN:
// the program makes the same application object for the class as those would.

#include <QtTest>

namespace zelvio::testing {

enum class UiTestApplication { Gui, Core };
using UiTestRun = int (*)(int argc, char** argv);

// Called from the macros' file-local initialisers, before main.
bool registerUiTest(const char* name, UiTestApplication application, UiTestRun run);

}  // namespace zelvio::testing

#define ZELVIO_UI_TEST_REGISTER(TestObject, application)                                      \
    namespace {                                                                               \
    const bool uiTestRegistered =                                                             \
        zelvio::testing::registerUiTest(#TestObject, application, [](int argc, char** argv) { \
            TestObject test;                                                                  \
            QTEST_SET_MAIN_SOURCE_PATH                                                        \
            return QTest::qExec(&test, argc, argv);                                           \
        });                                                                                   \
    }

#define ZELVIO_UI_TEST_MAIN(TestObject) ZELVIO_UI_TEST_REGISTER(TestObject, zelvio::testing::UiTestApplication::Gui)
#define ZELVIO_UI_TEST_GUILESS_MAIN(TestObject) \
    ZELVIO_UI_TEST_REGISTER(TestObject, zelvio::testing::UiTestApplication::Core)
