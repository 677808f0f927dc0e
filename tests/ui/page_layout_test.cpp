// How the pages lie in the app's own window, at the phone size the app is made for and on smaller ones: a page's
// body stays below its bar however far it is scrolled, no text runs under a header button, tile titles wrap, the
// first-run chips stay inside their card, the card's accent line inside its rounded outline, the login count in
// line with the cards, and 12.5-pixel texts drawn at that size.
#include <QFontMetricsF>
#include <QQuickItemGrabResult>
#include <QtTest>

#include <cmath>

#include "app_window.h"
#include "recording_sign_in.h"
#include "support/sample_packets.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

using App = testing::AppWindow;

const std::int64_t kNow = testing::kSampleIssued + 5;
const QSize kPhone{412, 915};
const QSize kSmallPhone{360, 640};
const QSize kSmallestPhone{320, 568};

// The account a scanned sign-in may be approved with.
AuthAccount adminAccount() {
    return AuthAccount{.id = "a1", .issuer = "Zelvio Admin", .label = "root", .secret = testing::kSampleSecretBase32};
}

QRectF sceneRect(const QQuickItem& item) {
    return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
}

void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& wanted, std::vector<QQuickItem*>& found) {
    if (!item->isVisible() || item->opacity() == 0) return;
    if (wanted(item)) found.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child, wanted, found);
}

// The shown items of the window that `wanted` picks, in paint order.
std::vector<QQuickItem*> shownItems(const App& app, const std::function<bool(QQuickItem*)>& wanted) {
    std::vector<QQuickItem*> found;
    collect(app.window->contentItem(), wanted, found);
    return found;
}

bool isText(const QQuickItem* item) {
    return item->inherits("QQuickText");
}

QQuickItem* shownText(const App& app, const QString& text) {
    const std::vector<QQuickItem*> texts =
        shownItems(app, [&](QQuickItem* item) { return isText(item) && item->property("text").toString() == text; });
    return texts.empty() ? nullptr : texts.front();
}

// The app in a window of `size` with the page a user reaches by `page`: "home", "first run", "settings",
// "passwords", "login editor", "add account" or "approval". The vault holds one account and one login, except on
// the first run.
struct OpenPage {
    OpenPage(const QByteArray& page, QSize size)
        : app(kNow, page == "first run" ? std::vector<AuthAccount>{} : std::vector<AuthAccount>{adminAccount()},
              [&](AppStateConfig& config) {
                  config.signInService = [service = service] { return service; };
                  if (page == "first run") return;
                  config.openVault().commit([](VaultContents stored) {
                      stored.logins = {LoginItem{
                          .id = "l1", .title = "GitHub", .username = "ann@example.com", .password = "h7#Kp2-vRq"}};
                      return stored;
                  });
              }) {
        if (app.window == nullptr) return;
        app.window->resize(size);
        if (!QTest::qWaitFor([&] {
                return app.state->accounts().status() == ListNotifier::Loaded && app.state->settings().hydrated();
            })) {
            return;
        }
        const auto reach = [&](std::initializer_list<const char*> taps, const char* shows) {
            for (const char* name : taps) {
                if (!app.tap(name)) return false;
            }
            return QTest::qWaitFor([&] { return app.shown(shows) != nullptr; }, 15000);
        };
        if (page == "home") {
            opened = reach({}, "accountCard");
        } else if (page == "first run") {
            opened = reach({}, "firstRunChips");
        } else if (page == "settings") {
            opened = reach({"settingsButton"}, "settingsScroller");
        } else if (page == "passwords") {
            opened = reach({"passwordsButton"}, "loginCard");
        } else if (page == "login editor") {
            opened = reach({"passwordsButton", "addLoginButton"}, "loginTitleField");
        } else if (page == "add account") {
            opened = reach({"addAccountButton"}, "addAccountScroller");
        } else if (page == "approval") {
            app.camera->queueCapture(ScriptedCameraPlatform::Capture::of(testing::circlePng(testing::signInPacket())));
            opened = reach({"scanButton"}, "approvalBody");
        }
        QQuickTest::qWaitForPolish(app.window);
    }

    std::shared_ptr<testing::RecordingSignInService> service = std::make_shared<testing::RecordingSignInService>();
    App app;
    bool opened = false;
};

// The buttons in the bar of the shown page: the home header's, or a page's back arrow and actions.
std::vector<QQuickItem*> headerButtons(const App& app) {
    return shownItems(app, [](QQuickItem* item) {
        return !item->property("tooltip").toString().isEmpty() && sceneRect(*item).bottom() <= 64;
    });
}

bool isInside(const QQuickItem* item, const QQuickItem* ancestor) {
    for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
        if (at == ancestor) return true;
    }
    return false;
}

// Drags `item` up by 1,200 units, as a user scrolling to its end, and lets it settle.
void dragToTheEnd(App& app, const QQuickItem& item) {
    QPoint at = item.mapToScene(QPointF(item.width() / 2, item.height() - 160)).toPoint();
    QTest::mousePress(app.window, Qt::LeftButton, Qt::NoModifier, at);
    for (int step = 0; step < 40; ++step) {
        at.ry() -= 30;
        QTest::mouseMove(app.window, at, 16);
    }
    QTest::mouseRelease(app.window, Qt::LeftButton, Qt::NoModifier, at, 16);
    QTest::qWait(2000);
}

QImage grabbed(QQuickItem& item) {
    const QSharedPointer<QQuickItemGrabResult> grab = item.grabToImage();
    if (grab == nullptr) return {};
    bool ready = false;
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
    return QTest::qWaitFor([&] { return ready; }) ? grab->image() : QImage();
}

// How far the point lies outside a rounded rectangle of `size` with corners of `radius` (0 or less: inside).
qreal outsideRoundedRect(QPointF point, QSizeF size, qreal radius) {
    const qreal x = std::clamp(point.x(), radius, size.width() - radius);
    const qreal y = std::clamp(point.y(), radius, size.height() - radius);
    if (point.x() < 0 || point.y() < 0 || point.x() > size.width() || point.y() > size.height()) return radius + 1;
    return std::hypot(point.x() - x, point.y() - y) - radius;
}

}  // namespace

class PageLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    // Scrolled to its end, the settings page has a switch row where the bar is: a tap on the back arrow still
    // goes to the arrow.
    void theBackArrowStaysOnTopOfAScrolledBody() {
        OpenPage settings("settings", kPhone);
        App& app = settings.app;
        QVERIFY(settings.opened);
        QQuickItem* back =
            shownItems(app, [](QQuickItem* item) { return item->property("tooltip").toString() == "Back"; }).front();
        const QPoint arrow = sceneRect(*back).center().toPoint();
        dragToTheEnd(app, *app.shown("settingsScroller"));
        QVERIFY(app.shown("settingsScroller")->property("contentY").toReal() > 0);

        QTest::mouseClick(app.window, Qt::LeftButton, Qt::NoModifier, arrow);
        QTest::qWait(300);
        QVERIFY(!app.state->settings().lockOnBackground());
        QCOMPARE(app.pages(), 1);
    }

    void noTextLiesUnderAHeaderButton_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QSize>("size");
        for (const char* page :
             {"home", "first run", "settings", "passwords", "login editor", "add account", "approval"}) {
            for (const QSize size : {kSmallPhone, kSmallestPhone}) {
                QTest::addRow("%s at %dx%d", page, size.width(), size.height()) << QByteArray(page) << size;
            }
        }
    }

    void noTextLiesUnderAHeaderButton() {
        QFETCH(QByteArray, page);
        QFETCH(QSize, size);
        OpenPage opened(page, size);
        QVERIFY(opened.opened);
        const std::vector<QQuickItem*> buttons = headerButtons(opened.app);
        QVERIFY(!buttons.empty());
        for (QQuickItem* text : shownItems(opened.app, isText)) {
            for (QQuickItem* button : buttons) {
                if (isInside(text, button)) continue;
                QVERIFY2(
                    !sceneRect(*text).intersects(sceneRect(*button)),
                    qPrintable(text->property("text").toString() + " under " + button->property("tooltip").toString()));
            }
        }
    }

    // On the smallest phone the settings tiles' titles and subtitles wrap instead of being cut: "Lock when app
    // leaves foreground" takes two lines beside its switch.
    void tileTitlesWrapInsteadOfBeingCut() {
        OpenPage settings("settings", kSmallestPhone);
        QVERIFY(settings.opened);
        const std::vector<QQuickItem*> tiles = shownItems(settings.app, [](QQuickItem* item) {
            return item->metaObject()->indexOfProperty("subtitle") >= 0 && !item->property("title").isNull();
        });
        QVERIFY(tiles.size() >= 8);
        for (QQuickItem* tile : tiles) {
            for (const char* part : {"title", "subtitle"}) {
                const QString wording = tile->property(part).toString();
                QQuickItem* text = shownText(settings.app, wording);
                QVERIFY2(text != nullptr && isInside(text, tile), qPrintable(wording));
                QVERIFY2(!text->property("truncated").toBool(), qPrintable(wording));
                QVERIFY2(sceneRect(*text).right() <= sceneRect(*tile).right(), qPrintable(wording));
            }
        }
        QCOMPARE(shownText(settings.app, "Lock when app leaves foreground")->property("lineCount").toInt(), 2);
    }

    void theFirstRunChipsStayInsideTheirCard_data() {
        QTest::addColumn<QSize>("size");
        for (const QSize size : {kPhone, kSmallPhone, kSmallestPhone})
            QTest::addRow("%dx%d", size.width(), size.height()) << size;
    }

    void theFirstRunChipsStayInsideTheirCard() {
        QFETCH(QSize, size);
        OpenPage firstRun("first run", size);
        QVERIFY(firstRun.opened);
        QQuickItem* chips = firstRun.app.shown("firstRunChips");
        const QRectF content = sceneRect(*chips->parentItem());
        const QList<QQuickItem*> chipItems = chips->childItems();
        QCOMPARE(chipItems.size(), 3);
        for (QQuickItem* chip : chipItems) {
            const QRectF at = sceneRect(*chip);
            QVERIFY2(at.left() >= content.left() && at.right() <= content.right(),
                     qPrintable(QStringLiteral("chip at %1..%2, content %3..%4")
                                    .arg(at.left())
                                    .arg(at.right())
                                    .arg(content.left())
                                    .arg(content.right())));
        }
    }

    // Every pixel the line paints lies within the card's rounded outline (half a pixel of edge smoothing aside).
    void theAccentLineFollowsTheCardsCorners() {
        OpenPage home("home", kPhone);
        QVERIFY(home.opened);
        QQuickItem* card = home.app.shown("accountCard");
        QQuickItem* line = home.app.shown("accentLine");
        QVERIFY(line != nullptr);
        const QImage image = grabbed(*line);
        QVERIFY(!image.isNull());
        const qreal scale = image.width() / line->width();
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 0) continue;
                ++painted;
                const QPointF onCard = line->mapToItem(card, QPointF((x + 0.5) / scale, (y + 0.5) / scale));
                QVERIFY2(outsideRoundedRect(onCard, card->size(), 20) <= 0.75,
                         qPrintable(QStringLiteral("painted at %1,%2").arg(onCard.x()).arg(onCard.y())));
            }
        }
        QVERIFY(painted > image.height());
    }

    void theLoginCountLinesUpWithTheCards() {
        OpenPage passwords("passwords", kPhone);
        QVERIFY(passwords.opened);
        QCOMPARE(sceneRect(*passwords.app.shown("loginCount")).left(),
                 sceneRect(*passwords.app.shown("loginCard")).left());
    }

    void sizesBetweenPixelsAreDrawnAtTheirSize_data() {
        QTest::addColumn<QString>("text");
        QTest::addRow("origin note") << QString("Approve only if you started this at auth.vesk.test.");
        QTest::addRow("account fact") << QString("Zelvio Admin \u00B7 enrolled");
    }

    // The approval page's 12.5 texts are shown between the widths the same text has at 12 and at 13 pixels.
    void sizesBetweenPixelsAreDrawnAtTheirSize() {
        QFETCH(QString, text);
        OpenPage approval("approval", kPhone);
        QVERIFY(approval.opened);
        QQuickItem* item = shownText(approval.app, text);
        QVERIFY(item != nullptr);
        const qreal shown = item->implicitWidth() * sceneRect(*item).width() / item->width();
        const auto widthAt = [&](int pixels) {
            QFont font = item->property("font").value<QFont>();
            font.setPixelSize(pixels);
            return QFontMetricsF(font).horizontalAdvance(text);
        };
        const qreal quarter = (widthAt(13) - widthAt(12)) / 4;
        QVERIFY2(
            shown > widthAt(12) + quarter && shown < widthAt(13) - quarter,
            qPrintable(
                QStringLiteral("%1 wide; %2 at 12 pixels, %3 at 13").arg(shown).arg(widthAt(12)).arg(widthAt(13))));
    }

    // A window made wide keeps the pages in a portrait column down its middle, with the bottom message in it; a
    // phone-shaped one is filled. The content stays upright on a landscape screen.
    void aWideWindowKeepsAPortraitColumn() {
        OpenPage home("home", kPhone);
        QVERIFY(home.opened);
        App& app = home.app;
        QCOMPARE(app.window->contentOrientation(), Qt::PortraitOrientation);
        QCOMPARE(sceneRect(*app.shown("navigator")), QRectF(QPointF(0, 0), QSizeF(kPhone)));

        app.window->resize(1280, 720);
        QTRY_COMPARE(sceneRect(*app.shown("navigator")).height(), 720.0);
        const QRectF column = sceneRect(*app.shown("navigator"));
        QVERIFY2(column.width() < column.height() && column.width() >= 360,
                 qPrintable(QString::number(column.width())));
        QCOMPARE(column.center().x(), 640.0);
        const auto* message = app.window->findChild<QQuickItem*>("bottomMessage");
        QVERIFY(message != nullptr);
        QVERIFY(column.contains(sceneRect(*message)));
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::PageLayoutTest)
#include "page_layout_test.moc"
