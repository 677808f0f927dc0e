// The password vault through the app's own window: from the home screen's header to the passwords page, adding a
// login under the editor's save rules, editing it, and deleting it through the dialog, with the vault file checked
// after every step; markup in the vault's text shows as written.
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include <string>
#include <vector>

#include "app_window.h"
#include "markup_probe.h"
#include "security/os_vault_key_store.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

using App = testing::AppWindow;

constexpr std::int64_t kNow = 1'760'000'000;

std::vector<LoginItem> storedLogins(const App& app) {
    return app.vault.vault().loadContents().logins;
}

// Clicks into the text field `name` and types `text`; `replace` selects what it holds first.
bool typeInto(App& app, const char* name, const QString& text, bool replace = false) {
    QQuickItem* field = app.shown(name);
    auto* input = field == nullptr ? nullptr : field->property("input").value<QQuickItem*>();
    if (input == nullptr) return false;
    tapItem(*app.window, *input);
    if (!QTest::qWaitFor([&] { return input->hasActiveFocus(); })) return false;
    if (replace) QTest::keyClick(app.window, Qt::Key_A, Qt::ControlModifier);
    for (const char key : text.toLatin1()) QTest::keyClick(app.window, key);
    return true;
}

// Opens the passwords page from the home screen's header.
bool openPasswords(App& app) {
    return app.tap("passwordsButton") && QTest::qWaitFor([&] { return app.pages() == 2; });
}

}  // namespace

class PasswordsFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    void addEditAndDeleteALogin() {
        App app(kNow);
        QVERIFY(app.window != nullptr);
        QVERIFY(openPasswords(app));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("loginsEmpty") != nullptr; }));

        // Adding: neither title nor username.
        QVERIFY(app.tap("addLoginButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 3 && app.shown("saveLoginButton") != nullptr; }));
        QCOMPARE(app.shown("saveLoginButton")->property("text").toString(), QStringLiteral("Save password"));
        QVERIFY(typeInto(app, "loginPasswordField", "secret"));
        QVERIFY(app.tap("saveLoginButton"));
        QTRY_COMPARE(app.bottomMessage(), QStringLiteral("Add a title or username"));
        QCOMPARE(app.pages(), 3);

        // A username but an empty password.
        QVERIFY(typeInto(app, "loginUsernameField", "ann@example.com"));
        QVERIFY(typeInto(app, "loginPasswordField", "", true));
        QTest::keyClick(app.window, Qt::Key_Backspace);
        QVERIFY(app.tap("saveLoginButton"));
        QTRY_COMPARE(app.bottomMessage(), QStringLiteral("Password is required"));
        QVERIFY(storedLogins(app).empty());

        // Two spaces are a password; the empty title takes the username.
        QVERIFY(typeInto(app, "loginPasswordField", "  "));
        QVERIFY(app.tap("saveLoginButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2 && app.shown("loginRow") != nullptr; }));
        std::vector<LoginItem> stored = storedLogins(app);
        QCOMPARE(stored.size(), std::size_t{1});
        const std::string id = stored.front().id;
        QCOMPARE(stored.front().title, std::string("ann@example.com"));
        QCOMPARE(stored.front().username, std::string("ann@example.com"));
        QCOMPARE(stored.front().password, std::string("  "));
        QCOMPARE(app.shown("loginCount")->property("text").toString(), QStringLiteral("1 login"));

        // The row's menu copies the username with its confirmation.
        QVERIFY(app.tap("loginActionsButton"));
        QVERIFY(app.tap("copyUsernameAction"));
        QTRY_COMPARE(app.bottomMessage(), QStringLiteral("Username copied"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ann@example.com"));

        // Editing keeps the id.
        QVERIFY(app.tap("loginRow"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 3 && app.shown("saveLoginButton") != nullptr; }));
        QCOMPARE(app.shown("saveLoginButton")->property("text").toString(), QStringLiteral("Save changes"));
        QVERIFY(typeInto(app, "loginTitleField", "GitHub", true));
        QVERIFY(typeInto(app, "loginUrlField", " https://github.com "));
        QVERIFY(app.tap("saveLoginButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2 && app.shown("loginRow") != nullptr; }));
        QTRY_COMPARE(app.shown("loginRow")->property("title").toString(), QStringLiteral("GitHub"));
        stored = storedLogins(app);
        QCOMPARE(stored.size(), std::size_t{1});
        QCOMPARE(stored.front().id, id);
        QCOMPARE(stored.front().title, std::string("GitHub"));
        QCOMPARE(stored.front().username, std::string("ann@example.com"));
        QCOMPARE(stored.front().password, std::string("  "));
        QCOMPARE(stored.front().url, std::string("https://github.com"));

        // Dismissing the dialog deletes nothing.
        QVERIFY(app.tap("loginActionsButton"));
        QVERIFY(app.tap("deleteLoginAction"));
        // The dialog is a popup, not an item of the window's tree.
        QObject* dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            dialog = app.window->findChild<QObject*>("deleteLoginDialog");
            return dialog != nullptr && dialog->property("opened").toBool();
        }));
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Delete password?"));
        QCOMPARE(dialog->property("text").toString(),
                 QStringLiteral("Remove \u201CGitHub\u201D from the vault? This cannot be undone."));
        QTest::keyClick(app.window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("confirmButton") == nullptr; }));
        // Time for a delete that should not have been started to reach the file.
        QTest::qWait(300);
        QVERIFY(app.shown("loginRow") != nullptr);
        QCOMPARE(storedLogins(app).size(), std::size_t{1});

        // "Delete" deletes.
        QVERIFY(app.tap("loginActionsButton"));
        QVERIFY(app.tap("deleteLoginAction"));
        QVERIFY(app.tap("confirmButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("loginsEmpty") != nullptr; }));
        QVERIFY(storedLogins(app).empty());
        QCOMPARE(app.pages(), 2);
    }

    // A vault that cannot be opened shows in place of the list with its full description.
    void anUnreadableVaultShowsItsDescription() {
        App app(kNow, {AuthAccount{.id = "a1", .issuer = "GitHub", .label = "ann", .secret = "JBSWY3DPEHPK3PXP"}},
                [](AppStateConfig& config) { config.secureStore->remove(kVaultMasterKeyEntry); });
        QVERIFY(app.window != nullptr);
        QVERIFY(openPasswords(app));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("loginsFailure") != nullptr; }));
        QCOMPARE(app.shown("loginsFailure")->property("text").toString(),
                 QString("Bad state: Encrypted vault exists but its OS-protected key is unavailable"));
    }

    void generateShowsANewPassword() {
        App app(kNow);
        QVERIFY(app.window != nullptr);
        QVERIFY(openPasswords(app));
        QVERIFY(app.tap("addLoginButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("generatePasswordButton") != nullptr; }));
        QQuickItem* field = app.shown("loginPasswordField");
        QVERIFY(field != nullptr);
        auto* input = field->property("input").value<QQuickItem*>();
        QCOMPARE(input->property("echoMode").toInt(), 2);  // TextInput.Password
        QCOMPARE(app.shown("showPasswordButton")->property("tooltip").toString(), QStringLiteral("Show"));

        QVERIFY(app.tap("generatePasswordButton"));
        QTRY_COMPARE(input->property("echoMode").toInt(), 0);  // TextInput.Normal
        QCOMPARE(app.shown("showPasswordButton")->property("tooltip").toString(), QStringLiteral("Hide"));
        const QString generated = input->property("text").toString();
        QCOMPARE(generated.size(), 20);

        QVERIFY(typeInto(app, "loginTitleField", "Forum"));
        QVERIFY(app.tap("saveLoginButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2 && app.shown("loginRow") != nullptr; }));
        const std::vector<LoginItem> stored = storedLogins(app);
        QCOMPARE(stored.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(stored.front().password), generated);
        QCOMPARE(stored.front().title, std::string("Forum"));
        QCOMPARE(stored.front().username, std::string());
    }

    // Every page and dialog that shows an account's or a login's text shows it as written and fetches nothing.
    void markupInTheVaultShowsAsWritten() {
        const testing::MarkupProbe probe;
        const std::string markup = probe.markup();
        const AuthAccount account{
            .id = "a1", .issuer = "Issuer " + markup, .label = "label " + markup, .secret = "JBSWY3DPEHPK3PXP"};
        const LoginItem login{.id = LoginItem::newId(),
                              .title = "title " + markup,
                              .username = "user " + markup,
                              .password = "secret",
                              .url = "https://example.com/" + markup,
                              .note = "note " + markup};
        App app(kNow, {account}, [&](AppStateConfig& config) {
            config.openVault().commit([&](VaultContents stored) {
                stored.logins = {login};
                return stored;
            });
        });
        QVERIFY(app.window != nullptr);
        QCOMPARE(probe.problemShowing(*app.window, {account.issuer, account.label}), QString());
        QVERIFY(app.tap("actionsButton"));
        QVERIFY(app.tap("deleteAction"));
        QCOMPARE(probe.problemShowing(*app.window, {account.issuer + " \u00B7 " + account.label}), QString());
        QTest::keyClick(app.window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("confirmButton") == nullptr; }));

        QVERIFY(openPasswords(app));
        QCOMPARE(probe.problemShowing(*app.window, {login.title, login.username}), QString());
        QVERIFY(app.tap("loginActionsButton"));
        QVERIFY(app.tap("deleteLoginAction"));
        QCOMPARE(probe.problemShowing(*app.window, {"Remove \u201C" + login.title + "\u201D"}), QString());
        QTest::keyClick(app.window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("confirmButton") == nullptr; }));

        QVERIFY(app.tap("loginRow"));
        QCOMPARE(probe.problemShowing(*app.window, {login.title, login.username, login.url, login.note}), QString());
        QVERIFY(!probe.fetchedAnything());
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::PasswordsFlowTest)
#include "passwords_flow_test.moc"
