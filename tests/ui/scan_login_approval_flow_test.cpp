// Approving a sign-in through the app's own window: scanned from the home screen's dock, it ends back on the home
// screen with its message. What the website sends shows as written.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "app_window.h"
#include "core/zelvio_payload.h"
#include "integration/devserver_process.h"
#include "markup_probe.h"
#include "platform/files.h"
#include "recording_sign_in.h"
#include "support/sample_packets.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

const std::int64_t kNow = testing::kSampleIssued + 5;

// The app with one account that may approve, and a website that accepts whatever it is sent.
struct SignInApp {
    explicit SignInApp(const std::function<void(ScriptedCameraPlatform&)>& cameraScript = {})
        : app(
              kNow,
              {AuthAccount{
                  .id = "a1", .issuer = "Zelvio Admin", .label = "root", .secret = testing::kSampleSecretBase32}},
              [this](AppStateConfig& config) { config.signInService = [this] { return service; }; }, cameraScript) {}

    std::shared_ptr<testing::RecordingSignInService> service = std::make_shared<testing::RecordingSignInService>();
    testing::AppWindow app;
};

// The dock's scanner sees the sample sign-in circle; true once its approval page shows.
bool scannedToApproval(testing::AppWindow& app) {
    app.camera->queueCapture(ScriptedCameraPlatform::Capture::of(testing::circlePng(testing::signInPacket())));
    return app.tap("scanButton") && QTest::qWaitFor([&] { return app.shown("approvalBody") != nullptr; }, 15000);
}

// Picks the right match code and approves; true once the home screen says so and the website has the approval.
bool approvedWithTheRightCode(SignInApp& signIn) {
    testing::AppWindow& app = signIn.app;
    if (!app.tap("matchCode47") || !app.tap("approveButton")) return false;
    if (!QTest::qWaitFor([&] { return app.pages() == 1 && app.bottomMessage() == "Sign-in approved"; })) return false;
    return signIn.service->calls().size() > 1 && signIn.service->calls().at(1) == "approve a1 47";
}

}  // namespace

class ScanLoginApprovalFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    void aScannedCircleIsApprovedFromTheHomeScreen() {
        SignInApp signIn;
        testing::AppWindow& app = signIn.app;
        QVERIFY(app.window != nullptr);
        QVERIFY(scannedToApproval(app));
        // The scanner has gone: the approval page sits right above the home screen.
        QCOMPARE(app.pages(), 2);
        QVERIFY(approvedWithTheRightCode(signIn));
    }

    // Without a camera a chosen picture of the circle opens the approval page as a scan does; a picture of
    // another kind says so and keeps the scanner.
    void withoutACameraAChosenPictureOpensTheApproval() {
        const testing::TempDir pictures;
        const std::filesystem::path enrollment = pictures.path() / "enrollment.png";
        const std::filesystem::path signInCircle = pictures.path() / "sign-in.png";
        writeNewFile(enrollment, testing::circlePng(testing::enrollmentPacket()));
        writeNewFile(signInCircle, testing::circlePng(testing::signInPacket()));
        SignInApp signIn([](ScriptedCameraPlatform& camera) { camera.script().cameras.clear(); });
        testing::AppWindow& app = signIn.app;
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("scanButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("scanChoosePictureButton") != nullptr; }));

        QVERIFY(app.choosePicture("scanChoosePictureButton", "scanPicturePicker", enrollment));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("scanPictureProblem") != nullptr; }));
        QCOMPARE(app.shown("scanPictureProblem")->property("text").toString(),
                 QString("FormatException: This is not a sign-in request."));
        QCOMPARE(app.pages(), 2);

        QVERIFY(app.choosePicture("scanChoosePictureButton", "scanPicturePicker", signInCircle));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("approvalBody") != nullptr; }, 15000));
        QCOMPARE(app.pages(), 2);
        QVERIFY(approvedWithTheRightCode(signIn));
    }

    // A message shown over the approval page floats above its actions, not over them.
    void aMessageLeavesTheActionsFree() {
        SignInApp signIn;
        testing::AppWindow& app = signIn.app;
        QVERIFY(app.window != nullptr);
        QVERIFY(scannedToApproval(app));
        QQuickItem* message = app.window->findChild<QQuickItem*>("bottomMessage");
        QVERIFY(message != nullptr);
        QMetaObject::invokeMethod(message, "show", Q_ARG(QVariant, QString("Sign-in could not be sent")),
                                  Q_ARG(QVariant, 4000));
        QTRY_COMPARE(app.bottomMessage(), QString("Sign-in could not be sent"));
        const auto area = [](const QQuickItem& item) { return item.mapRectToScene(item.boundingRect()); };
        for (const char* name : {"approveButton", "rejectButton"}) {
            QVERIFY2(!area(*message).intersects(area(*app.shown(name))), name);
        }
        QVERIFY(area(*message).bottom() < area(*app.shown("approveButton")).top());
    }

    // The real client and a demo website: the site's own circle through the scanner, an approval the site checks
    // (match code, TOTP, signature, key), and the site's page turning to signed in.
    void aDemoWebsiteSignsInWithTheScannedCircle() {
        const testing::DevServer server;
        QVERIFY(server.port() != 0);
        const std::string host = std::string("postrix.") + build::kServiceDomain;
        const auto post = [&](const std::string& path) {
            const httplib::Result answer = server.client(host)->Post(path, "{}", "application/json");
            return answer && answer->status == 200 ? nlohmann::json::parse(answer->body) : nlohmann::json();
        };
        const AuthAccount account =
            ZelvioPayload::decodeDeepLink(post("/api/demo/enroll").value("link", ""), std::chrono::system_clock::now());
        const nlohmann::json channel = post("/api/demo/channel");
        const Bytes packet = fromHex(channel.value("packet", ""));
        const ScanLoginPayload payload = ScanLoginPayload::decode(packet, std::chrono::system_clock::now());

        auto deviceAuth = std::make_shared<testing::ScriptedDeviceAuth>(true, true);
        testing::AppWindow app(0, {account}, [&](AppStateConfig& config) {
            config.clock = systemClock();
            config.services.connectTo = {"::127.0.0.1:" + std::to_string(server.port())};
            config.deviceAuth = deviceAuth;
        });
        app.camera->queueCapture(ScriptedCameraPlatform::Capture::of(testing::circlePng(packet)));
        QVERIFY(app.tap("scanButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("approvalBody") != nullptr; }, 15000));
        QVERIFY(app.tap(("matchCode" + payload.matchCode()).c_str()));
        QObject* approval = app.window->findChild<QObject*>("approvalState");
        QVERIFY(approval != nullptr);
        QCOMPARE(approval->property("chosenMatchCode").toString().toStdString(), payload.matchCode());
        QVERIFY(app.tap("approveButton"));
        const bool approved =
            QTest::qWaitFor([&] { return app.pages() == 1 && app.bottomMessage() == "Sign-in approved"; }, 15000);
        QVERIFY2(approved,
                 qPrintable(QStringLiteral("%1 pages, message \"%2\"").arg(app.pages()).arg(app.bottomMessage())));
        QCOMPARE(deviceAuth->reasons(), std::vector<std::string>{"Approve sign-in to Postrix"});
        const httplib::Result status =
            server.client(host)->Get("/api/demo/channel/" + payload.channelIdHex() + "/status",
                                     {{"Authorization", "Bearer " + channel.value("pollSecret", "")}});
        QVERIFY(status);
        const nlohmann::json shown = nlohmann::json::parse(status->body);
        QCOMPARE(shown.value("state", ""), std::string("approved"));
        QCOMPARE(shown.value("accountLabel", ""), account.label);
    }

    // The website's name and refusal, and the account it asks for, show as written and fetch nothing.
    void markupFromTheWebsiteShowsAsWritten() {
        const testing::MarkupProbe probe;
        const std::string markup = probe.markup();
        ScanLoginContext context = testing::adminSignInContext();
        context.relyingParty.name = "Site " + markup;
        context.relyingParty.accountIssuer = "Issuer " + markup;
        context.userAgent = markup + " " + context.userAgent;
        const AuthAccount account{.id = "a1",
                                  .issuer = context.relyingParty.accountIssuer,
                                  .label = "label " + markup,
                                  .secret = testing::kSampleSecretBase32};
        auto service = std::make_shared<testing::RecordingSignInService>(context);
        service->approveFailure = std::make_exception_ptr(ScanLoginException("The website refused " + markup));
        testing::AppWindow app(kNow, {account},
                               [&](AppStateConfig& config) { config.signInService = [service] { return service; }; });
        QVERIFY(app.window != nullptr);
        app.camera->queueCapture(ScriptedCameraPlatform::Capture::of(testing::circlePng(testing::signInPacket())));
        QVERIFY(app.tap("scanButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("approvalBody") != nullptr; }, 15000));
        QCOMPARE(probe.problemShowing(*app.window, {context.relyingParty.name, account.label, account.issuer}),
                 QString());
        QVERIFY(app.tap("matchCode47"));
        QVERIFY(app.tap("approveButton"));
        QCOMPARE(probe.problemShowing(*app.window, {"The website refused " + markup}), QString());
        QVERIFY(!probe.fetchedAnything());
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::ScanLoginApprovalFlowTest)
#include "scan_login_approval_flow_test.moc"
