// The passwords page's C++ side: the order and wording of its rows, the count line, the copies with their timed
// clearing, and the delete through the shared logins list.
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "screens/passwords/password_list_model.h"
#include "ui_test_main.h"
#include "unit/state/state_test_support.h"

Q_DECLARE_METATYPE(zelvio::LoginItem)

namespace zelvio {
namespace {

using testing::VaultFixture;

LoginItem login(std::string id, std::string title, std::string username = {}, std::string password = {},
                std::string url = {}) {
    return LoginItem{.id = std::move(id),
                     .title = std::move(title),
                     .username = std::move(username),
                     .password = std::move(password),
                     .url = std::move(url)};
}

struct Scene {
    explicit Scene(std::vector<LoginItem> logins, std::map<std::string, std::string> keyring = {}) {
        for (const auto& [key, value] : keyring) vault.store->write(key, value);
        if (!logins.empty()) vault.vault().saveContents(VaultContents{.logins = std::move(logins)});
        state = std::make_unique<AppState>(vault.config());
        model.setAppState(state.get());
        testing::settle(state->logins());
    }

    void waitForSettings() {
        if (!state->settings().hydrated()) QVERIFY(QSignalSpy(&state->settings(), &SettingsNotifier::changed).wait());
    }

    QString cell(int row, PasswordListModel::Role role) const { return model.data(model.index(row), role).toString(); }

    QStringList column(PasswordListModel::Role role) const {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row) values << cell(row, role);
        return values;
    }

    VaultFixture vault;
    std::unique_ptr<AppState> state;
    PasswordListModel model;
};

}  // namespace

class PasswordsListModelTest : public QObject {
    Q_OBJECT

private slots:
    void rowsAreSortedByTheLowerCasedTitle_data() {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("case ignored") << QStringList{"cherry", "apple", "Banana"}
                                      << QStringList{"apple", "Banana", "cherry"};
        // Code units, not a collation: "_" (0x5F) sorts before the lower-case letters, "é" after them all.
        QTest::newRow("plain code units")
            << QStringList{"éclair", "Zeta", "_dev", "apple"} << QStringList{"_dev", "apple", "Zeta", "éclair"};
        // An empty title sorts first and is listed by its placeholder.
        QTest::newRow("untitled first") << QStringList{"apple", ""} << QStringList{"Untitled login", "apple"};
    }
    void rowsAreSortedByTheLowerCasedTitle() {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, shown);
        std::vector<LoginItem> logins;
        for (const QString& title : titles)
            logins.push_back(login("id-" + title.toStdString(), title.toStdString(), "user", "pw"));
        Scene scene(logins);
        QCOMPARE(scene.column(PasswordListModel::TitleRole), shown);
        // The stored order is left alone.
        QCOMPARE(scene.state->logins().items()->front().title, titles.front().toStdString());
    }

    void aRowShowsItsTitleSubtitleAndBadge_data() {
        QTest::addColumn<LoginItem>("login");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("badge");
        QTest::newRow("titled") << login("a", "GitHub", "ann", "pw", "https://github.com") << "GitHub"
                                << "ann"
                                << "GitHub";
        QTest::newRow("untitled with a username")
            << login("a", "", "ann", "pw", "https://github.com") << "Untitled login"
            << "ann"
            << "login";
        QTest::newRow("only a url") << login("a", "Forum", "", "pw", "https://forum.example") << "Forum"
                                    << "https://forum.example"
                                    << "Forum";
        QTest::newRow("neither") << login("a", "", "", "pw") << "Untitled login" << QString() << "login";
    }
    void aRowShowsItsTitleSubtitleAndBadge() {
        QFETCH(LoginItem, login);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, badge);
        Scene scene({login});
        QCOMPARE(scene.model.rowCount(), 1);
        QCOMPARE(scene.cell(0, PasswordListModel::TitleRole), title);
        QCOMPARE(scene.cell(0, PasswordListModel::SubtitleRole), subtitle);
        QCOMPARE(scene.cell(0, PasswordListModel::BadgeLabelRole), badge);
        QCOMPARE(scene.cell(0, PasswordListModel::LoginIdRole), QStringLiteral("a"));
    }

    void noRoleHandsOutThePassword() {
        Scene scene({login("a", "GitHub", "ann", "hunter2-secret", "https://github.com")});
        const QHash<int, QByteArray> roles = scene.model.roleNames();
        for (auto role = roles.cbegin(); role != roles.cend(); ++role)
            QVERIFY2(!scene.model.data(scene.model.index(0), role.key()).toString().contains("hunter2"), role->data());
    }

    void theCountLineSaysLoginOrLogins_data() {
        QTest::addColumn<int>("logins");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("one") << 1 << "1 login";
        QTest::newRow("two") << 2 << "2 logins";
        QTest::newRow("eleven") << 11 << "11 logins";
    }
    void theCountLineSaysLoginOrLogins() {
        QFETCH(int, logins);
        QFETCH(QString, line);
        std::vector<LoginItem> items;
        for (int i = 0; i < logins; ++i) items.push_back(login("id" + std::to_string(i), "t", "u", "p"));
        Scene scene(items);
        QCOMPARE(scene.model.countLine(), line);
    }

    void theListFollowsTheSharedLogins() {
        Scene scene({login("a", "apple", "ann", "pw")});
        QSignalSpy rebuilt(&scene.model, &PasswordListModel::rowsRebuilt);
        testing::finish(scene.state->logins().upsert(login("b", "Banana", "bob", "pw")));
        QVERIFY(rebuilt.count() > 0);
        QCOMPARE(scene.column(PasswordListModel::TitleRole), (QStringList{"apple", "Banana"}));
        QCOMPARE(scene.model.countLine(), QStringLiteral("2 logins"));
    }

    void copyingAnEmptyValueDoesNothing() {
        Scene scene({login("a", "Forum", "", "", "https://forum.example")});
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("left alone"));
        QVERIFY(!scene.model.copyUsername("a"));
        QVERIFY(!scene.model.copyPassword("a"));
        QVERIFY(!scene.model.copyUsername("unknown"));
        QCOMPARE(clipboard->text(), QStringLiteral("left alone"));
    }

    void copiesTakeTheLoginsValues() {
        Scene scene({login("a", "GitHub", "ann", "pw-a"), login("b", "Forum", "bob", "pw-b")});
        QClipboard* clipboard = QGuiApplication::clipboard();
        QVERIFY(scene.model.copyUsername("b"));
        QCOMPARE(clipboard->text(), QStringLiteral("bob"));
        QVERIFY(scene.model.copyPassword("a"));
        QCOMPARE(clipboard->text(), QStringLiteral("pw-a"));
    }

    void theClipboardIsClearedOnlyIfItStillHoldsTheCopy() {
        Scene scene({login("a", "GitHub", "ann", "pw-a")}, {{kClipboardClearSecondsKey, "1"}});
        scene.waitForSettings();
        QClipboard* clipboard = QGuiApplication::clipboard();

        QVERIFY(scene.model.copyPassword("a"));
        QCOMPARE(clipboard->text(), QStringLiteral("pw-a"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QString(), 5000);

        QVERIFY(scene.model.copyUsername("a"));
        clipboard->setText(QStringLiteral("copied by the user"));
        QTest::qWait(1500);
        QCOMPARE(clipboard->text(), QStringLiteral("copied by the user"));
    }

    void aZeroDelayNeverClears() {
        Scene scene({login("a", "GitHub", "ann", "pw-a")}, {{kClipboardClearSecondsKey, "0"}});
        scene.waitForSettings();
        QVERIFY(scene.model.copyPassword("a"));
        QTest::qWait(1200);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pw-a"));
    }

    void deleteRemovesTheLoginFromTheVault() {
        Scene scene({login("a", "apple", "ann", "pw"), login("b", "Banana", "bob", "pw")});
        scene.model.deleteLogin("a");
        QTRY_COMPARE(scene.model.rowCount(), 1);
        QCOMPARE(scene.cell(0, PasswordListModel::LoginIdRole), QStringLiteral("b"));
        const std::vector<LoginItem> stored = scene.vault.vault().loadContents().logins;
        QCOMPARE(stored.size(), std::size_t{1});
        QCOMPARE(stored.front().id, std::string("b"));
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::PasswordsListModelTest)
#include "passwords_list_model_test.moc"
