// The app lock in the app's own window: leaving the foreground locks it when the setting says so, the overlay
// hides every page and popup and takes every input, and only a passed device prompt unlocks it.
#include <QtTest>

#include <mutex>
#include <string>
#include <vector>

#include "app/app_lock_controller.h"
#include "app/local_auth_unlocker.h"
#include "app_window.h"
#include "core/app_settings.h"
#include "support/sample_packets.h"
#include "support/scripted_device_auth.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

using App = testing::AppWindow;

constexpr std::int64_t kTime = 1'760'000'022;

using testing::sampleAccount;

// The app with its lock setting stored, a scripted device prompt and a recording autofill.
struct LockApp {
    explicit LockApp(bool lockOnBackground, const std::vector<AuthAccount>& accounts = {sampleAccount()})
        : app(kTime, accounts, [this, lockOnBackground](AppStateConfig& config) {
              config.secureStore->write(kLockOnBackgroundKey, lockOnBackground ? "1" : "0");
              config.deviceAuth = device;
              config.autofill = autofill;
          }) {
        autofill->onSync = [this] { loginsLoadedAtEachSync &= app.state->logins().status() == ListNotifier::Loaded; };
    }

    AppLockController& lock() {
        return *app.engine.singletonInstance<AppLockController*>(qmlTypeId("Zelvio.App", 1, 0, "AppLockController"));
    }

    // The home page with its cards, the settings read and the start-up hand-off to the autofill made.
    bool ready() {
        return app.window != nullptr && QTest::qWaitFor([&] {
                   return app.state->settings().hydrated() && app.shown("accountCard") != nullptr &&
                          autofill->calls == 1;
               });
    }

    // The app leaves the foreground in `state` and comes back.
    void goAway(Qt::ApplicationState state) {
        emit qGuiApp->applicationStateChanged(state);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    }

    bool overlayShown() const { return app.shown("lockOverlay") != nullptr; }

    // Taps Unlock and waits for the device's answer.
    bool tapUnlock() {
        return app.tap("unlockButton") && QTest::qWaitFor([&] { return !lock().unlocking(); });
    }

    std::shared_ptr<testing::ScriptedDeviceAuth> device = std::make_shared<testing::ScriptedDeviceAuth>(true, true);
    std::shared_ptr<testing::RecordingAutofill> autofill = std::make_shared<testing::RecordingAutofill>();
    bool loginsLoadedAtEachSync = true;
    App app;
};

// Whether the shown item `top` lies above every other item of the window's popup layer: popups, menus and the
// shades of modal dialogs. The software renderer repaints only where something changed, blending that part a little
// differently, so a popup opened under the overlay is checked by its place rather than by a picture.
bool aboveEveryPopup(const QQuickItem& top) {
    const QQuickItem* popup = top.parentItem();
    if (popup == nullptr || popup->parentItem() == nullptr) return false;
    for (const QQuickItem* other : popup->parentItem()->childItems()) {
        if (other != popup && other->isVisible() && other->z() >= popup->z()) return false;
    }
    return true;
}

enum class Unlock { None, Passes, Refused, NotSupported };

struct Transition {
    const char* name;
    bool lockOnBackground;
    std::vector<Qt::ApplicationState> away;
    Unlock unlock;
    bool locked;
    int unlockedSignals;
    // Hand-offs to the autofill after the one at start.
    int autofillSyncs;
    int prompts;
};

}  // namespace

class LockFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    void lockTransitions() {
        using enum Qt::ApplicationState;
        const std::vector<Transition> transitions = {
            {"a fresh start is unlocked", true, {}, Unlock::None, false, 0, 0, 0},
            {"inactive with the setting on", true, {ApplicationInactive}, Unlock::None, true, 0, 1, 0},
            {"suspended with the setting on", true, {ApplicationSuspended}, Unlock::None, true, 0, 1, 0},
            {"hidden with the setting on", true, {ApplicationHidden}, Unlock::None, true, 0, 1, 0},
            {"away with the setting off",
             false,
             {ApplicationInactive, ApplicationHidden, ApplicationSuspended},
             Unlock::None,
             false,
             0,
             0,
             0},
            {"locked and away again", true, {ApplicationInactive, ApplicationHidden}, Unlock::None, true, 0, 2, 0},
            {"the prompt passes", true, {ApplicationInactive}, Unlock::Passes, false, 1, 2, 1},
            {"the prompt is refused or cancelled", true, {ApplicationInactive}, Unlock::Refused, true, 0, 1, 1},
            {"the device cannot ask", true, {ApplicationInactive}, Unlock::NotSupported, true, 0, 1, 0},
        };
        for (const Transition& transition : transitions) {
            LockApp locking(transition.lockOnBackground);
            QVERIFY2(locking.ready(), transition.name);
            QVERIFY2(!locking.lock().locked() && !locking.overlayShown(), transition.name);
            int unlockedSignals = 0;
            connect(&locking.lock(), &AppLockController::unlocked, this, [&] { ++unlockedSignals; });

            for (const Qt::ApplicationState state : transition.away) locking.goAway(state);
            if (transition.unlock != Unlock::None) {
                locking.device->passes = transition.unlock == Unlock::Passes;
                locking.device->canAsk = transition.unlock != Unlock::NotSupported;
                QVERIFY2(locking.tapUnlock(), transition.name);
                QTest::qWait(50);
            }

            QVERIFY2(locking.lock().locked() == transition.locked, transition.name);
            QVERIFY2(QTest::qWaitFor([&] { return locking.overlayShown() == transition.locked; }), transition.name);
            QVERIFY2(unlockedSignals == transition.unlockedSignals, transition.name);
            QVERIFY2(locking.autofill->calls == 1 + transition.autofillSyncs, transition.name);
            QVERIFY2(locking.device->prompts() == static_cast<std::size_t>(transition.prompts), transition.name);
            QVERIFY2(locking.loginsLoadedAtEachSync, transition.name);
            if (transition.prompts > 0) QCOMPARE(locking.device->reasons().back(), std::string(kUnlockReason));
        }
    }

    // On a desktop the device's prompt is a window of its own: taking the focus makes the app inactive, which
    // must neither undo the user's answer nor start a second prompt.
    void thePromptTakingTheFocusDoesNotUndoTheUnlock() {
        LockApp locking(true);
        QVERIFY(locking.ready());
        int unlockedSignals = 0;
        connect(&locking.lock(), &AppLockController::unlocked, this, [&] { ++unlockedSignals; });
        locking.goAway(Qt::ApplicationInactive);
        {
            const std::lock_guard<std::mutex> stillAsking(locking.device->prompt);
            QVERIFY(locking.app.tap("unlockButton"));
            QVERIFY(locking.lock().unlocking());
            locking.goAway(Qt::ApplicationInactive);
            QVERIFY(locking.app.tap("unlockButton"));
            QTest::keyClick(locking.app.window, Qt::Key_Space);
            QVERIFY(locking.lock().locked());
        }
        QVERIFY(QTest::qWaitFor([&] { return !locking.lock().locked() && !locking.overlayShown(); }));
        QTest::qWait(50);
        QCOMPARE(locking.device->prompts(), std::size_t{1});
        QCOMPARE(unlockedSignals, 1);
    }

    // Whatever lies under it, the locked window is the same picture as over an empty vault: no code, no label.
    // Taps and keys reach nothing under it: the dialog opened before stays open and deletes nothing.
    void theOverlayHidesEveryPageAndPopup() {
        QImage empty;
        {
            LockApp nothing(true, {});
            QVERIFY(nothing.app.window != nullptr);
            QVERIFY(QTest::qWaitFor([&] { return nothing.app.state->settings().hydrated(); }));
            nothing.goAway(Qt::ApplicationInactive);
            QVERIFY(QTest::qWaitFor([&] { return nothing.overlayShown(); }));
            empty = nothing.app.window->grabWindow();
        }

        LockApp locking(true);
        QVERIFY(locking.ready());
        App& app = locking.app;
        const auto lockedPicture = [&] {
            locking.goAway(Qt::ApplicationHidden);
            return QTest::qWaitFor([&] { return locking.overlayShown(); }) ? app.window->grabWindow() : QImage();
        };

        QCOMPARE(lockedPicture(), empty);
        QVERIFY(locking.tapUnlock());

        QVERIFY(app.tap("actionsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("deleteAction") != nullptr; }));
        QCOMPARE(lockedPicture(), empty);
        QVERIFY(locking.tapUnlock());
        QVERIFY(app.tap("deleteAction"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("confirmButton") != nullptr; }));

        QCOMPARE(lockedPicture(), empty);
        tapItem(*app.window, *app.shown("confirmButton"));
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Escape}) QTest::keyClick(app.window, key);
        QTest::qWait(100);
        QVERIFY(locking.lock().locked());
        QVERIFY(locking.tapUnlock());
        QVERIFY(app.shown("confirmButton") != nullptr);
        QCOMPARE(app.state->accounts().count(), 1);
        QTest::keyClick(app.window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("confirmButton") == nullptr; }));

        // A dialog that an operation opens while locked, as a file dialog after a long export, stays under it.
        QCOMPARE(lockedPicture(), empty);
        QVERIFY(QMetaObject::invokeMethod(app.shown("accountCard"), "askToDelete"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("confirmButton") != nullptr; }));
        QVERIFY(aboveEveryPopup(*app.shown("lockOverlay")));
        QTest::keyClick(app.window, Qt::Key_Escape);
        QTest::qWait(100);
        QVERIFY(app.shown("lockOverlay")->isAncestorOf(app.window->activeFocusItem()));
        QVERIFY(app.shown("confirmButton") != nullptr);
        QVERIFY(locking.tapUnlock());
        QVERIFY(app.shown("confirmButton") != nullptr);
        QTest::keyClick(app.window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return app.shown("confirmButton") == nullptr; }));

        QVERIFY(app.tap("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("lockOnBackgroundSwitch") != nullptr; }));
        QCOMPARE(lockedPicture(), empty);
    }

    // Keys stay in the overlay: Tab cannot leave Unlock, the back keys leave the page under it alone, and Space on
    // Unlock unlocks; the back keys work again afterwards.
    void theOverlayTakesTheKeys() {
        LockApp locking(true);
        QVERIFY(locking.ready());
        App& app = locking.app;
        QVERIFY(app.tap("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2; }));
        locking.goAway(Qt::ApplicationInactive);
        QVERIFY(QTest::qWaitFor([&] { return locking.overlayShown(); }));

        QQuickItem* overlay = app.shown("lockOverlay");
        for (int press = 0; press < 6; ++press) {
            QTest::keyClick(app.window, press % 2 == 0 ? Qt::Key_Tab : Qt::Key_Backtab);
            QCOMPARE(app.window->activeFocusItem(), app.shown("unlockButton"));
        }
        QVERIFY(overlay->isAncestorOf(app.window->activeFocusItem()));
        QTest::keyClick(app.window, Qt::Key_Escape);
        QTest::keyClick(app.window, Qt::Key_Left, Qt::AltModifier);
        QTest::qWait(100);
        QCOMPARE(app.pages(), 2);
        QCOMPARE(locking.device->prompts(), std::size_t{0});

        QTest::keyClick(app.window, Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return !locking.lock().locked() && !locking.overlayShown(); }));
        QCOMPARE(locking.device->prompts(), std::size_t{1});
        QTest::keyClick(app.window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 1; }));
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::LockFlowTest)
#include "lock_flow_test.moc"
