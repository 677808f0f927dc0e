#pragma once
// The app's own window over a temporary vault, an in-memory keyring, a fixed moment and a scripted camera, for
// tests that walk a flow the way a user does.

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_launch.h"
#include "app/window_driver.h"
#include "screens/scanner/camera_hub.h"
#include "screens/scanner/scripted_camera.h"
#include "unit/state/state_test_support.h"

namespace zelvio::testing {

struct AppWindow {
    // The vault holds `accounts` when the window opens; `adjust` changes the shared state's set-up and
    // `cameraScript` the scripted camera before that (the home screen looks the cameras up as it opens).
    explicit AppWindow(std::int64_t unixSeconds, const std::vector<AuthAccount>& accounts = {},
                       const std::function<void(AppStateConfig&)>& adjust = {},
                       const std::function<void(ScriptedCameraPlatform&)>& cameraScript = {}) {
        if (!accounts.empty()) vault.vault().save(accounts);
        AppStateConfig config = vault.config();
        config.clock = [unixSeconds] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds));
        };
        config.enrollmentLog = {};
        if (adjust) adjust(config);
        state = std::make_unique<AppState>(std::move(config));
        AppState::setInstance(state.get());
        if (cameraScript) cameraScript(*camera);
        CameraHub::setInstance(&cameras);
        loadMainWindow(engine);
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    }
    ~AppWindow() { CameraHub::setInstance(nullptr); }

    QQuickItem* shown(const char* name) const { return findShownItem(*window, name); }

    bool tap(const char* name) {
        if (!QTest::qWaitFor([&] { return shown(name) != nullptr; })) return false;
        tapItem(*window, *shown(name));
        return true;
    }

    // Presses Tab until `name` holds the keyboard focus.
    bool tabTo(const char* name) {
        for (int step = 0; step < 30; ++step) {
            QTest::keyClick(window, Qt::Key_Tab);
            const QQuickItem* item = shown(name);
            if (item != nullptr && item->hasActiveFocus()) return true;
        }
        return false;
    }

    // Opens the file chooser `picker` with the button `button` and accepts `file` in it, as the user would.
    bool choosePicture(const char* button, const char* picker, const std::filesystem::path& file) {
        QObject* dialog = window->findChild<QObject*>(picker);
        if (dialog == nullptr) return false;
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
        dialog->setProperty("selectedFile", QUrl::fromLocalFile(QString::fromStdString(file.string())));
        if (!tap(button) || !QTest::qWaitFor([&] { return dialog->property("visible").toBool(); })) return false;
        return QMetaObject::invokeMethod(dialog, "accept");
    }

    int pages() const { return shown("navigator")->property("depth").toInt(); }

    // Taps the back arrow of the page on top.
    bool tapBack() {
        auto* page = shown("navigator")->property("currentItem").value<QQuickItem*>();
        if (page == nullptr) return false;
        for (QQuickItem* item : page->findChildren<QQuickItem*>()) {
            if (item->isVisible() && item->property("tooltip").toString() == "Back") {
                tapItem(*window, *item);
                return true;
            }
        }
        return false;
    }

    // The code the first account card shows.
    QString firstCardCode() const {
        QQuickItem* card = shown("accountCard");
        QObject* cardState = card == nullptr ? nullptr : card->findChild<QObject*>("cardState");
        return cardState == nullptr ? QString() : cardState->property("codeText").toString();
    }

    QString bottomMessage() const {
        QQuickItem* message = shown("bottomMessage");
        return message == nullptr ? QString() : message->property("text").toString();
    }

    VaultFixture vault;
    std::unique_ptr<AppState> state;
    std::shared_ptr<ScriptedCameraPlatform> camera = std::make_shared<ScriptedCameraPlatform>();
    CameraHub cameras{camera};
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

}  // namespace zelvio::testing
