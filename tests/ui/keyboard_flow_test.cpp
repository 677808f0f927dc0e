// The app's window from the keyboard: Tab walks a form's fields and then its buttons with a ring on the focused
// one, Enter saves from a field and presses a focused button, Escape, Alt+Left and Back close the dialog or the
// page on top without saving or deleting, and everything that takes input has a name for assistive technology.
#include <QtTest>

#include <algorithm>
#include <string>
#include <vector>

#include "app_window.h"
#include "support/sample_packets.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

using App = testing::AppWindow;

constexpr std::int64_t kNow = 1'760'000'000;

using testing::sampleAccount;

// The vault holds one saved login, "Forum", when the window opens.
void withALogin(AppStateConfig& config) {
    const LoginItem login{.id = LoginItem::newId(), .title = "Forum", .username = "ann", .password = "pw"};
    config.openVault().commit([&](VaultContents stored) {
        stored.logins = {login};
        return stored;
    });
}

std::vector<LoginItem> storedLogins(const App& app) {
    return app.vault.vault().loadContents().logins;
}

QQuickItem* inputOf(const App& app, const char* field) {
    QQuickItem* item = app.shown(field);
    return item == nullptr ? nullptr : item->property("input").value<QQuickItem*>();
}

QString textOf(const App& app, const char* field) {
    QQuickItem* input = inputOf(app, field);
    return input == nullptr ? QString() : input->property("text").toString();
}

void typeKeys(App& app, const char* text) {
    for (const char* key = text; *key != '\0'; ++key) QTest::keyClick(app.window, *key);
}

// Clicks into a field, as a user starts a form.
bool clickInto(App& app, const char* field) {
    QQuickItem* input = inputOf(app, field);
    if (input == nullptr) return false;
    tapItem(*app.window, *input);
    return QTest::qWaitFor([&] { return input->hasActiveFocus(); });
}

bool openEditor(App& app) {
    return app.tap("passwordsButton") && QTest::qWaitFor([&] { return app.pages() == 2; }) &&
           app.tap("addLoginButton") &&
           QTest::qWaitFor([&] { return app.pages() == 3 && app.shown("saveLoginButton") != nullptr; });
}

// The item with the keyboard focus is `name`, or the input of the field `name`.
bool focusIsOn(const App& app, const char* name) {
    QQuickItem* focused = app.window->activeFocusItem();
    QQuickItem* item = app.shown(name);
    return focused != nullptr && item != nullptr && (focused == item || focused == inputOf(app, name));
}

bool ringShown(const App& app, const char* button) {
    QQuickItem* item = app.shown(button);
    auto* ring = item == nullptr ? nullptr : item->findChild<QQuickItem*>("focusRing");
    return ring != nullptr && ring->isVisible();
}

// The Accessible attached object of `item`, when QML made one.
QObject* accessibleOf(const QObject* item) {
    for (QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
    }
    return nullptr;
}

bool takesInput(const QQuickItem* item) {
    static const char* const kinds[] = {"QQuickAbstractButton", "QQuickTextInput", "QQuickTextEdit", "QQuickMouseArea"};
    return std::ranges::any_of(kinds, [&](const char* kind) { return item->inherits(kind); }) ||
           std::ranges::any_of(item->children(),
                               [](const QObject* child) { return child->inherits("QQuickTapHandler"); });
}

// Where an enabled, shown item that takes input has no accessible name: its class and objectName, one a line.
void collectUnnamed(const QQuickItem* item, QStringList& unnamed) {
    if (!item->isVisible() || !item->isEnabled() || item->opacity() == 0) return;
    if (takesInput(item)) {
        const QObject* accessible = accessibleOf(item);
        if (accessible == nullptr || accessible->property("name").toString().trimmed().isEmpty())
            unnamed << QString("%1 \"%2\"").arg(item->metaObject()->className(), item->objectName());
    }
    for (const QQuickItem* child : item->childItems()) collectUnnamed(child, unnamed);
}

QString unnamedInputs(const App& app) {
    QQuickTest::qWaitForPolish(app.window);
    QStringList unnamed;
    collectUnnamed(app.window->contentItem(), unnamed);
    return unnamed.join('\n');
}

}  // namespace

class KeyboardFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    // The old fault: Tab from the password went to the eye, typing there went nowhere and a Space generated a
    // password over the typed one.
    void tabWalksTheEditorsFieldsThenItsButtons() {
        App app(kNow);
        QVERIFY(app.window != nullptr);
        QVERIFY(openEditor(app));
        // A new login's page opens in its first field.
        typeKeys(app, "Git");
        QCOMPARE(textOf(app, "loginTitleField"), QString("Git"));
        QVERIFY(clickInto(app, "loginTitleField"));

        const std::vector<const char*> order = {"loginTitleField",        "loginUsernameField", "loginPasswordField",
                                                "loginUrlField",          "loginNoteField",     "showPasswordButton",
                                                "generatePasswordButton", "saveLoginButton"};
        for (std::size_t step = 1; step < order.size(); ++step) {
            QTest::keyClick(app.window, Qt::Key_Tab);
            QVERIFY2(focusIsOn(app, order[step]), order[step]);
        }
        QVERIFY(ringShown(app, "saveLoginButton"));
        for (std::size_t step = order.size() - 1; step-- > 0;) {
            QTest::keyClick(app.window, Qt::Key_Backtab);
            QVERIFY2(focusIsOn(app, order[step]), order[step]);
        }

        QVERIFY(clickInto(app, "loginPasswordField"));
        typeKeys(app, "hunter2");
        QTest::keyClick(app.window, Qt::Key_Tab);
        typeKeys(app, "site x");
        QCOMPARE(textOf(app, "loginPasswordField"), QString("hunter2"));
        QCOMPARE(textOf(app, "loginUrlField"), QString("site x"));
        // The note takes Tab as a move, not as a character.
        QTest::keyClick(app.window, Qt::Key_Tab);
        typeKeys(app, "n");
        QTest::keyClick(app.window, Qt::Key_Tab);
        QCOMPARE(textOf(app, "loginNoteField"), QString("n"));
        QVERIFY(focusIsOn(app, "showPasswordButton"));
    }

    void theRingShowsForTheKeyboardOnly() {
        App app(kNow, {sampleAccount()});
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("hideCodesSwitch") != nullptr; }));

        QVERIFY(app.tap("hideCodesSwitch"));
        QVERIFY(focusIsOn(app, "hideCodesSwitch"));
        QVERIFY(!ringShown(app, "hideCodesSwitch"));
        QTest::keyClick(app.window, Qt::Key_Tab);
        QVERIFY(focusIsOn(app, "lockOnBackgroundSwitch"));
        QVERIFY(ringShown(app, "lockOnBackgroundSwitch"));
        QVERIFY(!ringShown(app, "hideCodesSwitch"));
        QTest::keyClick(app.window, Qt::Key_Backtab);
        QVERIFY(ringShown(app, "hideCodesSwitch"));
    }

    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterPressesTheFocusedButton() {
        QFETCH(int, key);
        App app(kNow);
        QVERIFY(app.window != nullptr);
        QVERIFY(openEditor(app));
        QQuickItem* password = inputOf(app, "loginPasswordField");
        QCOMPARE(password->property("echoMode").toInt(), 2);  // TextInput.Password

        QVERIFY(clickInto(app, "loginNoteField"));
        QTest::keyClick(app.window, Qt::Key_Tab);
        QVERIFY(focusIsOn(app, "showPasswordButton"));
        QTest::keyClick(app.window, Qt::Key(key));
        QTRY_COMPARE(password->property("echoMode").toInt(), 0);  // TextInput.Normal
        QTest::keyClick(app.window, Qt::Key_Tab);
        QTest::keyClick(app.window, Qt::Key(key));
        QTRY_COMPARE(password->property("text").toString().size(), 20);
        QCOMPARE(app.pages(), 3);
        QVERIFY(storedLogins(app).empty());
    }

    // Opened from the keyboard, the delete dialog keeps Tab among its buttons, and Enter on Cancel deletes nothing.
    void tabStaysInTheDialog() {
        App app(kNow, {sampleAccount()}, withALogin);
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("passwordsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("loginActionsButton") != nullptr; }));
        QVERIFY(app.tap("loginActionsButton"));
        QVERIFY(app.tap("deleteLoginAction"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("confirmButton") != nullptr; }));
        for (const char* button : {"cancelButton", "confirmButton", "cancelButton"}) {
            QTest::keyClick(app.window, Qt::Key_Tab);
            QVERIFY2(focusIsOn(app, button), button);
        }
        QVERIFY(ringShown(app, "cancelButton"));
        QTest::keyClick(app.window, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("confirmButton") == nullptr; }));
        QTest::qWait(300);
        QCOMPARE(storedLogins(app).size(), std::size_t{1});
        QCOMPARE(app.pages(), 2);
    }

    // Enter saves from any one-line field; in the note it starts a new line.
    void enterInAFieldSaves_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void enterInAFieldSaves() {
        QFETCH(int, key);
        App app(kNow);
        QVERIFY(app.window != nullptr);
        QVERIFY(openEditor(app));
        QVERIFY(clickInto(app, "loginNoteField"));
        typeKeys(app, "a");
        QTest::keyClick(app.window, Qt::Key(key));
        typeKeys(app, "b");
        QCOMPARE(app.pages(), 3);

        QVERIFY(clickInto(app, "loginUsernameField"));
        typeKeys(app, "ann");
        QTest::keyClick(app.window, Qt::Key_Tab);
        typeKeys(app, "pw");
        QTest::keyClick(app.window, Qt::Key(key));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2 && app.shown("loginRow") != nullptr; }));
        const std::vector<LoginItem> stored = storedLogins(app);
        QCOMPARE(stored.size(), std::size_t{1});
        QCOMPARE(stored.front().username, std::string("ann"));
        QCOMPARE(stored.front().password, std::string("pw"));
        QCOMPARE(stored.front().note, std::string("a\nb"));
    }

    void enterInTheAccountFormSaves() {
        App app(kNow);
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("addAccountButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("issuerField") != nullptr; }));
        QVERIFY(clickInto(app, "issuerField"));
        typeKeys(app, "Forum");
        QTest::keyClick(app.window, Qt::Key_Tab);
        typeKeys(app, "ann");
        QTest::keyClick(app.window, Qt::Key_Tab);
        typeKeys(app, "JBSWY3DPEHPK3PXP");
        QTest::keyClick(app.window, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 1 && app.vault.vault().load().size() == 1; }));
        QCOMPARE(app.vault.vault().load().front().issuer, std::string("Forum"));
    }

    // Each of the keys closes the dialog on top as its cancel, then the page on top without saving it; the home page
    // stays.
    void backKeysCloseTheTopDialogOrPage_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier);
        QTest::newRow("Back") << int(Qt::Key_Back) << int(Qt::NoModifier);
    }
    void backKeysCloseTheTopDialogOrPage() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const auto press = [&](App& app) {
            QTest::keyClick(app.window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        };
        App app(kNow, {sampleAccount()}, withALogin);
        QVERIFY(app.window != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("accountCard") != nullptr; }));

        // On the home page the keys close the menu and nothing else.
        QVERIFY(app.tap("actionsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("deleteAction") != nullptr; }));
        press(app);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("deleteAction") == nullptr; }));
        press(app);
        QCOMPARE(app.pages(), 1);

        // Over a page, the menu and then the delete dialog close alone, deleting nothing.
        QVERIFY(app.tap("passwordsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2 && app.shown("loginRow") != nullptr; }));
        QVERIFY(app.tap("loginActionsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("deleteLoginAction") != nullptr; }));
        press(app);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("deleteLoginAction") == nullptr; }));
        QCOMPARE(app.pages(), 2);
        QVERIFY(app.tap("loginActionsButton"));
        QVERIFY(app.tap("deleteLoginAction"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("confirmButton") != nullptr; }));
        press(app);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("confirmButton") == nullptr; }));
        QCOMPARE(app.pages(), 2);
        QTest::qWait(300);
        QCOMPARE(storedLogins(app).size(), std::size_t{1});

        // A changed login's editor closes unsaved, then the passwords page.
        QVERIFY(app.tap("loginRow"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 3 && app.shown("loginTitleField") != nullptr; }));
        QVERIFY(clickInto(app, "loginTitleField"));
        typeKeys(app, " changed");
        press(app);
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2; }));
        press(app);
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 1; }));
        QTest::qWait(300);
        QCOMPARE(storedLogins(app).size(), std::size_t{1});
        QCOMPARE(storedLogins(app).front().title, std::string("Forum"));
        QCOMPARE(app.vault.vault().load().size(), std::size_t{1});
    }

    // Every page and popup a user meets: the first run, then with an account and a login to show.
    void everythingThatTakesInputHasAName() {
        {
            const App firstRun(kNow);
            QVERIFY(firstRun.window != nullptr);
            QVERIFY(QTest::qWaitFor([&] { return firstRun.shown("firstRunView") != nullptr; }));
            QCOMPARE(unnamedInputs(firstRun), QString());
        }
        App app(kNow, {sampleAccount()}, withALogin);
        QVERIFY(app.window != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("accountCard") != nullptr; }));
        QCOMPARE(unnamedInputs(app), QString());

        QVERIFY(QMetaObject::invokeMethod(app.shown("vaultList"), "openSearch"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("searchInput") != nullptr; }));
        QCOMPARE(unnamedInputs(app), QString());

        QVERIFY(app.tap("actionsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("deleteAction") != nullptr; }));
        QCOMPARE(unnamedInputs(app), QString());
        QVERIFY(app.tap("deleteAction"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("confirmButton") != nullptr; }));
        QCOMPARE(unnamedInputs(app), QString());
        QVERIFY(app.tap("cancelButton"));

        const std::vector<std::vector<const char*>> pages = {{"addAccountButton"},
                                                             {"addAccountButton", "scanCameraRow"},
                                                             {"passwordsButton"},
                                                             {"passwordsButton", "loginRow"},
                                                             {"settingsButton"}};
        for (const std::vector<const char*>& taps : pages) {
            for (const char* name : taps) QVERIFY2(app.tap(name), name);
            QVERIFY(QTest::qWaitFor([&] { return app.pages() == int(taps.size()) + 1; }));
            QCOMPARE(unnamedInputs(app), QString());
            if (app.shown("loginActionsButton") != nullptr) {
                QVERIFY(app.tap("loginActionsButton"));
                QVERIFY(QTest::qWaitFor([&] { return app.shown("deleteLoginAction") != nullptr; }));
                QCOMPARE(unnamedInputs(app), QString());
                QTest::keyClick(app.window, Qt::Key_Escape);
                QVERIFY(QTest::qWaitFor([&] { return app.shown("deleteLoginAction") == nullptr; }));
            }
            for (std::size_t page = 0; page < taps.size(); ++page) QTest::keyClick(app.window, Qt::Key_Escape);
            QVERIFY(QTest::qWaitFor([&] { return app.pages() == 1; }));
        }
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::KeyboardFlowTest)
#include "keyboard_flow_test.moc"
