// How the pages lie in the app's own window, at the phone size the app is made for and on smaller ones: a page's
// body stays below its bar however far it is scrolled.
#include <QtTest>

#include "app_window.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

using App = testing::AppWindow;

constexpr std::int64_t kTime = 1'760'000'022;

AuthAccount sampleAccount() {
    return AuthAccount{.id = "a1", .issuer = "GitHub", .label = "ann", .secret = "JBSWY3DPEHPK3PXP"};
}

QRectF sceneRect(const QQuickItem& item) {
    return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
}

// The shown item of the top page whose tooltip is `tooltip`.
QQuickItem* buttonOnTop(App& app, const QString& tooltip) {
    auto* page = app.shown("navigator")->property("currentItem").value<QQuickItem*>();
    if (page == nullptr) return nullptr;
    for (QQuickItem* item : page->findChildren<QQuickItem*>()) {
        if (item->isVisible() && item->property("tooltip").toString() == tooltip) return item;
    }
    return nullptr;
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

}  // namespace

class PageLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    // Scrolled to its end, the settings page has a switch row where the bar is: a tap on the back arrow still
    // goes to the arrow.
    void theBackArrowStaysOnTopOfAScrolledBody() {
        App app(kTime, {sampleAccount()});
        QVERIFY(app.window != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return app.state->settings().hydrated(); }));
        QVERIFY(app.tap("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("settingsScroller") != nullptr; }));
        QQuickItem* back = buttonOnTop(app, "Back");
        QVERIFY(back != nullptr);
        const QPoint arrow = sceneRect(*back).center().toPoint();
        dragToTheEnd(app, *app.shown("settingsScroller"));
        QVERIFY(app.shown("settingsScroller")->property("contentY").toReal() > 0);

        QTest::mouseClick(app.window, Qt::LeftButton, Qt::NoModifier, arrow);
        QTest::qWait(300);
        QVERIFY(!app.state->settings().lockOnBackground());
        QCOMPARE(app.pages(), 1);
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::PageLayoutTest)
#include "page_layout_test.moc"
