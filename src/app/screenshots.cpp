// Renders every page of the app in its states to PNG files, offscreen, with sample data on the real components: a
// vault in a temporary directory, an in-memory keyring and a fixed clock. The states are reached the way a user
// reaches them (a pull, taps, typing), never by setting them.
//   zelvio-screens [DIR]
#include <QAnimationDriver>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_launch.h"
#include "core/app_settings.h"
#include "platform/memory_secure_store.h"
#include "security/encrypted_vault.h"
#include "state/app_state.h"

namespace zelvio {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// Whole seconds since 1970: 18 seconds left of a 30-second period, and 5 seconds left.
constexpr std::int64_t kPeriodStart = 1'760'000'010;
constexpr std::int64_t kCalmTime = kPeriodStart + 12;
constexpr std::int64_t kUrgentTime = kPeriodStart + 25;

AuthAccount sample(const char* id, const char* issuer, const char* label, const char* secret, std::int64_t digits = 6) {
    return AuthAccount{.id = id, .issuer = issuer, .label = label, .secret = secret, .digits = digits};
}

std::vector<AuthAccount> sampleAccounts() {
    return {
        sample("a1", "GitHub", "alex@example.com", "JBSWY3DPEHPK3PXP"),
        sample("a2", "Dropbox", "alex.morgan@example.com", "KRSXG5CTMVRXEZLU"),
        sample("a3", "Zelvio Admin", "root@zelvio.example", "MFRGGZDFMZTWQ2LK"),
        sample("a4", "Proton", "alex@proton.example", "ONSWG4TFORWGS3TF", 8),
        sample("a5", "ops-admin", "deploy", "GEZDGNBVGY3TQOJQ"),
        sample("a6", "Banking", "personal", "NBSWY3DPO5XXE3DE"),
    };
}

struct Shot {
    QString name;
    std::vector<AuthAccount> accounts = sampleAccounts();
    std::map<std::string, std::string> keyring{};
    bool loseKey = false;
    // The keyring is locked (a screen lock does this) when the app starts.
    bool lockKeyring = false;
    // The user unlocks the keyring before acting.
    bool unlockBeforeActing = false;
    std::int64_t time = kCalmTime;
    // Grabbed before the vault has been read.
    bool atStart = false;
    // What the user does before the picture is taken.
    std::function<bool(QQuickWindow&)> act{};
    // objectName of the item to cut out; the whole window when empty.
    QString crop{};
};

// Animations run on a clock that moves only when the harness lets time pass, in the same 16 ms frames on every
// run, so each picture catches every animation at the same frame.
class SteppedAnimationDriver : public QAnimationDriver {
public:
    qint64 elapsed() const override { return elapsed_; }

    void pass(int milliseconds) {
        for (int frame = 0; frame < milliseconds; frame += kFrame) {
            elapsed_ += kFrame;
            advance();
            QTest::qWait(kFrame);
        }
    }

private:
    static constexpr int kFrame = 16;
    qint64 elapsed_ = 0;
};

SteppedAnimationDriver* animationClock = nullptr;

void pass(int milliseconds) {
    animationClock->pass(milliseconds);
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    return QTest::qWaitFor(condition, milliseconds);
}

// The first item named `name` in paint order, popups included.
QQuickItem* findIn(QQuickItem* item, const QString& name) {
    if (item->objectName() == name && item->isVisible()) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findIn(child, name)) return found;
    }
    return nullptr;
}

QQuickItem* find(QQuickWindow& window, const QString& name) {
    return findIn(window.contentItem(), name);
}

bool tap(QQuickWindow& window, const QString& name) {
    QQuickItem* item = find(window, name);
    if (item == nullptr) {
        std::fprintf(stderr, "screens: no item '%s'\n", qPrintable(name));
        return false;
    }
    const QPointF center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, center.toPoint());
    pass(300);
    return true;
}

// Drags the list down from its top by 120 units, as a user opening the search.
bool pullToSearch(QQuickWindow& window) {
    QQuickItem* list = find(window, "vaultListView");
    if (list == nullptr) return false;
    QPoint at = list->mapToScene(QPointF(list->width() / 2, 80)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, at);
    for (int step = 0; step < 12; ++step) {
        at.ry() += 10;
        QTest::mouseMove(&window, at, 16);
    }
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, at, 16);
    pass(900);
    QQuickItem* input = find(window, "searchInput");
    return input != nullptr && input->hasActiveFocus();
}

// Drags `name` up by 1,200 units, as a user scrolling to its end, and lets it settle.
std::function<bool(QQuickWindow&)> scrollingToTheEndOf(const char* name) {
    return [name](QQuickWindow& window) {
        QQuickItem* item = find(window, name);
        if (item == nullptr) return false;
        QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() - 160)).toPoint();
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, at);
        for (int step = 0; step < 40; ++step) {
            at.ry() -= 30;
            QTest::mouseMove(&window, at, 16);
        }
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, at, 16);
        pass(2000);
        return true;
    };
}

std::function<bool(QQuickWindow&)> searchFor(const char* text) {
    return [text](QQuickWindow& window) {
        if (!pullToSearch(window)) return false;
        for (const char* key = text; *key != '\0'; ++key) QTest::keyClick(&window, *key);
        pass(300);
        return true;
    };
}

std::function<bool(QQuickWindow&)> tapping(std::vector<QString> names) {
    return [names](QQuickWindow& window) {
        for (const QString& name : names) {
            if (!tap(window, name)) return false;
        }
        return true;
    };
}

std::vector<Shot> shots() {
    const std::map<std::string, std::string> hidden = {{kHideCodesKey, "1"}};
    return {
        {.name = "home-loading", .atStart = true},
        {.name = "home-vault-error", .loseKey = true},
        {.name = "home-vault-locked", .lockKeyring = true},
        {.name = "home-vault-unlocked-and-retried",
         .lockKeyring = true,
         .unlockBeforeActing = true,
         .act = tapping({"retryVaultButton"})},
        {.name = "home-first-run", .accounts = {}},
        {.name = "home-first-run-scrolled-to-the-end", .accounts = {}, .act = scrollingToTheEndOf("firstRunView")},
        {.name = "home-list"},
        {.name = "home-list-scrolled-to-the-end", .act = scrollingToTheEndOf("vaultListView")},
        {.name = "home-search-no-match", .act = searchFor("zzz")},
        {.name = "home-search-match", .act = searchFor("ALEX")},
        {.name = "home-code-copied", .act = tapping({"copyButton"})},
        {.name = "home-delete-dialog", .act = tapping({"actionsButton", "deleteAction"})},
        {.name = "home-after-delete", .act = tapping({"actionsButton", "deleteAction", "confirmButton"})},
        {.name = "card-normal", .crop = "accountCard"},
        {.name = "card-urgent", .time = kUrgentTime, .crop = "accountCard"},
        {.name = "card-masked", .keyring = hidden, .crop = "accountCard"},
        {.name = "card-revealed", .keyring = hidden, .act = tapping({"codeButton"}), .crop = "accountCard"},
        {.name = "card-code-unavailable",
         .accounts = {sample("bad", "Imported", "not base32", "not-base32!")},
         .crop = "accountCard"},
        {.name = "page-add-account", .act = tapping({"addAccountButton"})},
        {.name = "page-passwords", .act = tapping({"passwordsButton"})},
        {.name = "page-settings", .act = tapping({"settingsButton"})},
        {.name = "page-scan-to-sign-in", .act = tapping({"scanButton"})},
    };
}

bool render(const Shot& shot, const QDir& out) {
    QTemporaryDir scratch;
    const std::filesystem::path directory = scratch.path().toStdString();
    auto store = std::make_shared<InMemorySecureStore>(shot.keyring);
    if (!shot.accounts.empty() || shot.loseKey) EncryptedVault::inDirectory(directory, store).save(shot.accounts);
    if (shot.loseKey) store->remove(kVaultMasterKeyEntry);
    store->setLocked(shot.lockKeyring);

    const TimePoint now{std::chrono::seconds(shot.time)};
    AppState state(
        AppStateConfig{.secureStore = store,
                       .openVault = [directory, store] { return EncryptedVault::inDirectory(directory, store); },
                       .clock = [now] { return now; }});
    AppState::setInstance(&state);
    QQmlApplicationEngine engine;
    loadMainWindow(engine);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (window == nullptr) return false;

    if (!shot.atStart) {
        if (!waitUntil([&] {
                return state.accounts().status() != ListNotifier::Loading &&
                       (state.settings().hydrated() || state.settings().loadFailed());
            })) {
            return false;
        }
        pass(200);
        if (shot.unlockBeforeActing) store->setLocked(false);
        if (shot.act && !shot.act(*window)) return false;
    }
    QImage image = window->grabWindow();
    if (!shot.crop.isEmpty()) {
        QQuickItem* item = find(*window, shot.crop);
        if (item == nullptr) return false;
        const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).adjusted(-8, -8, 8, 8);
        const qreal scale = window->devicePixelRatio();
        image = image.copy(QRectF(area.topLeft() * scale, area.size() * scale).toRect());
    }
    return image.save(out.filePath(shot.name + ".png"));
}

}  // namespace
}  // namespace zelvio

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    zelvio::prepareApplication();
    // A blinking cursor would show or not by the wall clock.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    zelvio::SteppedAnimationDriver animationClock;
    animationClock.install();
    zelvio::animationClock = &animationClock;

    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens"));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "screens: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    int failures = 0;
    for (const zelvio::Shot& shot : zelvio::shots()) {
        const bool ok = zelvio::render(shot, out);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(out.filePath(shot.name + ".png")));
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
