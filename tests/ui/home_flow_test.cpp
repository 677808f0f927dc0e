// The home screen through the app's own window: it keeps its place (the open search, the scroll position and a
// revealed code) while a login is saved on the passwords pages or written by another process, and its vault error
// view offers "Try again" only where trying again can help.
#include <QQmlProperty>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app_window.h"
#include "core/app_settings.h"
#include "support/sample_packets.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

using App = testing::AppWindow;

constexpr std::int64_t kNow = 1'760'000'012;

// Enough accounts that the search's matches still scroll.
std::vector<AuthAccount> manyAccounts() {
    std::vector<AuthAccount> accounts;
    for (int n = 10; n < 30; ++n) {
        const std::string label = n % 4 == 0 ? "bob@other.org" : "ann@example.com";
        accounts.push_back({.id = "a" + std::to_string(n),
                            .issuer = "Service " + std::to_string(n),
                            .label = label,
                            .secret = testing::kSampleSecretBase32});
    }
    return accounts;
}

// Codes hidden until tapped, and a reveal that outlasts the test.
void hiddenCodes(AppStateConfig& config) {
    config.secureStore->write(kHideCodesKey, "1");
    config.revealDuration = std::chrono::minutes(10);
}

// Every view the home screen's content showed, in order.
class ContentLog : public QObject {
    Q_OBJECT
public:
    explicit ContentLog(QObject* loader) : loader_(loader) {
        QQmlProperty(loader, "item").connectNotifySignal(this, SLOT(record()));
    }
    QStringList shown;

public slots:
    void record() {
        auto* item = QQmlProperty::read(loader_, "item").value<QObject*>();
        shown << (item == nullptr ? QStringLiteral("<none>") : item->objectName());
    }

private:
    QObject* loader_;
};

// Drags the list down at its top until the search opens and takes the keyboard.
bool pullToSearch(App& app) {
    QQuickItem* list = app.shown("vaultListView");
    if (list == nullptr) return false;
    QPoint at = list->mapToScene(QPointF(list->width() / 2, 80)).toPoint();
    QTest::mousePress(app.window, Qt::LeftButton, Qt::NoModifier, at);
    for (int step = 0; step < 12; ++step) {
        at.ry() += 10;
        QTest::mouseMove(app.window, at, 16);
    }
    QTest::mouseRelease(app.window, Qt::LeftButton, Qt::NoModifier, at, 16);
    return QTest::qWaitFor([&] {
        QQuickItem* input = app.shown("searchInput");
        return input != nullptr && input->hasActiveFocus();
    });
}

// The account cards the list has made.
QList<QQuickItem*> cardsOf(QQuickItem* list) {
    QList<QQuickItem*> cards;
    if (list == nullptr) return cards;
    for (QQuickItem* item : list->property("contentItem").value<QQuickItem*>()->childItems()) {
        if (item->objectName() == "accountCard") cards << item;
    }
    return cards;
}

// A card of the list whose code button lies wholly in the list's visible area.
QQuickItem* cardInView(App& app) {
    QQuickItem* list = app.shown("vaultListView");
    if (list == nullptr) return nullptr;
    const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    for (QQuickItem* card : cardsOf(list)) {
        QQuickItem* button = card->isVisible() ? card->findChild<QQuickItem*>("codeButton") : nullptr;
        if (button != nullptr && view.contains(button->mapRectToScene(QRectF(0, 0, button->width(), button->height()))))
            return card;
    }
    return nullptr;
}

// What the card of `accountId` shows as its code, if it is in the list.
QString codeOf(App& app, const QString& accountId) {
    for (QQuickItem* card : cardsOf(app.shown("vaultListView"))) {
        if (card->property("accountId").toString() != accountId) continue;
        return card->findChild<QObject*>("cardState")->property("codeText").toString();
    }
    return {};
}

bool typeInto(App& app, const char* name, const char* text) {
    QQuickItem* field = app.shown(name);
    auto* input = field == nullptr ? nullptr : field->property("input").value<QQuickItem*>();
    if (input == nullptr) return false;
    tapItem(*app.window, *input);
    if (!QTest::qWaitFor([&] { return input->hasActiveFocus(); })) return false;
    for (const char* key = text; *key != '\0'; ++key) QTest::keyClick(app.window, *key);
    return true;
}

bool hasLogin(const App& app, const std::string& username) {
    const std::vector<LoginItem>* logins = app.state->logins().items();
    return logins != nullptr &&
           std::any_of(logins->begin(), logins->end(), [&](const LoginItem& l) { return l.username == username; });
}

}  // namespace

class HomeFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    void aLoginChangeLeavesTheListWhereItWas() {
        App app(kNow, manyAccounts(), hiddenCodes);
        QVERIFY(app.window != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("vaultListView") && app.state->settings().hydrated(); }));
        ContentLog content(app.window->findChild<QObject*>("homeContent"));
        QPointer<QQuickItem> list = app.shown("vaultList");

        QVERIFY(pullToSearch(app));
        for (const char key : std::string("example")) QTest::keyClick(app.window, key);
        QQuickItem* view = app.shown("vaultListView");
        QVERIFY(QTest::qWaitFor([&] { return view->property("count").toInt() == 15; }));
        QVERIFY(QTest::qWaitFor([&] { return !view->property("moving").toBool(); }));
        view->setProperty("contentY", view->property("contentY").toReal() + 600);
        const qreal scrolled = view->property("contentY").toReal();
        QQuickItem* card = cardInView(app);
        QVERIFY(card != nullptr);
        const QString revealedId = card->property("accountId").toString();
        tapItem(*app.window, *card->findChild<QQuickItem*>("codeButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.state->codeReveal().isRevealed(revealedId); }));
        const QString code = codeOf(app, revealedId);
        // Shown, not the bullets of a hidden code.
        QVERIFY2(!code.isEmpty() && code.front().isDigit(), qPrintable(code));

        const auto stillInPlace = [&](const char* after) {
            QVERIFY2(list && app.shown("vaultList") == list, after);
            QCOMPARE(content.shown, QStringList());
            QCOMPARE(list->property("searchOpen").toBool(), true);
            QCOMPARE(app.shown("searchInput")->property("text").toString(), QStringLiteral("example"));
            QCOMPARE(view->property("contentY").toReal(), scrolled);
            QCOMPARE(codeOf(app, revealedId), code);
        };

        // Saved on the passwords pages.
        QVERIFY(app.tap("passwordsButton"));
        QVERIFY(app.tap("addLoginButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 3 && app.shown("saveLoginButton") != nullptr; }));
        QVERIFY(typeInto(app, "loginUsernameField", "ann@example.com"));
        QVERIFY(typeInto(app, "loginPasswordField", "hunter22"));
        QVERIFY(app.tap("saveLoginButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2 && app.shown("loginRow") != nullptr; }));
        QVERIFY(app.tapBack());
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 1 && app.shown("vaultListView") != nullptr; }));
        QVERIFY(hasLogin(app, "ann@example.com"));
        stillInPlace("after a save on the passwords pages");
        if (QTest::currentTestFailed()) return;

        // Written by another process while the list is shown.
        app.vault.vault().commit([](VaultContents stored) {
            stored.logins.push_back({.id = "cli", .title = "Shell", .username = "root", .password = "toor"});
            return stored;
        });
        QVERIFY(QTest::qWaitFor([&] { return hasLogin(app, "root"); }));
        QQuickTest::qWaitForPolish(app.window);
        stillInPlace("after another process's write");
    }

    // "Try again" where the keyring may come back (it is locked or cannot be reached), not for a lost key.
    void theErrorViewOffersARetryOnlyWhereItCanHelp() {
        using Store = testing::FaultySecureStore;
        const struct {
            const char* name;
            std::function<void(Store&)> spoil;
            bool retry;
        } cases[] = {
            {"lost key", [](Store& store) { store.remove(kVaultMasterKeyEntry); }, false},
            {"locked keyring", [](Store& store) { store.entries.setLocked(true); }, true},
            {"unreachable keyring", [](Store& store) { store.failReads = true; }, true},
        };
        for (const auto& each : cases) {
            Store* store = nullptr;
            App app(kNow, {manyAccounts().front()}, [&](AppStateConfig& config) {
                store = static_cast<Store*>(config.secureStore.get());
                each.spoil(*store);
            });
            QVERIFY2(QTest::qWaitFor([&] { return app.shown("vaultErrorView") != nullptr; }), each.name);
            QVERIFY2((app.shown("retryVaultButton") != nullptr) == each.retry, each.name);
            if (!each.retry) continue;

            store->entries.setLocked(false);
            store->failReads = false;
            QVERIFY2(app.tap("retryVaultButton"), each.name);
            QVERIFY2(QTest::qWaitFor([&] { return app.shown("vaultList") != nullptr; }), each.name);
        }
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::HomeFlowTest)
#include "home_flow_test.moc"
