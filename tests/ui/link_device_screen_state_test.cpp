// The link-device page's C++ side over the real flows and a fake relay on loopback TLS: a circle renewed when its
// countdown runs out (a refused renewal tried again on the next ticks) and deleted when the page closes, an import
// through wrong PINs and then the right one, and the question a vault with items asks before anything is replaced.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "screens/device_link/link_device_screen_state.h"
#include "screens/device_link/zelvio_visual_code.h"
#include "support/fake_device_link_relay.h"
#include "support/sample_packets.h"
#include "support/scripted_device_auth.h"
#include "ui_test_main.h"
#include "unit/state/state_test_support.h"

namespace zelvio {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until `condition` holds, without pausing between events as QTest::qWaitFor does: a countdown
// of hurried ticks gets through its 600 seconds at once.
bool spinUntil(const std::function<bool()>& condition, int milliseconds = 20000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

AuthAccount account(const char* id, const char* issuer) {
    return AuthAccount{.id = id, .issuer = issuer, .label = "me", .secret = testing::kSampleSecretBase32};
}

using Relay = testing::TrustedDeviceLinkRelay;

// One phone: its vault, keyring, device authentication and shared state, and the link page on them.
struct Phone {
    explicit Phone(const Relay& relay, const VaultContents& contents = {}, std::chrono::milliseconds tick = 1h) {
        if (!contents.accounts.empty() || !contents.logins.empty()) vault.vault().saveContents(contents);
        AppStateConfig config = vault.config();
        config.enrollmentLog = {};
        config.services = relay.config();
        config.deviceAuth = auth;
        config.deviceLinkTick = tick;
        state = std::make_unique<AppState>(std::move(config));
        testing::settle(state->accounts());
        page = std::make_unique<LinkDeviceScreenState>();
        page->setAppState(state.get());
        page->componentComplete();
    }

    bool idle() const {
        return spinUntil([&] { return !page->busy(); });
    }
    bool showing() const {
        page->startShow();
        return spinUntil([&] { return page->hasCircle(); }) && idle();
    }
    DeviceLinkPayload shown() const {
        return DeviceLinkPayload::decode(*page->circle().packet(), std::chrono::system_clock::now());
    }
    // Hands the page `payload` as the camera would and answers the PIN question with `pin`.
    bool scanned(const DeviceLinkPayload& payload, const QString& pin) const {
        QSignalSpy asked(page.get(), &LinkDeviceScreenState::pinNeeded);
        VisualEnrollResult result;
        result.deviceLink = payload;
        page->importScanned(ScanResult(std::move(result)));
        if (asked.count() != 1) return false;
        page->enterPin(pin);
        return true;
    }
    VaultContents stored() const { return vault.vault().loadContents(); }

    testing::VaultFixture vault;
    std::shared_ptr<testing::ScriptedDeviceAuth> auth = std::make_shared<testing::ScriptedDeviceAuth>(true, true);
    std::unique_ptr<AppState> state;
    std::unique_ptr<LinkDeviceScreenState> page;
};

std::string otherPin(const QString& pin) {
    std::string wrong = pin.toStdString();
    wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
    return wrong;
}

}  // namespace

class LinkDeviceScreenStateTest : public QObject {
    Q_OBJECT

private slots:
    // Each circle is asked for with device authentication and parked under a fresh id and PIN; at zero the next
    // replaces it and the old envelope goes. A refused renewal keeps the old circle on screen with the relay's
    // error and is tried again on the next tick; closing the page deletes the envelope shown.
    void aCircleIsRenewedAtZeroAndDeletedWhenThePageCloses() {
        Relay relay;
        Phone phone(relay, {.accounts = {account("a1", "GitHub")}}, 1ms);
        QVERIFY(phone.showing());
        const std::string first = phone.shown().transferIdHex();
        const QString firstPin = phone.page->pin();
        QVERIFY(QRegularExpression("^[0-9]{6}$").match(firstPin).hasMatch());
        QCOMPARE(relay.server.parked(), std::set<std::string>{first});

        relay.server.refuseUploads(2);
        // Each failure as it appears, while the first circle is still the one shown.
        QStringList failures;
        QString lastMessage;
        connect(phone.page.get(), &LinkDeviceScreenState::changed, this, [&] {
            const QString message = phone.page->message();
            if (!message.isEmpty() && message != lastMessage && phone.shown().transferIdHex() == first)
                failures << message;
            lastMessage = message;
        });
        QVERIFY(spinUntil([&] { return phone.shown().transferIdHex() != first; }));
        QVERIFY(phone.idle());
        QCOMPARE(failures.size(), 2);
        QVERIFY2(failures.front().contains(testing::FakeDeviceLinkRelay::kBusy), qPrintable(failures.front()));
        QCOMPARE(phone.page->message(), QString());
        QCOMPARE(relay.server.requests("PUT"), 4);
        QCOMPARE(relay.server.parked(), std::set<std::string>{phone.shown().transferIdHex()});
        QCOMPARE(phone.auth->reasons(), std::vector<std::string>(4, "Show a Zelvio link code"));

        phone.page.reset();
        QVERIFY(spinUntil([&] { return relay.server.parked().empty(); }));
    }

    // Without the device owner's proof nothing is captured or sent.
    void aCircleNeedsTheDeviceOwner() {
        Relay relay;
        Phone phone(relay, {.accounts = {account("a1", "GitHub")}});
        phone.auth->passes = false;
        phone.page->startShow();
        QVERIFY(phone.idle());
        QCOMPARE(phone.page->message(), QString("Unlock with your fingerprint or PIN to show a link code."));
        QVERIFY(!phone.page->hasCircle());
        QCOMPARE(relay.server.requests("PUT"), 0);
    }

    // A vault that cannot be opened is told on the page instead of ending the app.
    void aVaultThatCannotOpenIsShown() {
        testing::VaultFixture vault;
        AppStateConfig config = vault.config();
        config.openVault = []() -> EncryptedVault { throw PlatformError("No data folder"); };
        AppState state(std::move(config));
        LinkDeviceScreenState page;
        page.setAppState(&state);
        page.componentComplete();
        QVERIFY2(page.message().contains("No data folder"), qPrintable(page.message()));
        page.startShow();
        QVERIFY(!page.busy());
    }

    // A PIN of five digits sends nothing and a wrong one changes nothing; the same circle, read from a picture
    // this time, then links with the right PIN into the empty vault without asking, and its envelope goes.
    void theSameCircleLinksWithTheRightPinAfterWrongOnes() {
        Relay relay;
        const VaultContents original{.accounts = {account("a1", "GitHub"), account("a2", "Dropbox")},
                                     .logins = {LoginItem{.id = "l1", .title = "Mail", .password = "hunter22"}}};
        Phone shower(relay, original);
        QVERIFY(shower.showing());
        QCOMPARE(shower.page->secondsLeft(), 600);
        Phone receiver(relay);
        QSignalSpy asked(receiver.page.get(), &LinkDeviceScreenState::replaceConfirmationNeeded);

        const struct {
            std::string pin;
            QString message;
            int downloads;
        } attempts[] = {
            {"12345", "PIN must be exactly 6 digits", 0},
            {otherPin(shower.page->pin()), "Wrong PIN or damaged device-link data", 1},
        };
        for (const auto& attempt : attempts) {
            QVERIFY(receiver.scanned(shower.shown(), QString::fromStdString(attempt.pin)));
            QVERIFY(receiver.idle());
            QCOMPARE(receiver.page->message(), attempt.message);
            QCOMPARE(relay.server.requests("GET"), attempt.downloads);
            QCOMPARE(receiver.stored(), VaultContents{});
        }

        const std::filesystem::path picture = receiver.vault.directory.path() / "circle.png";
        const Bytes png = testing::circlePng(*shower.page->circle().packet());
        std::ofstream(picture, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        QSignalSpy pinAsked(receiver.page.get(), &LinkDeviceScreenState::pinNeeded);
        receiver.page->importPicture(QUrl::fromLocalFile(QString::fromStdString(picture.string())));
        QVERIFY(spinUntil([&] { return pinAsked.count() == 1; }));
        receiver.page->enterPin(shower.page->pin());
        QVERIFY(receiver.idle());
        QCOMPARE(receiver.page->message(), QString("Linked 2 accounts, 1 passwords, 0 sign-in keys."));
        QCOMPARE(asked.count(), 0);
        QCOMPARE(receiver.stored().accounts, original.accounts);
        QCOMPARE(receiver.stored().logins, original.logins);
        QVERIFY(relay.server.parked().empty());
        // The lists on screen read the vault again.
        QVERIFY(spinUntil([&] {
            const auto& document = receiver.state->vault().document();
            return document && document->accounts.size() == 2;
        }));
    }

    // With an item in the vault the import asks first: no leaves the vault and the envelope as they were, yes
    // merges the other phone's items beside this one's.
    void aVaultWithItemsAsksBeforeReplacing() {
        Relay relay;
        Phone shower(relay, {.accounts = {account("a1", "GitHub")}});
        QVERIFY(shower.showing());
        const LoginItem local{.id = "l9", .title = "Forum", .password = "letmein1"};
        Phone receiver(relay, {.logins = {local}});
        QSignalSpy asked(receiver.page.get(), &LinkDeviceScreenState::replaceConfirmationNeeded);

        QVERIFY(receiver.scanned(shower.shown(), shower.page->pin()));
        QVERIFY(spinUntil([&] { return asked.count() == 1; }));
        receiver.page->answerReplace(false);
        QVERIFY(receiver.idle());
        QCOMPARE(receiver.page->message(), QString());
        QCOMPARE(receiver.stored(), VaultContents{.logins = {local}});
        QCOMPARE(relay.server.parked(), std::set<std::string>{shower.shown().transferIdHex()});

        QVERIFY(receiver.scanned(shower.shown(), shower.page->pin()));
        QVERIFY(spinUntil([&] { return asked.count() == 2; }));
        receiver.page->answerReplace(true);
        QVERIFY(receiver.idle());
        QCOMPARE(receiver.page->message(), QString("Linked 1 accounts, 0 passwords, 0 sign-in keys."));
        QCOMPARE(receiver.stored().accounts, std::vector<AuthAccount>{account("a1", "GitHub")});
        QCOMPARE(receiver.stored().logins, std::vector<LoginItem>{local});
    }

    // The circle is drawn at 2.5 times its size in device pixels, within 640 to 1600.
    void theCircleIsDrawnSharpWithinLimits() {
        const struct {
            qreal ratio;
            int pixels;
        } cases[] = {{1, 640}, {1.5, 900}, {2, 1200}, {3, 1600}};
        for (const auto& entry : cases) QCOMPARE(ZelvioVisualCode::pixelSizeFor(entry.ratio, 240), entry.pixels);
    }

    // A picture whose circle is of another kind, and one without any, say so and ask for no PIN.
    void aPictureWithoutALinkCircleSaysWhy() {
        Relay relay;
        Phone phone(relay);
        QSignalSpy pinAsked(phone.page.get(), &LinkDeviceScreenState::pinNeeded);
        const auto now = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
        const struct {
            const char* name;
            Bytes picture;
            bool noLinkCircle;
        } cases[] = {
            {"sign-in circle", testing::circlePng(testing::signInPacket(now - 5)), true},
            {"no circle", Bytes{'n', 'o', 'p', 'e'}, false},
        };
        for (const auto& entry : cases) {
            const std::filesystem::path file = phone.vault.directory.path() / "picture.png";
            std::ofstream(file, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(entry.picture.data()),
                       static_cast<std::streamsize>(entry.picture.size()));
            phone.page->importPicture(QUrl::fromLocalFile(QString::fromStdString(file.string())));
            QVERIFY2(phone.idle(), entry.name);
            const bool noLinkCircle = phone.page->message() == "No Link a device circle in that image.";
            QVERIFY2(!phone.page->message().isEmpty() && noLinkCircle == entry.noLinkCircle,
                     qPrintable(phone.page->message()));
        }
        QCOMPARE(pinAsked.count(), 0);
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::LinkDeviceScreenStateTest)
#include "link_device_screen_state_test.moc"
