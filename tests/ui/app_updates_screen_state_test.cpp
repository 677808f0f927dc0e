// The updates page's C++ side over a scripted update service: the phases from the check to the package handed to
// the installer, a cancelled download, the check when nothing newer is published, an installed version that cannot
// be read or is no version, and a page closed mid-download. Then over the dev server's release, each failure the
// real service raises in the page's sentence.
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>
#include <string>

#include "integration/devserver_process.h"
#include "screens/updates/app_updates_screen_state.h"
#include "scripted_app_updates.h"
#include "ui_test_main.h"
#include "unit/state/state_test_support.h"

namespace zelvio {
namespace {

using Phase = AppUpdatesScreenState::Phase;
using testing::ScriptedAppUpdates;
using testing::scriptedRelease;

// The shared state with `service` behind it and the page's state on it, bootstrapped.
struct UpdatesPage {
    // Over the real service when `scripted` is empty, reaching the authentication host at `devServerPort`.
    explicit UpdatesPage(std::shared_ptr<ScriptedAppUpdates> scripted, int devServerPort = 0)
        : service(std::move(scripted)) {
        AppStateConfig config = vault.config();
        config.enrollmentLog = {};
        if (service) config.appUpdates = [service = service] { return service; };
        if (devServerPort != 0) config.services.connectTo = {"::127.0.0.1:" + std::to_string(devServerPort)};
        state = std::make_unique<AppState>(std::move(config));
        page = std::make_unique<AppUpdatesScreenState>();
        messages = std::make_unique<QSignalSpy>(page.get(), &AppUpdatesScreenState::messageRequested);
        page->setAppState(state.get());
        page->bootstrap();
    }
    bool reaches(Phase phase) const {
        return QTest::qWaitFor([&] { return page->phase() == phase; }, 10000);
    }
    QString lastMessage() const { return messages->isEmpty() ? QString() : messages->last().at(0).toString(); }

    testing::VaultFixture vault;
    std::shared_ptr<ScriptedAppUpdates> service;
    std::unique_ptr<AppState> state;
    std::unique_ptr<AppUpdatesScreenState> page;
    std::unique_ptr<QSignalSpy> messages;
};

}  // namespace

class AppUpdatesScreenStateTest : public QObject {
    Q_OBJECT

private slots:
    // Opening checks at once; the download shows its progress, and once verified the package goes to the
    // installer, again each time "Open package" is pressed.
    void aNewerReleaseIsDownloadedAndHandedOver() {
        UpdatesPage updates(std::make_shared<ScriptedAppUpdates>(scriptedRelease("1.1.0", 4)));
        QVERIFY(updates.reaches(Phase::UpdateAvailable));
        QCOMPARE(updates.page->installedVersion(), QString("1.0.0"));
        QCOMPARE(updates.page->buildLine(), QString("Build 3"));
        QVERIFY(updates.page->updateAvailable());
        QCOMPARE(updates.page->statusValue(), QString("Zelvio 1.1.0"));
        QCOMPARE(updates.page->statusDetail(), QString("5.0 MB"));
        QCOMPARE(updates.page->manifestHost(), QString("auth.vesk.test"));
        QCOMPARE(updates.page->changelog().size(), 2);

        updates.page->downloadAndInstall();
        QCOMPARE(updates.page->phase(), Phase::Downloading);
        QVERIFY(!updates.page->canCheck());
        QTRY_COMPARE(updates.page->statusValue(), QString("50%"));
        QCOMPARE(updates.page->statusDetail(), QString("2.5 MB / 5.0 MB"));
        QCOMPARE(updates.page->fraction(), 0.5);

        updates.service->finishDownload();
        QVERIFY(updates.reaches(Phase::ReadyToInstall));
        QCOMPARE(updates.page->statusDetail(), QString("SHA-256 verified"));
        const std::string path = "/updates/zelvio_1.1.0_arm64.deb";
        QTRY_COMPARE(updates.service->handedOver(), std::vector<std::string>{path});
        updates.page->installLocal();
        QTRY_COMPARE(updates.service->handedOver(), (std::vector<std::string>{path, path}));
        QCOMPARE(updates.page->phase(), Phase::ReadyToInstall);

        // Checking again starts over and forgets the package.
        updates.page->checkNow();
        QVERIFY(updates.reaches(Phase::UpdateAvailable));
        QCOMPARE(updates.page->downloadedPath(), QString());
        QCOMPARE(updates.service->checks(), 2);
    }

    // The package stays ready: "Open package" can be pressed again.
    void aRefusedHandOverIsShownAndKeepsThePackage() {
        auto service = std::make_shared<ScriptedAppUpdates>(scriptedRelease("1.1.0", 4));
        service->handOverRefused = true;
        UpdatesPage updates(service);
        QVERIFY(updates.reaches(Phase::UpdateAvailable));
        updates.page->downloadAndInstall();
        service->finishDownload();
        QVERIFY(updates.reaches(Phase::ReadyToInstall));
        QTRY_COMPARE(updates.lastMessage(),
                     QString("Could not check for updates.\nBad state: The package installer failed to start"));
        QCOMPARE(updates.page->phase(), Phase::ReadyToInstall);
        QCOMPARE(updates.page->downloadedPath(), QString("/updates/zelvio_1.1.0_arm64.deb"));
    }

    void aCancelledDownloadOffersTheUpdateAgain() {
        UpdatesPage updates(std::make_shared<ScriptedAppUpdates>(scriptedRelease("1.1.0", 4)));
        QVERIFY(updates.reaches(Phase::UpdateAvailable));
        updates.page->downloadAndInstall();
        QTRY_COMPARE(updates.page->statusValue(), QString("50%"));
        updates.page->cancelDownload();
        QVERIFY(updates.reaches(Phase::UpdateAvailable));
        QCOMPARE(updates.page->errorText(), QString("Download cancelled."));
        QCOMPARE(updates.lastMessage(), QString("Download cancelled."));
        QVERIFY(updates.service->handedOver().empty());
        QVERIFY(updates.page->canCheck());
    }

    // The same release as installed, with a build number the platform gives as no number.
    void theInstalledReleaseIsUpToDate() {
        UpdatesPage updates(
            std::make_shared<ScriptedAppUpdates>(scriptedRelease("1.0.0", 9), InstalledPackage{"1.0.0", "9a"}));
        QVERIFY(updates.reaches(Phase::UpToDate));
        QCOMPARE(updates.page->buildLine(), QString());
        QVERIFY(!updates.page->updateAvailable());
        QVERIFY(updates.page->hasRelease());
        QCOMPARE(updates.page->statusDetail(), QString("Zelvio 1.0.0 \u00b7 5.0 MB"));
    }

    void anUnreadableVersionNeverChecks() {
        auto service = std::make_shared<ScriptedAppUpdates>(scriptedRelease("1.1.0", 4));
        service->versionUnreadable = true;
        UpdatesPage updates(service);
        QVERIFY(updates.reaches(Phase::Error));
        QCOMPARE(updates.page->statusValue(), QString("Could not read the installed Zelvio version."));
        QVERIFY(!updates.page->canCheck());
        updates.page->checkNow();
        QCOMPARE(updates.page->phase(), Phase::Error);
        QCOMPARE(service->checks(), 0);
    }

    // The check itself succeeds; deciding whether it is newer fails (without a build number the versions decide),
    // and the release is not shown.
    void anInstalledVersionThatIsNoVersionFailsTheCheck() {
        UpdatesPage updates(
            std::make_shared<ScriptedAppUpdates>(scriptedRelease("1.1.0", 4), InstalledPackage{"1.0", "0"}));
        QVERIFY(updates.reaches(Phase::Error));
        QCOMPARE(updates.page->statusValue(),
                 QString("Could not check for updates.\nFormatException: Invalid semver: 1.0"));
        QVERIFY(!updates.page->hasRelease());
        QVERIFY(updates.page->canCheck());
    }

    void theRealServiceFailsInThePagesWords_data() {
        QTest::addColumn<QString>("updateCase");
        QTest::addColumn<bool>("download");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("text");
        const QString serverError = "The update server returned an error. Try again in a moment.";
        QTest::newRow("no entry") << "noEntry" << false << int(Phase::Error)
                                  << "No Zelvio release is published for this platform yet.";
        QTest::newRow("manifest 500") << "manifest500" << false << int(Phase::Error) << serverError;
        QTest::newRow("package 404") << "package404" << true << int(Phase::UpdateAvailable) << serverError;
        QTest::newRow("wrong digest") << "wrongDigest" << true << int(Phase::UpdateAvailable)
                                      << "The downloaded package failed integrity verification. Try again.";
    }
    void theRealServiceFailsInThePagesWords() {
        QFETCH(QString, updateCase);
        QFETCH(bool, download);
        QFETCH(int, phase);
        QFETCH(QString, text);
        const testing::DevServer server(0, {}, {"--package-size", "20000", "--update-case", updateCase.toStdString()});
        QVERIFY2(server.port() != 0, server.firstLine().c_str());
        UpdatesPage updates(nullptr, server.port());
        QVERIFY(updates.reaches(download ? Phase::UpdateAvailable : Phase(phase)));
        if (download) {
            updates.page->downloadAndInstall();
            QCOMPARE(updates.page->phase(), Phase::Downloading);
            QVERIFY(updates.reaches(Phase(phase)));
        }
        QCOMPARE(download ? updates.page->errorText() : updates.page->statusValue(), text);
    }

    void closingThePageEndsTheDownload() {
        UpdatesPage updates(std::make_shared<ScriptedAppUpdates>(scriptedRelease("1.1.0", 4)));
        QVERIFY(updates.reaches(Phase::UpdateAvailable));
        updates.page->downloadAndInstall();
        QTRY_COMPARE(updates.page->statusValue(), QString("50%"));
        updates.page.reset();
        QVERIFY(updates.service->closed());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(updates.service->handedOver().empty());
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::AppUpdatesScreenStateTest)
#include "app_updates_screen_state_test.moc"
