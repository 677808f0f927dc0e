// The camera scanner's C++ side on a scripted camera: what it accepts, the hints between tries, the camera's
// lifecycle and errors, and what every scanner shares (the chain of camera operations, the camera lookup).
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/errors.h"
#include "screens/scanner/camera_hub.h"
#include "screens/scanner/circular_code_camera_screen_state.h"
#include "screens/scanner/scripted_camera.h"
#include "support/sample_packets.h"
#include "ui_test_main.h"
#include "unit/state/state_test_support.h"
#include "visual_code/image_io.h"
#include "visual_code_scenes.h"

// Steps a scanner screen through prepared pictures and reads the outcome from its properties, a
// spy on its accepted signal and the script's counters. Each scanning test builds a Scene, which
// owns the vault, state, clock value, camera and hub; screens get raw pointers to the state and
// hub, so the Scene has to outlive them. scanningScreen returns once a picture is being waited
// for, and tryCapture then feeds one picture and waits until it has been judged. The page tests
// load the QML scanner over the same Scene through the process-wide state and hub instances. The
// metatype declarations let captures and camera lists travel through the QTest data tables.
Q_DECLARE_METATYPE(zelvio::ScriptedCameraPlatform::Capture)
Q_DECLARE_METATYPE(std::vector<zelvio::CameraInfo>)

namespace zelvio {
namespace {

using Mode = CircularCodeCameraScreenState::CircularCodeScanMode;
using Capture = ScriptedCameraPlatform::Capture;
using std::chrono::seconds;
using std::chrono::system_clock;

using testing::deviceLinkPacket;
using testing::signInPacket;
constexpr std::uint32_t kIssued = testing::kSampleIssued;
// Scenes start at this moment. The expiry rows depend on its distance from kIssued: an enrollment
// that expires at kIssued + 5 must already be over at kNow.
const system_clock::time_point kNow = testing::kSampleNow;

// Written out here rather than taken from the screen, so a change of wording has to be made in
// both places.
const QString kNoLockHint = "No lock yet — fill the ring, zoom the page, or use Open in Zelvio on this phone.";
const QString kExpiredHint = "This enrollment code has expired. Generate a new one in the product you are pairing.";

// Callers that expect the circle to be accepted leave expiresAt at 0, so 0 has to mean no expiry
// rather than a moment long past.
Bytes enrollmentPacket(const std::string& issuer = "Acme", std::uint32_t expiresAt = 0) {
    return testing::enrollmentPacket({.issuer = issuer, .expiresAt = expiresAt});
}

// The packet goes in as an encoded picture, so the screen has to find and decode the ring itself
// instead of being handed the bytes.
Capture circle(const Bytes& packet) {
    return Capture::of(testing::circlePng(packet));
}

// White throughout: 300 x 200 pixels at 3 bytes each make 180,000 bytes of 255. The file reads
// well but holds no circle, so it counts as a miss, which an unreadable file does not. The braces
// around 300 make the product a size_t.
Capture blank() {
    return Capture::of(encodePng(RgbImage{300, 200, std::vector<std::uint8_t>(std::size_t{300} * 200 * 3, 255)}));
}

// The enrollment circle on paper on a desk, turned, tilted, blurred and noisy, as a JPEG.
Capture photo() {
    scenes::Scene scene;
    scene.width = 720;
    scene.height = 960;
    // The issuer differs from the other circles, so a test can tell that the accepted account was
    // read from this photo.
    scene.blob = enrollmentPacket("Desk");
    scene.rotationDegrees = 12;
    scene.tilt = 0.04;
    scene.blurRadius = 1;
    scene.noise = 3;
    scene.lightFrom = 0.85;
    scene.jpegQuality = 90;
    return Capture::of(scenes::render(scene));
}

// A shared state on a fixed clock, a scripted camera and the hub over it; screens made here start at once.
struct Scene {
    // The clock captures `this`, so a Scene has to stay where it was built; copying or moving it
    // would leave the state reading another object's time.
    Scene() {
        AppStateConfig config = vault.config();
        // Reads `now` afresh on each call, so a test moves time forward by adding to the member
        // and nothing has to sleep for seconds.
        config.clock = [this] { return now; };
        // Both sinks swallow their text, which keeps enrollment log lines out of the test output.
        config.enrollmentLog = EnrollmentLog{.console = [](const std::string&) {}, .log = [](const std::string&) {}};
        state = std::make_unique<AppState>(std::move(config));
    }

    // The caller owns the screen, but the screen only borrows the state and hub. Destroy it before
    // the Scene, which happens by itself when the Scene is declared first.
    std::unique_ptr<CircularCodeCameraScreenState> screen(Mode mode) {
        auto screen = std::make_unique<CircularCodeCameraScreenState>(std::chrono::milliseconds(5));
        screen->setAppState(state.get());
        screen->setCameraHub(&hub);
        screen->setMode(mode);
        // QML calls this after it has set an object's properties. No QML builds the screen here,
        // so it is called by hand, and last, when the state, hub and mode are in place.
        screen->componentComplete();
        return screen;
    }

    // Opened, configured and waiting for its first picture.
    std::unique_ptr<CircularCodeCameraScreenState> scanningScreen(Mode mode) {
        auto made = screen(mode);
        // QVERIFY returns without a value when it fails, which would not compile in a function
        // that returns a pointer, so it sits in a void lambda. A timeout is recorded as a failure,
        // but the screen is still handed back and the test runs on.
        [&] { QVERIFY(QTest::qWaitFor([&] { return script().waitingForCapture > 0; })); }();
        return made;
    }

    // Hands `capture` to the screen's next try and waits until that try is over.
    void tryCapture(const CircularCodeCameraScreenState& screen, Capture capture) {
        // Read before the picture is queued, because the camera may hand it over at once and the
        // count would then already include it.
        const int taken = script().picturesTaken;
        camera->queueCapture(std::move(capture));
        // The count has to rise first: a screen already waiting for a picture would otherwise
        // satisfy the second half before this one was looked at. After that the try is over when
        // the next picture is asked for, when the screen is idle, or when it has accepted a circle
        // and will ask for no more.
        QVERIFY(QTest::qWaitFor([&] {
            return script().picturesTaken == taken + 1 &&
                   (script().waitingForCapture > 0 || !screen.busy() || screen.hasAccepted());
        }));
    }

    // The live script, not a copy: tests set cameras and failures through it before opening a
    // screen and read its counters afterwards.
    ScriptedCameraPlatform::Script& script() { return camera->script(); }

    // The order of these members matters, as they are destroyed in reverse: the hub goes first,
    // then the camera, then the state, and the vault that supplied the state's configuration goes
    // last.
    testing::VaultFixture vault;
    system_clock::time_point now = kNow;
    std::unique_ptr<AppState> state;
    // Shared with the hub below, so a picture queued here is the one the hub's screens receive.
    std::shared_ptr<ScriptedCameraPlatform> camera = std::make_shared<ScriptedCameraPlatform>();
    CameraHub hub{camera};
};

// Needs at least one recorded signal. The ScanResult taken out of the variant is a temporary, so
// the reference leans on the result it points to being held elsewhere; keep the spy in scope while
// using it.
const VisualEnrollResult& resultOf(const QSignalSpy& spy) {
    return *spy.at(0).at(0).value<ScanResult>().result();
}

// Runs the lookup to its end before returning. An error from the hub comes out of this call as an
// exception, which the test of failed lookups relies on.
std::vector<CameraInfo> lookup(CameraHub& hub) {
    std::vector<CameraInfo> cameras;
    // The hub and the output go in as parameters, which the coroutine's frame keeps, and not as
    // captures, which would live in the lambda object.
    testing::finish([](CameraHub& hub, std::vector<CameraInfo>& out) -> QCoro::Task<> {
        out = co_await hub.loadCameras();
    }(hub, cameras));
    return cameras;
}

// The scanner pushed on a stack view, as the app opens it; `results` counts what it handed back.
constexpr const char* kStackWithScanner = R"(
import QtQuick
import QtQuick.Controls
import Zelvio.Scanner

StackView {
    id: stack
    width: 390
    height: 844
    property int results: 0
    initialItem: Item {}
    Component.onCompleted: {
        const page = stack.push(scanner, { mode: CircularCodeCameraScreenState.Enrollment }, StackView.Immediate)
        page.accepted.connect(result => stack.results += 1)
    }
    Component {
        id: scanner
        CircularCodeCameraScreen {}
    }
}
)";

// The page over a scene's state and camera.
struct ScannerPage {
    // Both instances are set before the component is created, because the QML page makes its own
    // screen and nobody hands it the state or hub. The Scene has to outlive the page.
    explicit ScannerPage(Scene& scene) {
        AppState::setInstance(scene.state.get());
        CameraHub::setInstance(&scene.hub);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(kStackWithScanner, QUrl());
        // create() gives null when the QML does not load; the warning then prints why. Tests check
        // `stack` first, since the lookups below dereference it.
        stack.reset(component.create());
        if (!stack) qWarning() << component.errors();
    }

    // Finds an item by its objectName at any depth; null when there is none at the moment.
    QObject* item(const char* name) const { return stack->findChild<QObject*>(QString::fromLatin1(name)); }
    // An item that does not exist counts as not shown. An item's `visible` also reads false while
    // a parent is hidden, so this covers hidden containers too.
    bool shows(const char* name) const { return item(name) != nullptr && item(name)->property("visible").toBool(); }

    // Declared before `stack` so that the page's objects are destroyed while their engine still
    // exists.
    QQmlEngine engine;
    std::unique_ptr<QObject> stack;
};

}  // namespace

// Qt Test runs each private slot as a test, once per row when a slot of the same name ending in
// _data supplies rows. Each scanning test builds its own Scene, so counters start from zero in
// every row.
class CircularCodeScannerTest : public QObject {
    Q_OBJECT

private slots:
    // The style has to be chosen before any Qt Quick Controls are loaded, so it is set before the
    // first test. A fixed style keeps the platform's own from changing the page.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void modeTexts_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("instruction");
        QTest::newRow("enrollment") << Mode::Enrollment << "Scan circular code"
                                    << "Hold a Postrix or Chirpel MFA circular code in the ring.\nFill the ring.";
        QTest::newRow("sign-in") << Mode::SignIn << "Scan to sign-in"
                                 << "Hold the sign-in circle in the ring.\nConfirm the match code next.";
        QTest::newRow("device link") << Mode::DeviceLink << "Scan to link Zelvio"
                                     << "Hold the other phone’s Link a device circle in the ring.";
    }

    void modeTexts() {
        QFETCH(Mode, mode);
        QFETCH(QString, title);
        QFETCH(QString, instruction);
        // No state, hub or componentComplete here: the texts depend on the mode alone and have to
        // be there before a camera is.
        CircularCodeCameraScreenState screen;
        screen.setMode(mode);
        QCOMPARE(screen.title(), title);
        QCOMPARE(screen.instruction(), instruction);
    }

    // The first circle of the wanted kind closes the scanner once, even with another good circle right behind it.
    void acceptsTheFirstCircleOfTheWantedKindOnce_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<Capture>("first");
        QTest::addColumn<Capture>("second");
        QTest::addColumn<QString>("issuer");  // of the accepted account; empty for the other kinds
        // The two circles name different issuers, so the issuer check would notice if the second
        // were the one accepted.
        QTest::newRow("enrollment") << Mode::Enrollment << circle(enrollmentPacket("First"))
                                    << circle(enrollmentPacket("Second")) << "First";
        QTest::newRow("enrollment photo")
            << Mode::Enrollment << photo() << circle(enrollmentPacket("Second")) << "Desk";
        QTest::newRow("sign-in") << Mode::SignIn << circle(signInPacket()) << circle(signInPacket()) << "";
        QTest::newRow("device link") << Mode::DeviceLink << circle(deviceLinkPacket()) << circle(deviceLinkPacket())
                                     << "";
    }

    void acceptsTheFirstCircleOfTheWantedKindOnce() {
        QFETCH(Mode, mode);
        QFETCH(Capture, first);
        QFETCH(Capture, second);
        QFETCH(QString, issuer);
        Scene scene;
        auto screen = scene.scanningScreen(mode);
        QVERIFY(screen->scanning());
        QVERIFY(screen->previewReady());
        QSignalSpy accepted(screen.get(), &CircularCodeCameraScreenState::accepted);

        scene.camera->queueCapture(std::move(first));
        // Both pictures are queued before the event loop runs again, so the second is ready the
        // moment the first is accepted.
        scene.camera->queueCapture(std::move(second));
        QVERIFY(accepted.wait());
        // Asks for another try by hand, and the wait leaves room for stray ticks; neither may take
        // the second picture or emit the signal again.
        screen->scanOnce();
        QTest::qWait(30);

        QCOMPARE(accepted.count(), 1);
        // Still 1 although a second picture is queued: accepting has to stop the camera from being
        // asked, not merely drop later results.
        QCOMPARE(scene.script().picturesTaken, 1);
        QCOMPARE(scene.script().haptics, 1);
        QVERIFY(!screen->scanning());
        QVERIFY(!screen->scanTicking());
        const VisualEnrollResult& result = resultOf(accepted);
        QVERIFY(!result.fail);
        // Taken together, the three comparisons say that exactly the part belonging to the mode is
        // filled and the other two are empty.
        QCOMPARE(result.account.has_value(), mode == Mode::Enrollment);
        QCOMPARE(result.scanLogin.has_value(), mode == Mode::SignIn);
        QCOMPARE(result.deviceLink.has_value(), mode == Mode::DeviceLink);
        if (result.account) QCOMPARE(QString::fromStdString(result.account->issuer), issuer);
        // The decoder deleted the capture it read.
        QVERIFY(std::filesystem::is_empty(scene.script().directory.path().toStdString()));
    }

    // Refused circles never close the scanner; the first refusal already shows why.
    void refusedCirclesShowWhyAtOnce_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<Capture>("picture");
        QTest::addColumn<QString>("hint");
        QTest::newRow("sign-in circle for enrollment")
            << Mode::Enrollment << circle(signInPacket()) << "This is not an account enrollment code.";
        QTest::newRow("device link for enrollment")
            << Mode::Enrollment << circle(deviceLinkPacket()) << "This is not an account enrollment code.";
        QTest::newRow("enrollment for sign-in")
            << Mode::SignIn << circle(enrollmentPacket()) << "This is not a sign-in request.";
        QTest::newRow("sign-in circle for a device link")
            << Mode::DeviceLink << circle(signInPacket()) << "This is not a Link a device code.";
        QTest::newRow("enrollment of another version")
            << Mode::Enrollment << circle(testing::withByte(enrollmentPacket(), 4, 2))
            << "Unsupported Zelvio payload version";
        QTest::newRow("expired enrollment")
            << Mode::Enrollment << circle(enrollmentPacket("Acme", kIssued + 5)) << kExpiredHint;
        // The expiry hint speaks of enrollment in every mode.
        QTest::newRow("expired sign-in") << Mode::SignIn << circle(signInPacket(kIssued - 600)) << kExpiredHint;
    }

    void refusedCirclesShowWhyAtOnce() {
        QFETCH(Mode, mode);
        QFETCH(Capture, picture);
        QFETCH(QString, hint);
        Scene scene;
        auto screen = scene.scanningScreen(mode);
        QSignalSpy accepted(screen.get(), &CircularCodeCameraScreenState::accepted);

        scene.tryCapture(*screen, picture);
        QCOMPARE(screen->hint(), hint);
        // A refused circle was still read, so it is not a miss; only pictures without a circle
        // move this count.
        QCOMPARE(screen->missCount(), 0);
        // The same picture again shows that the loop goes on after a refusal.
        scene.tryCapture(*screen, picture);
        QCOMPARE(accepted.count(), 0);
        QVERIFY(screen->scanTicking());
        // The haptic signal belongs to acceptance; a refusal gives only the hint.
        QCOMPARE(scene.script().haptics, 0);
    }

    void hintsWaitForSixMissesAndComeAtMostEveryFourSeconds() {
        Scene scene;
        auto screen = scene.scanningScreen(Mode::Enrollment);
        // Five misses stay silent; the sixth, below, brings the first hint. The clock does not
        // move meanwhile, so that hint is stamped with the starting time.
        for (int miss = 1; miss <= 5; ++miss) scene.tryCapture(*screen, blank());
        QCOMPARE(screen->missCount(), 5);
        QCOMPARE(screen->hint(), QString());

        scene.tryCapture(*screen, blank());
        QCOMPARE(screen->hint(), kNoLockHint);

        // A refusal within four seconds keeps the old hint, but still ends the run of misses.
        scene.now += std::chrono::microseconds(3'999'999);
        // The clock now stands exactly 3.999999 seconds after the last hint, which is not yet
        // enough for a new one.
        scene.tryCapture(*screen, circle(signInPacket()));
        QCOMPARE(screen->hint(), kNoLockHint);
        QCOMPARE(screen->missCount(), 0);

        // Strictly more than 3.999999 seconds.
        scene.now += std::chrono::nanoseconds(500);
        // 3.999999 s plus 500 ns makes 3.9999995 s, just past the bound though short of four full
        // seconds, so the refusal may now replace the hint. Rounding the elapsed time to
        // microseconds would break this.
        scene.tryCapture(*screen, circle(signInPacket()));
        QCOMPARE(screen->hint(), QString("This is not an account enrollment code."));

        // Misses count from zero again after a circle was read.
        scene.now += seconds(10);
        // Ten seconds have passed, so the time limit no longer holds a hint back. Only the miss
        // count does, which the refusal before set to zero: five misses keep the old text and the
        // sixth replaces it.
        for (int miss = 1; miss <= 5; ++miss) scene.tryCapture(*screen, blank());
        QCOMPARE(screen->hint(), QString("This is not an account enrollment code."));
        scene.tryCapture(*screen, blank());
        QCOMPARE(screen->hint(), kNoLockHint);
    }

    // A failed capture or a file that cannot be read is no miss and no hint; the next tick tries again.
    void failedCapturesAreSwallowed_data() {
        QTest::addColumn<Capture>("failure");
        QTest::newRow("capture fails") << Capture::failure();
        QTest::newRow("unreadable file") << Capture::unreadable();
    }

    void failedCapturesAreSwallowed() {
        QFETCH(Capture, failure);
        Scene scene;
        auto screen = scene.scanningScreen(Mode::Enrollment);
        // One real miss first, so the count of 1 checked below proves both things: a failed
        // capture neither adds a miss nor resets the run.
        scene.tryCapture(*screen, blank());
        scene.tryCapture(*screen, failure);
        QCOMPARE(screen->missCount(), 1);
        QCOMPARE(screen->hint(), QString());

        QSignalSpy accepted(screen.get(), &CircularCodeCameraScreenState::accepted);
        // A good circle after the failure shows that the loop was not left stuck.
        scene.camera->queueCapture(circle(enrollmentPacket()));
        QVERIFY(accepted.wait());
    }

    void backgroundReleasesTheCameraAndResumeReopensIt_data() {
        QTest::addColumn<Qt::ApplicationState>("background");
        QTest::newRow("inactive") << Qt::ApplicationInactive;
        QTest::newRow("hidden") << Qt::ApplicationHidden;
        QTest::newRow("suspended") << Qt::ApplicationSuspended;
    }

    void backgroundReleasesTheCameraAndResumeReopensIt() {
        QFETCH(Qt::ApplicationState, background);
        Scene scene;
        auto screen = scene.scanningScreen(Mode::Enrollment);

        // Called directly, as the test cannot send the real application to the background.
        screen->applicationStateChanged(background);
        // The release runs asynchronously, so it is waited for instead of checked straight away.
        QVERIFY(QTest::qWaitFor([&] { return scene.script().releases == 1; }));
        QVERIFY(!screen->previewReady());
        QVERIFY(!screen->scanTicking());

        screen->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(QTest::qWaitFor([&] { return scene.script().waitingForCapture > 0; }));
        // One for the first opening and one for the return: the camera is set up anew, not kept
        // from before.
        QCOMPARE(scene.script().initializations, 2);
        QVERIFY(screen->previewReady());
        QVERIFY(screen->scanTicking());

        // Once a circle was accepted, coming back opens nothing.
        QSignalSpy accepted(screen.get(), &CircularCodeCameraScreenState::accepted);
        scene.camera->queueCapture(circle(enrollmentPacket()));
        QVERIFY(accepted.wait());
        screen->applicationStateChanged(background);
        QVERIFY(QTest::qWaitFor([&] { return scene.script().releases == 2; }));
        screen->applicationStateChanged(Qt::ApplicationActive);
        // Gives a mistaken reopening time to happen; the count staying at 2 is what shows there
        // was none.
        QTest::qWait(30);
        QCOMPARE(scene.script().initializations, 2);
        QVERIFY(!screen->previewReady());
    }

    void aNewScannerWaitsForTheLastRelease() {
        Scene scene;
        auto first = scene.scanningScreen(Mode::Enrollment);
        scene.camera->holdReleases();
        // Destroying the screen asks for the release, but the script holds it back, so the count
        // is still 0.
        first.reset();
        QCOMPARE(scene.script().releases, 0);

        // The second screen's opening has to queue behind the held release. The one initialization
        // counted below is the first screen's.
        auto second = scene.screen(Mode::SignIn);
        QTest::qWait(30);
        QCOMPARE(scene.script().initializations, 1);
        QVERIFY(!second->previewReady());

        // Once the release goes through, the waiting screen opens by itself: one release, and a
        // second initialization.
        scene.camera->letReleasesGo();
        QVERIFY(QTest::qWaitFor([&] { return second->previewReady(); }));
        QCOMPARE(scene.script().releases, 1);
        QCOMPARE(scene.script().initializations, 2);
    }

    void cameraProblemsShowInsteadOfThePreview_data() {
        QTest::addColumn<std::vector<CameraInfo>>("cameras");
        QTest::addColumn<bool>("failLookup");
        QTest::addColumn<bool>("failInitialize");
        QTest::addColumn<QString>("error");
        // A camera that was created but failed to start must still be released, hence 1 in that
        // row; in the other two no camera was ever opened, hence 0.
        QTest::addColumn<int>("releases");
        const std::vector<CameraInfo> one = {{"back", "Back camera", true}};
        QTest::newRow("no camera") << std::vector<CameraInfo>{} << false << false << "Bad state: No camera is available"
                                   << 0;
        QTest::newRow("lookup fails") << one << true << false << "PlatformException: The cameras could not be listed"
                                      << 0;
        QTest::newRow("camera does not start") << one << false << true << "Camera failed to start" << 1;
    }

    void cameraProblemsShowInsteadOfThePreview() {
        QFETCH(std::vector<CameraInfo>, cameras);
        QFETCH(bool, failLookup);
        QFETCH(bool, failInitialize);
        QFETCH(QString, error);
        QFETCH(int, releases);
        Scene scene;
        scene.script().cameras = cameras;
        scene.script().failLookup = failLookup;
        scene.script().failInitialize = failInitialize;
        // Uses screen and not scanningScreen, which would time out here because no picture is ever
        // asked for.
        auto screen = scene.screen(Mode::Enrollment);
        QVERIFY(QTest::qWaitFor([&] { return !screen->cameraError().isEmpty(); }));
        QCOMPARE(screen->cameraError(), error);
        QCOMPARE(scene.script().releases, releases);
        QVERIFY(!screen->previewReady());
        QVERIFY(!screen->scanning());

        // Coming back to the app tries again.
        scene.script().cameras = {{"back", "Back camera", true}};
        scene.script().failLookup = false;
        scene.script().failInitialize = false;
        // Becoming active is enough to retry, even without going to the background first. It works
        // only because the hub does not keep a failed or empty list, so this lookup sees the
        // repaired script.
        screen->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(QTest::qWaitFor([&] { return screen->previewReady(); }));
        QCOMPARE(screen->cameraError(), QString());
    }

    void opensTheFirstBackCamera_data() {
        QTest::addColumn<std::vector<CameraInfo>>("cameras");
        QTest::addColumn<QString>("opened");
        // The back camera is listed second, so taking the first entry blindly would fail this row.
        // With no back camera, the next row falls back to the first in the list.
        QTest::newRow("back after front")
            << std::vector<CameraInfo>{{"front", "Front", false}, {"back", "Back", true}} << "back";
        QTest::newRow("only front cameras")
            << std::vector<CameraInfo>{{"front", "Front", false}, {"front2", "Front 2", false}} << "front";
    }

    void opensTheFirstBackCamera() {
        QFETCH(std::vector<CameraInfo>, cameras);
        QFETCH(QString, opened);
        Scene scene;
        scene.script().cameras = cameras;
        auto screen = scene.scanningScreen(Mode::Enrollment);
        // Compares the whole list, so opening a second camera as well would also fail.
        QCOMPARE(scene.script().openedCameraIds, std::vector<std::string>{opened.toStdString()});
    }

    void concurrentLookupsShareOneAndTheListStaysCached() {
        Scene scene;
        // Holding the lookup open lets three askers overlap: the prewarm, the screen and the
        // coroutine below.
        scene.camera->holdLookups();
        scene.hub.prewarm();
        auto screen = scene.screen(Mode::Enrollment);
        std::vector<CameraInfo> cameras;
        // A QCoro task starts running at once, up to its first wait, so its request is already
        // made when the count is checked. The hub and output are parameters because the lambda
        // object is gone by the time the coroutine resumes.
        QCoro::Task<> third = [](CameraHub& hub, std::vector<CameraInfo>& out) -> QCoro::Task<> {
            out = co_await hub.loadCameras();
        }(scene.hub, cameras);
        QCOMPARE(scene.script().lookups, 1);

        scene.camera->letLookupsGo();
        testing::finish(std::move(third));
        QCOMPARE(cameras.size(), std::size_t{1});
        QVERIFY(QTest::qWaitFor([&] { return screen->previewReady(); }));
        // A later call gets the same list while the lookup count stays at 1, so it was answered
        // from the cache.
        QCOMPARE(lookup(scene.hub).size(), std::size_t{1});
        QCOMPARE(scene.script().lookups, 1);
    }

    void aFailedOrEmptyLookupIsMadeAgain_data() {
        QTest::addColumn<bool>("fail");
        QTest::newRow("failed") << true;
        QTest::newRow("empty") << false;
    }

    void aFailedOrEmptyLookupIsMadeAgain() {
        QFETCH(bool, fail);
        Scene scene;
        // A copy, since the empty case clears the script's list and the second half puts it back.
        const std::vector<CameraInfo> cameras = scene.script().cameras;
        if (fail) {
            scene.script().failLookup = true;
            QVERIFY_THROWS_EXCEPTION(PlatformError, lookup(scene.hub));
        } else {
            scene.script().cameras.clear();
            QCOMPARE(lookup(scene.hub).size(), std::size_t{0});
        }
        scene.script().failLookup = false;
        scene.script().cameras = cameras;
        QCOMPARE(lookup(scene.hub).size(), std::size_t{1});
        // Two means the first outcome was not cached; a cached failure or empty list would leave
        // this at 1.
        QCOMPARE(scene.script().lookups, 2);
    }

    // Each operation starts once the one before has ended, failed or not.
    void cameraOperationsRunOneAfterAnother() {
        Scene scene;
        std::vector<std::string> events;
        // Keeps the first operation suspended for as long as the test wants. The operations refer
        // to it and to `events`, so both have to live until the second has finished.
        SharedCompletion gate;
        // The returned task is dropped on purpose: nobody waits for the first operation, and its
        // error must not reach the second.
        scene.hub.runCameraSerial([&]() -> QCoro::Task<> {
            // The outer lambda only starts the inner coroutine, which has no captures and keeps
            // its references as parameters in its own frame.
            return [](std::vector<std::string>& events, SharedCompletion& gate) -> QCoro::Task<> {
                events.emplace_back("first starts");
                co_await gate.wait();
                events.emplace_back("first fails");
                throw StateError("camera busy");
            }(events, gate);
        });
        QCoro::Task<> second = scene.hub.runCameraSerial([&]() -> QCoro::Task<> {
            return [](std::vector<std::string>& events) -> QCoro::Task<> {
                events.emplace_back("second runs");
                co_return;
            }(events);
        });
        // The first operation starts straight away, while the second is queued but has not run.
        QCOMPARE(events, std::vector<std::string>{"first starts"});
        gate.finish();
        testing::finish(std::move(second));
        // The second runs after the throw, so a failure does not break the chain. The extra
        // parentheses stop the macro from splitting the list at its commas.
        QCOMPARE(events, (std::vector<std::string>{"first starts", "first fails", "second runs"}));
    }

    void pageShowsTheCameraAndPopsWithTheResult() {
        Scene scene;
        ScannerPage page(scene);
        QVERIFY(page.stack);
        QCOMPARE(page.item("scanTitle")->property("text").toString(), QString("Scan circular code"));
        QVERIFY(QTest::qWaitFor([&] { return page.shows("scanPreview") && page.shows("scanGuide"); }));
        QVERIFY(!page.shows("scanLoading"));
        QVERIFY(!page.shows("scanError"));
        QVERIFY(!page.shows("scanHint"));
        const QObject* slot = page.item("scanCameraSlot");
        // The stack is 390 wide and the camera area leaves 56 of it free, so 334 is expected.
        QCOMPARE(slot->property("width").toReal(), 390.0 - 56);

        // The page was pushed in enrollment mode, so a sign-in circle is refused: the hint appears
        // and the page stays.
        scene.camera->queueCapture(circle(signInPacket()));
        QVERIFY(QTest::qWaitFor([&] { return page.shows("scanHint"); }));
        QCOMPARE(page.item("scanHint")->property("text").toString(),
                 QString("This is not an account enrollment code."));

        scene.camera->queueCapture(circle(enrollmentPacket()));
        // The empty first item and the scanner make a depth of 2; back at 1, the scanner has
        // popped itself.
        QVERIFY(QTest::qWaitFor([&] { return page.stack->property("depth").toInt() == 1; }));
        // Handed back exactly once, not once per tick or again while popping.
        QCOMPARE(page.stack->property("results").toInt(), 1);
    }

    void pageShowsTheCameraError() {
        Scene scene;
        // Emptied before the page is built, because the page looks for cameras as soon as it
        // opens.
        scene.script().cameras.clear();
        ScannerPage page(scene);
        QVERIFY(page.stack);
        QVERIFY(QTest::qWaitFor([&] { return page.shows("scanError"); }));
        QCOMPARE(page.item("scanError")->property("text").toString(), QString("Bad state: No camera is available"));
        QVERIFY(!page.shows("scanLoading"));
        QVERIFY(!page.shows("scanPreview"));
    }
};

}  // namespace zelvio

// The test class is declared in this .cpp with Q_OBJECT, so its generated moc code has to be
// included after it; without that the class would not link.
ZELVIO_UI_TEST_MAIN(zelvio::CircularCodeScannerTest)
#include "circular_code_scanner_test.moc"
