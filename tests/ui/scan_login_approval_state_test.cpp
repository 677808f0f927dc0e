// The sign-in approval page's C++ side: what it shows for each state of the context and the vault, which
// accounts may answer, and the approve and reject flows with their messages.
#include <QSignalSpy>
#include <QtTest>

#include "recording_sign_in.h"
#include "scan_login/scan_login_payload.h"
#include "screens/scan_login/compact_user_agent.h"
#include "screens/scan_login/scan_login_approval_state.h"
#include "security/os_vault_key_store.h"
#include "support/sample_packets.h"
#include "ui_test_main.h"
#include "unit/state/state_test_support.h"

namespace zelvio {
namespace {

using testing::RecordingSignInService;
using testing::ScriptedDeviceAuth;
using Status = ScanLoginApprovalState::Status;
using Calls = std::vector<std::string>;

AuthAccount account(std::string id, std::string issuer, std::string label = "me") {
    return AuthAccount{.id = std::move(id),
                       .issuer = std::move(issuer),
                       .label = std::move(label),
                       .secret = testing::kSampleSecretBase32};
}

ScanResult signInRequest() {
    VisualEnrollResult result;
    result.scanLogin = ScanLoginPayload::decode(testing::signInPacket(), testing::kSampleNow);
    return ScanResult(std::move(result));
}

struct Scene {
    explicit Scene(const std::vector<AuthAccount>& accounts, std::shared_ptr<DeviceAuth> deviceAuth = nullptr) {
        if (!accounts.empty()) vault.vault().save(accounts);
        AppStateConfig config = vault.config();
        config.clock = [] { return testing::kSampleNow; };
        config.enrollmentLog = {};
        if (deviceAuth) config.deviceAuth = std::move(deviceAuth);
        config.signInService = [this] { return service; };
        state = std::make_unique<AppState>(std::move(config));
    }

    // The page as QML builds it, once its context and the accounts have settled.
    std::unique_ptr<ScanLoginApprovalState> page(ScanResult request = signInRequest()) {
        auto page = std::make_unique<ScanLoginApprovalState>();
        page->setAppState(state.get());
        page->setRequest(request);
        page->componentComplete();
        [[maybe_unused]] const bool settled =
            QTest::qWaitFor([&] { return page->status() != ScanLoginApprovalState::Loading; });
        return page;
    }

    testing::VaultFixture vault;
    std::shared_ptr<RecordingSignInService> service = std::make_shared<RecordingSignInService>();
    std::unique_ptr<AppState> state;
};

QStringList eligibleIds(const ScanLoginApprovalState& page) {
    QStringList ids;
    for (const QVariant& row : page.eligibleAccounts()) ids.append(row.toMap().value("id").toString());
    return ids;
}

}  // namespace

class ScanLoginApprovalStateTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheContextAndTheEligibleAccounts() {
        Scene scene({account("a1", "GitHub"), account("a2", "Zelvio Admin"), account("a3", " Zelvio Admin ", " ")});
        auto page = scene.page();
        QCOMPARE(page->status(), Status::Ready);
        QCOMPARE(page->relyingPartyName(), QString("Zelvio Admin"));
        QCOMPARE(page->originHost(), QString("auth.vesk.test"));
        QCOMPARE(page->requestingDevice(), QString("Edge on Windows"));
        QCOMPARE(page->matchChoices(), (QStringList{"18", "47", "63", "92"}));
        // A blank label cannot approve.
        QCOMPARE(eligibleIds(*page), QStringList{"a2"});
        QCOMPARE(scene.service->calls(), Calls{"context"});
    }

    void failuresEndOnTheirPanels() {
        {
            Scene scene({account("a1", "Zelvio Admin")});
            scene.service->contextFailure = std::make_exception_ptr(NetworkError("Could not connect"));
            QCOMPARE(scene.page()->status(), Status::ContextFailed);
        }
        {
            // Anything but a sign-in packet fails without asking the website.
            Scene scene({account("a1", "Zelvio Admin")});
            QCOMPARE(scene.page(ScanResult())->status(), Status::ContextFailed);
            QCOMPARE(scene.service->calls(), Calls{});
        }
        {
            Scene scene({account("a1", "Zelvio Admin")});
            scene.vault.store->remove(kVaultMasterKeyEntry);
            QCOMPARE(scene.page()->status(), Status::VaultFailed);
        }
    }

    void approveWaitsForAnAccountAndACode() {
        Scene one({account("a1", "Zelvio Admin")});
        auto single = one.page();
        QVERIFY(!single->canApprove());
        single->setChosenMatchCode("18");
        QVERIFY(single->canApprove());

        Scene several({account("a1", "Zelvio Admin"), account("a2", "Zelvio Admin", "other")});
        auto page = several.page();
        page->setChosenMatchCode("47");
        QVERIFY(!page->canApprove());
        page->setSelectedAccountId("a2");
        QVERIFY(page->canApprove());

        Scene none({account("a1", "GitHub")});
        auto nobody = none.page();
        nobody->setChosenMatchCode("47");
        QVERIFY(!nobody->canApprove());
        // Tapping a code alone sends nothing.
        QCOMPARE(none.service->calls(), Calls{"context"});
    }

    void approvingAsksTheDeviceThenTheWebsite() {
        auto deviceAuth = std::make_shared<ScriptedDeviceAuth>(true, true);
        Scene scene({account("a1", "Zelvio Admin"), account("a2", "Zelvio Admin", "other")}, deviceAuth);
        auto page = scene.page();
        QSignalSpy finished(page.get(), &ScanLoginApprovalState::finished);
        page->setSelectedAccountId("a2");
        page->setChosenMatchCode("47");
        page->approve();
        QVERIFY(page->busy());
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(deviceAuth->reasons(), Calls{"Approve sign-in to Zelvio Admin"});
        QCOMPARE(scene.service->calls(), (Calls{"context", "approve a2 47"}));
    }

    void aWrongCodeRejectsWithoutAskingTheDevice() {
        auto deviceAuth = std::make_shared<ScriptedDeviceAuth>(true, true);
        Scene scene({account("a1", "Zelvio Admin")}, deviceAuth);
        auto page = scene.page();
        QSignalSpy finished(page.get(), &ScanLoginApprovalState::finished);
        QSignalSpy messages(page.get(), &ScanLoginApprovalState::messageRequested);
        page->setChosenMatchCode("63");
        page->approve();
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(messages.first().first().toString(),
                 QString("That code does not match the website. Scan a new circle."));
        QCOMPARE(deviceAuth->reasons(), Calls{});
        QCOMPARE(scene.service->calls(), (Calls{"context", "reject"}));
    }

    void failedStepsKeepThePageOpen_data() {
        QTest::addColumn<bool>("devicePasses");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("device authentication refused")
            << false << "Unlock with your fingerprint or PIN to approve this sign-in." << QStringList{"context"};
        QTest::newRow("website refused the key") << true << "This service did not accept this phone's sign-in key."
                                                 << QStringList{"context", "approve a1 47"};
    }

    void failedStepsKeepThePageOpen() {
        QFETCH(bool, devicePasses);
        QFETCH(QString, message);
        QFETCH(QStringList, calls);
        Scene scene({account("a1", "Zelvio Admin")}, std::make_shared<ScriptedDeviceAuth>(true, devicePasses));
        scene.service->approveFailure =
            std::make_exception_ptr(ScanLoginException("This service did not accept this phone's sign-in key."));
        auto page = scene.page();
        QSignalSpy finished(page.get(), &ScanLoginApprovalState::finished);
        QSignalSpy messages(page.get(), &ScanLoginApprovalState::messageRequested);
        page->setChosenMatchCode("47");
        page->approve();
        QVERIFY(messages.wait());
        QCOMPARE(messages.first().first().toString(), message);
        QVERIFY(QTest::qWaitFor([&] { return !page->busy(); }));
        QVERIFY(page->canApprove());
        QCOMPARE(finished.count(), 0);
        Calls expected;
        for (const QString& call : calls) expected.push_back(call.toStdString());
        QCOMPARE(scene.service->calls(), expected);
    }

    void withoutDeviceAuthenticationApprovalGoesAhead() {
        Scene scene({account("a1", "Zelvio Admin")});
        auto page = scene.page();
        QSignalSpy finished(page.get(), &ScanLoginApprovalState::finished);
        page->setChosenMatchCode("47");
        page->approve();
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().toBool(), true);
    }

    void rejectingClosesWithFalse() {
        Scene scene({account("a1", "GitHub")});
        auto page = scene.page();
        QSignalSpy finished(page.get(), &ScanLoginApprovalState::finished);
        page->reject();
        QVERIFY(page->busy());
        // A second tap while the first runs does nothing.
        page->reject();
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(scene.service->calls(), (Calls{"context", "reject"}));
    }

    void aClosedPageEndsItsRequest() {
        Scene scene({account("a1", "Zelvio Admin")});
        scene.page().reset();
        QCOMPARE(scene.service->calls(), (Calls{"context", "close"}));
    }

    void compactsUserAgents_data() {
        QTest::addColumn<QString>("userAgent");
        QTest::addColumn<QString>("summary");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("edge before chrome") << "Edg/1 Chrome/2 Safari/3 Windows"
                                            << "Edge on Windows";
        QTest::newRow("firefox on linux") << "Mozilla/5.0 (X11; Linux x86_64) Firefox/120.0"
                                          << "Firefox on Linux";
        QTest::newRow("android before linux") << "Linux; Android 14 Chrome/1"
                                              << "Chrome on Android";
        QTest::newRow("iphone") << "iPhone OS 17 Safari/1"
                                << "Safari on iOS";
        QTest::newRow("ipad") << "iPad Safari/1"
                              << "Safari on iOS";
        QTest::newRow("mac os") << "Mac OS X Firefox/1"
                                << "Firefox on macOS";
        QTest::newRow("markers are case-sensitive") << "chrome/1 windows"
                                                    << "Browser on this device";
        QTest::newRow("nothing known") << "curl/8.0"
                                       << "Browser on this device";
    }

    void compactsUserAgents() {
        QFETCH(QString, userAgent);
        QFETCH(QString, summary);
        QCOMPARE(QString::fromStdString(compactScanUserAgent(userAgent.toStdString())), summary);
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::ScanLoginApprovalStateTest)
#include "scan_login_approval_state_test.moc"
