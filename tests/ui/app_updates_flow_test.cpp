// The updates page in the app's window over a scripted update service, walked from the keyboard: opened from the
// settings row it checks by itself, downloads the update it found and hands the package over.
#include <QtTest>

#include "app_window.h"
#include "scripted_app_updates.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

using App = testing::AppWindow;

constexpr std::int64_t kNow = 1'760'000'000;

// Gives an empty string while the card is not shown, so the retrying comparisons below can keep
// polling during a page change without reading through a null pointer.
QString statusValue(const App& app) {
    const QQuickItem* card = app.shown("updateStatusCard");
    return card == nullptr ? QString() : card->property("value").toString();
}

}  // namespace

class AppUpdatesFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    void anUpdateFoundDownloadedAndOpenedFromTheKeyboard() {
        auto service = std::make_shared<testing::ScriptedAppUpdates>(testing::scriptedRelease("1.1.0", 4));
        // The factory hands out the very object the test holds, so the test can steer the download
        // and still ask the service about its state after the page is gone.
        App app(kNow, {}, [&](AppStateConfig& config) { config.appUpdates = [service] { return service; }; });
        QVERIFY(QTest::qWaitFor([&] { return app.state->accounts().status() == ListNotifier::Loaded; }));
        QVERIFY(app.tap("settingsButton"));
        // Each page opened adds one to the count: settings makes two, the updates page three.
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2; }));

        QVERIFY(app.tabTo("appUpdatesRow"));
        QTest::keyClick(app.window, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 3; }));
        QTRY_COMPARE(statusValue(app), QString("Zelvio 1.1.0"));
        QCOMPARE(app.shown("installedVersionCard")->property("value").toString(), QString("v1.0.0"));
        QVERIFY(app.shown("manifestNote")->property("text").toString().endsWith("manifest on auth.vesk.test."));

        QVERIFY(app.tabTo("downloadButton"));
        QTest::keyClick(app.window, Qt::Key_Return);
        // The scripted download stays at half until finishDownload is called, so the buttons can
        // be checked in this phase without a race.
        QTRY_COMPARE(statusValue(app), QString("50%"));
        QVERIFY(app.shown("cancelDownloadButton") != nullptr);
        QVERIFY(!app.shown("checkNowButton")->isEnabled());
        service->finishDownload();
        QTRY_VERIFY(app.shown("openPackageButton") != nullptr);
        // No key is pressed on the open button: the finished download is handed over by itself.
        QTRY_COMPARE(service->handedOver(), std::vector<std::string>{"/updates/zelvio_1.1.0_arm64.deb"});
        QCOMPARE(app.shown("digestCard")->property("value").toString(), QString("Verified on this device"));

        // Leaving the page closes its service.
        QTest::keyClick(app.window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2; }));
        // Retried, because the page may be destroyed a little after it has left the count.
        QTRY_VERIFY(service->closed());
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::AppUpdatesFlowTest)
#include "app_updates_flow_test.moc"
