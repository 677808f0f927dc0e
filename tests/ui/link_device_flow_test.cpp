// The link-device page in the app's window against a fake relay: opened from the settings row and walked from the
// keyboard, from showing a circle to reading it back from a picture and leaving, which deletes its envelope.
#include <QtTest>

#include <fstream>

#include "app_window.h"
#include "screens/device_link/zelvio_visual_code.h"
#include "support/fake_device_link_relay.h"
#include "support/sample_packets.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

using App = testing::AppWindow;
using namespace std::chrono_literals;

// Presses Tab until `focused` holds for the item with the keyboard focus.
bool tabUntil(App& app, const std::function<bool(QQuickItem&)>& focused) {
    for (int step = 0; step < 30; ++step) {
        QTest::keyClick(app.window, Qt::Key_Tab);
        QQuickItem* item = app.window->activeFocusItem();
        if (item != nullptr && focused(*item)) return true;
    }
    return false;
}

bool tabTo(App& app, const char* name) {
    return tabUntil(app, [&](QQuickItem& item) { return item.objectName() == name; });
}

// The mode picker's tile labelled `label`.
bool tabToMode(App& app, const char* label) {
    return tabUntil(app, [&](QQuickItem& item) {
        auto* choice = item.property("modelData").value<QObject*>();
        return choice != nullptr && choice->property("label").toString() == label;
    });
}

QString textOf(const App& app, const char* name) {
    const QQuickItem* item = app.shown(name);
    return item == nullptr ? QString() : item->property("text").toString();
}

}  // namespace

class LinkDeviceFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    // Return on the settings row opens the page and on the show tile makes a circle, drawn at 640 pixels on this
    // screen, with its PIN in six boxes and the full countdown. Scan and back keeps that circle. The circle's own
    // picture asks for the PIN; five digits are refused without a request. Escape leaves and the envelope goes.
    void aCircleShownAndReadBackFromTheKeyboard() {
        testing::TrustedDeviceLinkRelay trusted;
        testing::FakeDeviceLinkRelay& relay = trusted.server;
        App app(1'760'000'000,
                {AuthAccount{.id = "a1", .issuer = "GitHub", .label = "me", .secret = testing::kSampleSecretBase32}},
                [&](AppStateConfig& config) {
                    config.services = trusted.config();
                    // The circle outlives the test; the clock only names its expiry.
                    config.clock = [] { return std::chrono::system_clock::now(); };
                    config.deviceLinkTick = 1h;
                });
        QVERIFY(QTest::qWaitFor([&] { return app.state->accounts().status() == ListNotifier::Loaded; }));
        QVERIFY(app.tap("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2; }));
        QVERIFY(tabTo(app, "linkDeviceRow"));
        QTest::keyClick(app.window, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 3; }));

        QVERIFY(tabTo(app, "linkShowTile"));
        QTest::keyClick(app.window, Qt::Key_Return);
        auto* circle = app.window->findChild<ZelvioVisualCode*>("linkCircleImage");
        QVERIFY(circle != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return circle->drawn(); }, 20000));
        QCOMPARE(circle->drawnPixels(), 640);
        QCOMPARE(relay.parked().size(), std::size_t{1});
        QObject* state = app.window->findChild<QObject*>("linkDeviceState");
        const QString pin = state->property("pin").toString();
        QCOMPARE(app.shown("linkPinBoxes")->childItems().size(), 7);  // six boxes and their repeater
        QCOMPARE(textOf(app, "linkCountdown"), QString("Read this PIN on the other device. New circle in 600 s."));

        QVERIFY(tabToMode(app, "Scan"));
        QTest::keyClick(app.window, Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("linkScanCard") != nullptr; }));
        QVERIFY(app.shown("linkShowCard") == nullptr);
        const std::filesystem::path picture = trusted.directory.path() / "circle.png";
        const Bytes png = testing::circlePng(*circle->code().packet());
        std::ofstream(picture, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        QVERIFY(app.choosePicture("linkImageTile", "linkPicturePicker", picture));
        QObject* dialog = app.window->findChild<QObject*>("linkPinDialog");
        QVERIFY(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 20000));
        for (const char key : std::string("12345")) QTest::keyClick(app.window, key);
        QTest::keyClick(app.window, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("linkMessage") != nullptr; }));
        QCOMPARE(state->property("message").toString(), QString("PIN must be exactly 6 digits"));
        QCOMPARE(relay.requests("GET"), 0);

        QVERIFY(tabToMode(app, "Show"));
        QTest::keyClick(app.window, Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("linkShowCard") != nullptr; }));
        QCOMPARE(state->property("pin").toString(), pin);
        QCOMPARE(relay.parked().size(), std::size_t{1});

        QTest::keyClick(app.window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2; }));
        QVERIFY(QTest::qWaitFor([&] { return relay.parked().empty(); }, 20000));
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::LinkDeviceFlowTest)
#include "link_device_flow_test.moc"
