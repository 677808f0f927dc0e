// Renders every page of the app in its states to PNG files, offscreen, with sample data on the real components: a
// vault in a temporary directory, an in-memory keyring and a fixed clock. The states are reached the way a user
// reaches them (a pull, taps, typing), never by setting them.
//   zelvio-screens [DIR [NAME-PART]]   (only the shots whose name contains NAME-PART)
#include <QAnimationDriver>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/app_launch.h"
#include "app/canned_app_updates.h"
#include "app/canned_cloud_backup.h"
#include "app/canned_device_link.h"
#include "app/canned_sign_in.h"
#include "app/window_driver.h"
#include "core/app_settings.h"
#include "core/login_item.h"
#include "platform/memory_secure_store.h"
#include "screens/scanner/camera_hub.h"
#include "screens/scanner/scripted_camera.h"
#include "screens/updates/app_updates_screen_state.h"
#include "security/encrypted_vault.h"
#include "state/app_state.h"
#include "visual_code/encoder.h"
#include "visual_code/image_io.h"
#include "visual_code/raster.h"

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
    // The password vault's logins, stored with the accounts.
    std::vector<LoginItem> logins{};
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
    // What the scanner's scripted camera holds; one back camera that never delivers a picture by default.
    std::function<void(ScriptedCameraPlatform&)> camera{};
    // How the website of a scanned sign-in circle answers.
    CannedSignInService::Answer signIn = CannedSignInService::Answer::context;
    // What the backup page finds.
    CannedCloudBackup::Holding backup = CannedCloudBackup::Holding::nothing;
    // What the updates page finds.
    CannedAppUpdates::Holding updates = CannedAppUpdates::Holding::newerRelease;
    // The link-device page's circles run out at once and the next is still being made; otherwise they last the run.
    bool linkRenews = false;
    // The window, in logical pixels: the phone the app is sized for by default.
    QSize size{412, 915};
};

// Animations run on a clock that moves only when the harness lets time pass, in the same 16 ms frames on every
// run, so each picture catches every animation at the same frame.
class SteppedAnimationDriver : public QAnimationDriver {
public:
    // Qt reads elapsed() as the time since the driver last started: a page whose animations all stopped must not
    // see the time that passed meanwhile at once, or its first timer fires early.
    SteppedAnimationDriver() {
        connect(this, &QAnimationDriver::started, this, [this] { elapsed_ = 0; });
    }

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

QQuickItem* find(QQuickWindow& window, const QString& name) {
    return findShownItem(window, name);
}

bool tap(QQuickWindow& window, const QString& name) {
    QQuickItem* item = find(window, name);
    if (item == nullptr) {
        std::fprintf(stderr, "screens: no item '%s'\n", qPrintable(name));
        return false;
    }
    tapItem(window, *item);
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

// Does `act`, then leaves the app and comes back to it, which locks it with the lock setting on.
std::function<bool(QQuickWindow&)> thenLeavingTheApp(std::function<bool(QQuickWindow&)> act) {
    return [act = std::move(act)](QQuickWindow& window) {
        if (!act(window)) return false;
        emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        if (!waitUntil([&] { return find(window, QStringLiteral("lockOverlay")) != nullptr; })) return false;
        pass(200);
        return true;
    };
}

// Presses Tab until the item `name` holds the keyboard focus, as a keyboard user walks to it.
std::function<bool(QQuickWindow&)> tabbingTo(QString name) {
    return [name](QQuickWindow& window) {
        for (int step = 0; step < 30; ++step) {
            QTest::keyClick(&window, Qt::Key_Tab);
            pass(20);
            const QQuickItem* item = find(window, name);
            if (item != nullptr && item->hasActiveFocus()) return true;
        }
        return false;
    };
}

// Taps the entry of the text field `name` and types `text` into it.
bool typeInto(QQuickWindow& window, const QString& name, const char* text) {
    QQuickItem* field = find(window, name);
    auto* input = field == nullptr ? nullptr : field->property("input").value<QQuickItem*>();
    if (input == nullptr) return false;
    const QPointF center = input->mapToScene(QPointF(input->width() / 2, input->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, center.toPoint());
    for (const char* key = text; *key != '\0'; ++key) QTest::keyClick(&window, *key);
    pass(100);
    return true;
}

// Fills the manual form of the add-account page and saves it, scrolled down to the button as on a small phone.
std::function<bool(QQuickWindow&)> savingTheForm(const char* issuer, const char* label, const char* secret) {
    return [=](QQuickWindow& window) {
        return tap(window, "addAccountButton") && typeInto(window, "issuerField", issuer) &&
               typeInto(window, "labelField", label) && typeInto(window, "secretField", secret) &&
               scrollingToTheEndOf("addAccountScroller")(window) && tap(window, "saveButton");
    };
}

// Chooses a large picture of noise in the picture picker: it takes a while to be searched for a circle.
bool choosingALargePicture(QQuickWindow& window) {
    static const QTemporaryDir pictures;
    const QString path = pictures.filePath("noise.jpg");
    if (!QFile::exists(path)) {
        QImage noise(3000, 4000, QImage::Format_Grayscale8);
        std::mt19937 random(7);
        for (int y = 0; y < noise.height(); ++y) {
            uchar* line = noise.scanLine(y);
            for (int x = 0; x < noise.width(); ++x) line[x] = static_cast<uchar>(random());
        }
        if (!noise.save(path, "JPEG", 90)) return false;
    }
    if (!tap(window, "addAccountButton")) return false;
    // What the picker hands over once the user has chosen the file.
    QObject* state = window.findChild<QObject*>("addAccountState");
    if (state == nullptr) return false;
    QMetaObject::invokeMethod(state, "decodePicture", Q_ARG(QUrl, QUrl::fromLocalFile(path)));
    pass(48);
    return state->property("busy").toBool();
}

// Opens the scanner from the add-account page and waits until `name` shows.
std::function<bool(QQuickWindow&)> scanningUntil(const char* name) {
    return [name](QQuickWindow& window) {
        if (!tapping({"addAccountButton", "scanCameraRow"})(window)) return false;
        if (!waitUntil([&] { return find(window, name) != nullptr; }, 15000)) return false;
        pass(300);
        return true;
    };
}

Bytes blankPicture() {
    return encodePng(RgbImage{320, 240, std::vector<std::uint8_t>(std::size_t{320} * 240 * 3, 250)});
}

// A sign-in circle that is valid at the shots' clock: the wrong kind for enrolling.
Bytes signInCircle() {
    Bytes packet = {'Z', 'L', 'S', 'I', 1, 3, 0, 0};
    for (std::uint8_t b = 0; b < 48; ++b) packet.push_back(b);
    packet.resize(77, 0);
    writeBigEndian32(packet, 56, static_cast<std::uint32_t>(kCalmTime - 5));
    writeBigEndian32(packet, 60, static_cast<std::uint32_t>(kCalmTime + 55));
    return VisualCodeRaster::png(VisualCodeEncoder().encodeToBits(packet), 480);
}

// The website the approval shots show: the admin row, whose issuer one sample account carries.
ScanLoginContext adminSignIn() {
    return {.relyingParty = {6, "Zelvio Admin", "https://auth.vesk.test", "Zelvio Admin"},
            .origin = "https://auth.vesk.test",
            .userAgent =
                "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 "
                "Safari/537.36",
            .matchCode = "47",
            .matchChoices = {"18", "47", "63", "92"}};
}

// Scans a sign-in circle from the home screen's dock, waits for the approval page to show `name`, then taps `then`.
std::function<bool(QQuickWindow&)> approvingUntil(const char* name, std::vector<QString> then = {}) {
    return [name, then](QQuickWindow& window) {
        if (!tap(window, "scanButton")) return false;
        if (!waitUntil([&] { return find(window, name) != nullptr; }, 15000)) return false;
        pass(300);
        return tapping(then)(window);
    };
}

// The scanner sees the sign-in circle at once.
void showingASignInCircle(ScriptedCameraPlatform& camera) {
    camera.queueCapture(ScriptedCameraPlatform::Capture::of(signInCircle()));
}

std::vector<AuthAccount> withSecondAdminAccount() {
    std::vector<AuthAccount> accounts = sampleAccounts();
    accounts.insert(accounts.begin() + 3,
                    sample("a7", "Zelvio Admin", "backup-admin@zelvio.example", "GEZDGNBVGY3TQOJR"));
    return accounts;
}

std::vector<AuthAccount> withoutAdminAccount() {
    std::vector<AuthAccount> accounts = sampleAccounts();
    std::erase_if(accounts, [](const AuthAccount& account) { return account.issuer == "Zelvio Admin"; });
    return accounts;
}

// An issuer and a label too long for a card's line: the card cuts them, the edit page shows them whole.
std::vector<AuthAccount> withLongNames() {
    std::vector<AuthAccount> accounts = sampleAccounts();
    accounts.insert(accounts.begin(),
                    sample("a8", "Amalgamated Interstellar Credit Union of the Outer Rim",
                           "alexandra.morgan-fitzgerald@members.credit-union.example", "GEZDGNBVGY3TQOJS"));
    return accounts;
}

std::vector<LoginItem> sampleLogins() {
    return {
        {.id = "l1",
         .title = "GitHub",
         .username = "alex@example.com",
         .password = "h7#Kp2-vRq",
         .url = "https://github.com"},
        {.id = "l2", .username = "morgan.alex", .password = "Tw9!mB4x"},
        {.id = "l3", .title = "Dropbox", .username = "alex.morgan@example.com", .password = "qZ8$dN3w"},
        {.id = "l4", .title = "router", .password = "admin-8421", .url = "http://192.168.1.1"},
        {.id = "l5", .title = "Proton", .username = "alex@proton.example", .password = "pR7?cV2k"},
        {.id = "l6", .password = "wiki-Y5n@", .url = "https://wiki.example.org"},
        {.id = "l7",
         .title = "Banking",
         .username = "personal",
         .password = "Bk3*mQ9z",
         .note = "Card PIN is elsewhere"},
    };
}

// Opens the passwords page and then the editor of the login listed as `title`.
std::function<bool(QQuickWindow&)> editingLogin(const char* title) {
    return [title](QQuickWindow& window) {
        if (!tap(window, "passwordsButton")) return false;
        // The rows are the view's items, not children of its objects.
        const std::function<QQuickItem*(QQuickItem*)> rowOf = [&](QQuickItem* item) -> QQuickItem* {
            if (item->objectName() == "loginRow" && item->property("title").toString() == QLatin1String(title))
                return item;
            for (QQuickItem* child : item->childItems()) {
                if (QQuickItem* found = rowOf(child)) return found;
            }
            return nullptr;
        };
        QQuickItem* row = rowOf(window.contentItem());
        if (row == nullptr) return false;
        tapItem(window, *row);
        pass(300);
        return true;
    };
}

// The user's documents and pictures folders, in a home of their own inside `scratch` with a few files of fixed
// dates, so the file dialogs show the same listing on every run and the real folders are never touched. The home
// is nested deep enough that the dialogs' folder bar, which shows a path's end, never reaches the random part.
bool withSampleUserFolders(const QTemporaryDir& scratch) {
    const QDir home(scratch.filePath(QStringLiteral("sandbox/var/home/alex.morgan")));
    const std::filesystem::path root = home.path().toStdString();
    std::error_code error;
    for (const char* folder : {".config", "Documents/Archive", "Pictures/Screenshots"}) {
        std::filesystem::create_directories(root / folder, error);
    }
    std::ofstream(root / ".config/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    for (const char* file :
         {"Documents/zelvio-backup-2026-11-04.zlx", "Documents/zelvio-backup-before-moving-to-the-new-phone.zlx",
          "Pictures/IMG_20261104_183012.jpg", "Pictures/circle.png"}) {
        std::ofstream(root / file) << std::string(1536, '\0');
    }
    // Written last: each file written above changed its folder's date.
    const auto modified = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(kCalmTime)) -
                                                            std::chrono::days(45));
    for (const char* entry : {"Documents/Archive", "Documents/zelvio-backup-2026-11-04.zlx",
                              "Documents/zelvio-backup-before-moving-to-the-new-phone.zlx", "Pictures/Screenshots",
                              "Pictures/IMG_20261104_183012.jpg", "Pictures/circle.png"}) {
        std::filesystem::last_write_time(root / entry, modified, error);
        if (error) return false;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toLocal8Bit());
    return true;
}

// Seals an export from the settings page and waits for the save dialog.
bool exportingUntilTheSaveDialog(QQuickWindow& window) {
    if (!tap(window, "settingsButton") || !scrollingToTheEndOf("settingsScroller")(window) ||
        !tap(window, "exportRow") || !typeInto(window, "passphraseField", "correct horse battery staple") ||
        !tap(window, "passphraseContinueButton")) {
        return false;
    }
    QObject* dialog = window.findChild<QObject*>("exportSaveDialog");
    if (dialog == nullptr || !waitUntil([&] { return dialog->property("visible").toBool(); }, 20000)) return false;
    pass(500);
    return true;
}

bool openingTheImportDialog(QQuickWindow& window) {
    if (!tap(window, "settingsButton") || !scrollingToTheEndOf("settingsScroller")(window) ||
        !tap(window, "importRow")) {
        return false;
    }
    pass(500);
    return true;
}

bool openingThePicturePicker(QQuickWindow& window) {
    if (!tapping({"addAccountButton", "chooseImageRow"})(window)) return false;
    pass(500);
    return true;
}

// Drags `scroller` up in small steps until the whole of `name` is inside it, as a user scrolls to a row.
bool scrollingUntilShown(QQuickWindow& window, const QString& scroller, const QString& name) {
    QQuickItem* view = find(window, scroller);
    QQuickItem* item = find(window, name);
    if (view == nullptr || item == nullptr) return false;
    const auto inside = [&] {
        const QRectF seen = view->mapRectToScene(view->clipRect());
        return seen.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
    };
    for (int step = 0; step < 40 && !inside(); ++step) {
        QPoint at = view->mapToScene(QPointF(view->width() / 2, view->height() * 0.7)).toPoint();
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, at);
        for (int move = 0; move < 5; ++move) {
            at.ry() -= 20;
            QTest::mouseMove(&window, at, 16);
        }
        // Held still before letting go, so the page stops where the finger does instead of flicking on.
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, at, 300);
        pass(600);
    }
    return inside();
}

bool openingTheBackupPage(QQuickWindow& window) {
    return tap(window, "settingsButton") && scrollingUntilShown(window, "settingsScroller", "cloudBackupRow") &&
           tap(window, "cloudBackupRow");
}

// Opens the backup page from the settings and waits for its load, then does `then`.
std::function<bool(QQuickWindow&)> onTheBackupPage(std::function<bool(QQuickWindow&)> then = {}) {
    return [then = std::move(then)](QQuickWindow& window) {
        if (!openingTheBackupPage(window)) return false;
        QObject* state = window.findChild<QObject*>("cloudBackupState");
        if (state == nullptr || !waitUntil([&] { return !state->property("busy").toBool(); })) return false;
        pass(300);
        return !then || then(window);
    };
}

bool tappingTheBackupRow(QQuickWindow& window, const QString& row) {
    return scrollingUntilShown(window, "backupScroller", row) && tap(window, row);
}

bool restoringUntilTheConfirmation(QQuickWindow& window) {
    if (!tappingTheBackupRow(window, "restoreRow") ||
        !waitUntil([&] { return find(window, "passphraseField") != nullptr; }) ||
        !typeInto(window, "passphraseField", CannedCloudBackup::kPassphrase) ||
        !tap(window, "passphraseContinueButton")) {
        return false;
    }
    QObject* dialog = window.findChild<QObject*>("backupConfirmDialog");
    if (dialog == nullptr || !waitUntil([&] { return dialog->property("opened").toBool(); }, 20000)) return false;
    pass(500);
    return true;
}

bool openingTheUpdatesPage(QQuickWindow& window) {
    return tap(window, "settingsButton") && scrollingUntilShown(window, "settingsScroller", "appUpdatesRow") &&
           tap(window, "appUpdatesRow");
}

using UpdatePhase = AppUpdatesScreenState::Phase;

// Opens the updates page and waits for `phase` with its progress shown; with `download`, first starts the download
// of the update it found.
std::function<bool(QQuickWindow&)> onTheUpdatesPage(UpdatePhase phase, bool download = false,
                                                    std::function<bool(QQuickWindow&)> then = {}) {
    return [=](QQuickWindow& window) {
        if (!openingTheUpdatesPage(window)) return false;
        auto* state = window.findChild<AppUpdatesScreenState*>("appUpdatesState");
        if (state == nullptr) return false;
        const auto reached = [&](UpdatePhase wanted) {
            return waitUntil([&] {
                return state->phase() == wanted && (wanted != UpdatePhase::Downloading || state->fraction() > 0);
            });
        };
        if (download && (!reached(UpdatePhase::UpdateAvailable) || !tap(window, "downloadButton"))) return false;
        if (!reached(phase)) return false;
        pass(300);
        return !then || then(window);
    };
}

bool openingTheLinkPage(QQuickWindow& window) {
    return tap(window, "settingsButton") && scrollingUntilShown(window, "settingsScroller", "linkDeviceRow") &&
           tap(window, "linkDeviceRow");
}

// Picks the mode tile at `fraction` of the way across the link page's picker.
bool pickingTheLinkMode(QQuickWindow& window, qreal fraction) {
    QQuickItem* picker = find(window, "linkModePicker");
    if (picker == nullptr) return false;
    const QPointF at = picker->mapToScene(QPointF(picker->width() * fraction, picker->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    pass(300);
    return true;
}

// Shows a circle and waits for its drawing, or with linkRenews for the next circle to be under way.
bool showingALinkCircle(QQuickWindow& window) {
    if (!openingTheLinkPage(window) || !scrollingUntilShown(window, "linkDeviceScroller", "linkShowTile") ||
        !tap(window, "linkShowTile")) {
        return false;
    }
    QObject* state = window.findChild<QObject*>("linkDeviceState");
    QQuickItem* circle = find(window, "linkCircleImage");
    if (state == nullptr || circle == nullptr) return false;
    if (!waitUntil([&] { return state->property("hasCircle").toBool() && circle->property("drawn").toBool(); }))
        return false;
    pass(300);
    return true;
}

// The other phone's circle, valid at the shots' clock.
Bytes linkCirclePicture() {
    return VisualCodeRaster::png(
        VisualCodeEncoder().encodeToBits(CannedDeviceLink::circleAt(kCalmTime - 5, 0x51).encode()), 480);
}

// Scans the other phone's circle with the camera until the PIN is asked for.
bool scanningALinkCircle(QQuickWindow& window) {
    if (!openingTheLinkPage(window) || !pickingTheLinkMode(window, 0.75) || !tap(window, "linkCameraTile"))
        return false;
    QObject* dialog = window.findChild<QObject*>("linkPinDialog");
    if (dialog == nullptr || !waitUntil([&] { return dialog->property("opened").toBool(); }, 15000)) return false;
    pass(300);
    return true;
}

bool linkingUntilTheConfirmation(QQuickWindow& window) {
    if (!scanningALinkCircle(window) || !typeInto(window, "linkPinField", CannedDeviceLink::kPin) ||
        !tap(window, "linkPinUnlockButton")) {
        return false;
    }
    QObject* dialog = window.findChild<QObject*>("linkReplaceDialog");
    if (dialog == nullptr || !waitUntil([&] { return dialog->property("opened").toBool(); })) return false;
    pass(500);
    return true;
}

std::vector<Shot> shots() {
    const std::map<std::string, std::string> hidden = {{kHideCodesKey, "1"}};
    const std::map<std::string, std::string> locking = {{kLockOnBackgroundKey, "1"}};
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
        {.name = "add-account", .act = tapping({"addAccountButton"})},
        {.name = "add-account-reading-a-picture", .act = choosingALargePicture},
        {.name = "add-account-field-problems", .act = savingTheForm("Acme", "", "")},
        {.name = "add-account-not-base32", .act = savingTheForm("Acme", "ann@example.com", "not-base32!")},
        {.name = "edit-account", .act = tapping({"actionsButton", "editAction"})},
        {.name = "scanner-loading",
         .act = scanningUntil("scanLoading"),
         .camera = [](ScriptedCameraPlatform& camera) { camera.holdLookups(); }},
        {.name = "scanner-scanning", .act = scanningUntil("scanPreview")},
        {.name = "scanner-no-camera",
         .act = scanningUntil("scanError"),
         .camera = [](ScriptedCameraPlatform& camera) { camera.script().cameras.clear(); }},
        {.name = "scanner-wrong-kind",
         .act = scanningUntil("scanHint"),
         .camera =
             [](ScriptedCameraPlatform& camera) {
                 camera.queueCapture(ScriptedCameraPlatform::Capture::of(signInCircle()));
             }},
        // Six pictures without a circle, one a second.
        {.name = "scanner-no-lock-hint",
         .act = scanningUntil("scanHint"),
         .camera =
             [](ScriptedCameraPlatform& camera) {
                 for (int shot = 0; shot < 6; ++shot)
                     camera.queueCapture(ScriptedCameraPlatform::Capture::of(blankPicture()));
             }},
        {.name = "passwords-empty", .act = tapping({"passwordsButton"})},
        {.name = "passwords-list", .logins = sampleLogins(), .act = tapping({"passwordsButton"})},
        {.name = "passwords-editor-new", .act = tapping({"passwordsButton", "addLoginButton"})},
        {.name = "passwords-editor-edit", .logins = sampleLogins(), .act = editingLogin("GitHub")},
        // The generated password differs on every run.
        {.name = "passwords-editor-generated",
         .act = tapping({"passwordsButton", "addLoginButton", "generatePasswordButton"})},
        {.name = "passwords-editor-needs-title-or-username",
         .act = tapping({"passwordsButton", "addLoginButton", "saveLoginButton"})},
        {.name = "settings", .act = tapping({"settingsButton"})},
        // The keyring is locked with a setting stored in it, so the settings cannot be read: both switches stay
        // disabled.
        {.name = "settings-before-hydration",
         .keyring = {{kHideCodesKey, "0"}},
         .lockKeyring = true,
         .act = tapping({"settingsButton"})},
        {.name = "settings-scrolled-to-the-end",
         .act =
             [](QQuickWindow& window) {
                 return tap(window, "settingsButton") && scrollingToTheEndOf("settingsScroller")(window);
             }},
        {.name = "settings-passphrase-dialog",
         .act =
             [](QQuickWindow& window) {
                 return tap(window, "settingsButton") && scrollingToTheEndOf("settingsScroller")(window) &&
                        tap(window, "exportRow") && typeInto(window, "passphraseField", "correct horse");
             }},
        {.name = "approval-loading",
         .act = approvingUntil("approvalLoading"),
         .camera = showingASignInCircle,
         .signIn = CannedSignInService::Answer::never},
        {.name = "approval-unverified",
         .act = approvingUntil("approvalFailure"),
         .camera = showingASignInCircle,
         .signIn = CannedSignInService::Answer::refused},
        {.name = "approval-vault-error",
         .loseKey = true,
         .act = approvingUntil("approvalFailure"),
         .camera = showingASignInCircle},
        {.name = "approval-one-account", .act = approvingUntil("approvalBody"), .camera = showingASignInCircle},
        {.name = "approval-code-chosen",
         .act = approvingUntil("approvalBody", {"matchCode47"}),
         .camera = showingASignInCircle},
        {.name = "approval-choose-account",
         .accounts = withSecondAdminAccount(),
         .act = approvingUntil("approvalBody", {"matchCode18"}),
         .camera = showingASignInCircle},
        {.name = "approval-no-account",
         .accounts = withoutAdminAccount(),
         .act = approvingUntil("approvalBody"),
         .camera = showingASignInCircle},
        {.name = "approval-approved",
         .act = approvingUntil("approvalBody", {"matchCode47", "approveButton"}),
         .camera = showingASignInCircle},
        // The settings could not be read at start; the keyring is unlocked and the settings page reads them again.
        {.name = "settings-read-retried",
         .keyring = {{kHideCodesKey, "0"}},
         .lockKeyring = true,
         .unlockBeforeActing = true,
         .act = tapping({"settingsButton", "retrySettingsButton"})},
        {.name = "edit-account-masked",
         .keyring = {{kHideCodesKey, "1"}},
         .act = tapping({"actionsButton", "editAction"})},
        {.name = "edit-account-revealed",
         .keyring = {{kHideCodesKey, "1"}},
         .act = tapping({"actionsButton", "editAction", "secretEyeButton"})},
        {.name = "approval-with-message",
         .act =
             [](QQuickWindow& window) {
                 if (!approvingUntil("approvalBody", {"matchCode47"})(window)) return false;
                 QObject* message = window.findChild<QObject*>("bottomMessage");
                 if (message == nullptr) return false;
                 QMetaObject::invokeMethod(message, "show",
                                           Q_ARG(QVariant, QString("Unlock with your fingerprint or PIN to approve "
                                                                   "this sign-in.")),
                                           Q_ARG(QVariant, 4000));
                 pass(300);
                 return true;
             },
         .camera = showingASignInCircle},
        {.name = "scanner-no-camera-wrong-picture",
         .act =
             [](QQuickWindow& window) {
                 static const QTemporaryDir pictures;
                 const QString path = pictures.filePath("sign-in.png");
                 const Bytes png = signInCircle();
                 QFile file(path);
                 if (!file.open(QIODevice::WriteOnly) ||
                     file.write(reinterpret_cast<const char*>(png.data()), static_cast<qint64>(png.size())) < 0) {
                     return false;
                 }
                 file.close();
                 if (!scanningUntil("scanChoosePictureButton")(window)) return false;
                 // What the picker hands over once the user has chosen the file.
                 QObject* state = window.findChild<QObject*>("scanState");
                 if (state == nullptr) return false;
                 QMetaObject::invokeMethod(state, "decodePicture", Q_ARG(QUrl, QUrl::fromLocalFile(path)));
                 return waitUntil([&] { return find(window, "scanPictureProblem") != nullptr; }, 15000);
             },
         .camera = [](ScriptedCameraPlatform& camera) { camera.script().cameras.clear(); }},
        {.name = "home-focus-ring", .act = tabbingTo("copyButton")},
        {.name = "home-actions-menu", .act = tapping({"actionsButton"})},
        {.name = "passwords-editor-focus-ring",
         .act =
             [](QQuickWindow& window) {
                 return tapping({"passwordsButton", "addLoginButton"})(window) &&
                        typeInto(window, "loginNoteField", "Recovery codes in the drawer") &&
                        tabbingTo("showPasswordButton")(window);
             }},
        {.name = "settings-focus-ring",
         .act =
             [](QQuickWindow& window) {
                 return tap(window, "settingsButton") && tabbingTo("hideCodesSwitch")(window);
             }},
        {.name = "settings-export-save-dialog", .act = exportingUntilTheSaveDialog},
        {.name = "settings-import-dialog", .act = openingTheImportDialog},
        {.name = "add-account-picture-picker", .act = openingThePicturePicker},
        {.name = "home-list-long-names", .accounts = withLongNames()},
        {.name = "edit-account-long-names",
         .accounts = withLongNames(),
         .act = tapping({"actionsButton", "editAction"})},
        {.name = "lock-overlay-home", .keyring = locking, .act = thenLeavingTheApp(tapping({}))},
        {.name = "lock-overlay-settings", .keyring = locking, .act = thenLeavingTheApp(tapping({"settingsButton"}))},
        {.name = "lock-overlay-dialog",
         .keyring = locking,
         .act = thenLeavingTheApp(tapping({"actionsButton", "deleteAction"}))},
        {.name = "backup-no-kit", .act = onTheBackupPage()},
        {.name = "backup-kit-ready", .act = onTheBackupPage(), .backup = CannedCloudBackup::Holding::kit},
        {.name = "backup-protected", .act = onTheBackupPage(), .backup = CannedCloudBackup::Holding::kitAndCopy},
        {.name = "backup-protected-scrolled-to-the-end",
         .act = onTheBackupPage(scrollingToTheEndOf("backupScroller")),
         .backup = CannedCloudBackup::Holding::kitAndCopy},
        {.name = "backup-loading", .act = openingTheBackupPage, .backup = CannedCloudBackup::Holding::stillLoading},
        {.name = "backup-load-failed", .act = onTheBackupPage(), .backup = CannedCloudBackup::Holding::unreachable},
        {.name = "backup-kit-dialog",
         .act = onTheBackupPage([](QQuickWindow& window) { return tappingTheBackupRow(window, "kitRow"); }),
         .backup = CannedCloudBackup::Holding::kit},
        {.name = "backup-restore-confirmation",
         .act = onTheBackupPage(restoringUntilTheConfirmation),
         .backup = CannedCloudBackup::Holding::kitAndCopy},
        {.name = "backup-open-kit-dialog",
         .act = onTheBackupPage([](QQuickWindow& window) { return tappingTheBackupRow(window, "importKitRow"); })},
        {.name = "backup-passphrase-dialog",
         .act = onTheBackupPage([](QQuickWindow& window) { return tappingTheBackupRow(window, "uploadRow"); }),
         .backup = CannedCloudBackup::Holding::kit},
        {.name = "updates-available", .act = onTheUpdatesPage(UpdatePhase::UpdateAvailable)},
        {.name = "updates-available-scrolled-to-the-end",
         .act = onTheUpdatesPage(UpdatePhase::UpdateAvailable, false, scrollingToTheEndOf("appUpdatesScroller"))},
        {.name = "updates-up-to-date",
         .act = onTheUpdatesPage(UpdatePhase::UpToDate),
         .updates = CannedAppUpdates::Holding::sameRelease},
        {.name = "updates-checking",
         .act = onTheUpdatesPage(UpdatePhase::Checking),
         .updates = CannedAppUpdates::Holding::stillChecking},
        {.name = "updates-downloading",
         .act = onTheUpdatesPage(UpdatePhase::Downloading, true),
         .updates = CannedAppUpdates::Holding::stillDownloading},
        {.name = "updates-ready", .act = onTheUpdatesPage(UpdatePhase::ReadyToInstall, true)},
        {.name = "updates-download-failed",
         .act = onTheUpdatesPage(UpdatePhase::UpdateAvailable, true),
         .updates = CannedAppUpdates::Holding::corruptDownload},
        {.name = "updates-check-failed",
         .act = onTheUpdatesPage(UpdatePhase::Error),
         .updates = CannedAppUpdates::Holding::unreachable},
        {.name = "updates-unknown-version",
         .act = onTheUpdatesPage(UpdatePhase::Error),
         .updates = CannedAppUpdates::Holding::unknownVersion},
        {.name = "link-device", .act = [](QQuickWindow& window) { return openingTheLinkPage(window); }},
        {.name = "link-device-circle", .act = showingALinkCircle},
        {.name = "link-device-renewal",
         .act =
             [](QQuickWindow& window) {
                 if (!showingALinkCircle(window)) return false;
                 QObject* state = window.findChild<QObject*>("linkDeviceState");
                 // Every tick without waiting between them, as waitUntil would.
                 QDeadlineTimer deadline(15000);
                 while (state->property("secondsLeft").toInt() >= 1 && !deadline.hasExpired())
                     QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                 return !deadline.hasExpired() && (pass(300), true);
             },
         .linkRenews = true},
        {.name = "link-device-scan",
         .act = [](QQuickWindow& window) { return openingTheLinkPage(window) && pickingTheLinkMode(window, 0.75); }},
        {.name = "link-device-pin-dialog",
         .act = scanningALinkCircle,
         .camera =
             [](ScriptedCameraPlatform& camera) {
                 camera.queueCapture(ScriptedCameraPlatform::Capture::of(linkCirclePicture()));
             }},
        {.name = "link-device-confirmation",
         .act = linkingUntilTheConfirmation,
         .camera =
             [](ScriptedCameraPlatform& camera) {
                 camera.queueCapture(ScriptedCameraPlatform::Capture::of(linkCirclePicture()));
             }},
        {.name = "link-device-linked",
         .act =
             [](QQuickWindow& window) {
                 if (!linkingUntilTheConfirmation(window) || !tap(window, "confirmButton")) return false;
                 QObject* state = window.findChild<QObject*>("linkDeviceState");
                 return waitUntil([&] { return !state->property("message").toString().isEmpty(); }) &&
                        (pass(300), true);
             },
         .camera =
             [](ScriptedCameraPlatform& camera) {
                 camera.queueCapture(ScriptedCameraPlatform::Capture::of(linkCirclePicture()));
             }},
    };
}

// The pages again on smaller phones, where everything must still fit: each page and its fullest states at 360 x 640,
// and those with the most side by side or the tallest columns also at 320 x 568.
std::vector<Shot> onSmallerPhones(const std::vector<Shot>& shots) {
    const QStringList smallest = {"home-first-run",
                                  "home-list",
                                  "home-delete-dialog",
                                  "add-account",
                                  "edit-account-long-names",
                                  "scanner-scanning",
                                  "scanner-no-camera",
                                  "passwords-list",
                                  "passwords-editor-edit",
                                  "settings",
                                  "settings-scrolled-to-the-end",
                                  "settings-passphrase-dialog",
                                  "approval-one-account",
                                  "approval-choose-account",
                                  "backup-protected",
                                  "backup-kit-dialog",
                                  "backup-restore-confirmation",
                                  "backup-open-kit-dialog",
                                  "updates-available",
                                  "updates-downloading",
                                  "link-device-circle",
                                  "link-device-scan",
                                  "link-device-pin-dialog",
                                  "link-device-confirmation"};
    const QStringList pages = smallest + QStringList{"home-first-run-scrolled-to-the-end",
                                                     "home-list-scrolled-to-the-end",
                                                     "card-normal",
                                                     "add-account-field-problems",
                                                     "settings-export-save-dialog",
                                                     "settings-import-dialog",
                                                     "add-account-picture-picker",
                                                     "edit-account-masked",
                                                     "backup-no-kit",
                                                     "backup-kit-ready",
                                                     "backup-protected-scrolled-to-the-end",
                                                     "backup-loading",
                                                     "backup-load-failed",
                                                     "updates-available-scrolled-to-the-end",
                                                     "updates-up-to-date",
                                                     "updates-checking",
                                                     "updates-ready",
                                                     "updates-download-failed",
                                                     "updates-check-failed",
                                                     "updates-unknown-version",
                                                     "link-device-renewal"};
    std::vector<Shot> sized;
    for (const auto& [names, size] : {std::pair{pages, QSize(360, 640)}, std::pair{smallest, QSize(320, 568)}}) {
        for (const Shot& shot : shots) {
            if (!names.contains(shot.name)) continue;
            Shot copy = shot;
            copy.name += QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
            copy.size = size;
            sized.push_back(copy);
        }
    }
    return sized;
}

bool render(const Shot& shot, const QDir& out) {
    QTemporaryDir scratch;
    const std::filesystem::path directory = scratch.path().toStdString();
    auto store = std::make_shared<InMemorySecureStore>(shot.keyring);
    if (!shot.logins.empty()) {
        EncryptedVault::inDirectory(directory, store).saveContents({.accounts = shot.accounts, .logins = shot.logins});
    } else if (!shot.accounts.empty() || shot.loseKey) {
        EncryptedVault::inDirectory(directory, store).save(shot.accounts);
    }
    if (shot.loseKey) store->remove(kVaultMasterKeyEntry);
    store->setLocked(shot.lockKeyring);

    const TimePoint now{std::chrono::seconds(shot.time)};
    AppState state(AppStateConfig{
        .secureStore = store,
        .openVault = [directory, store] { return EncryptedVault::inDirectory(directory, store); },
        .clock = [now] { return now; },
        .signInService = [answer =
                              shot.signIn] { return std::make_shared<CannedSignInService>(answer, adminSignIn()); },
        .cloudBackup =
            [holding = shot.backup, copy = VaultContents{.accounts = shot.accounts, .logins = shot.logins}] {
                return std::make_shared<CannedCloudBackup>(holding, copy);
            },
        .appUpdates = [holding = shot.updates] { return std::make_shared<CannedAppUpdates>(holding); },
        .deviceLink = [now = shot.time,
                       renews = shot.linkRenews] { return std::make_shared<CannedDeviceLink>(now, renews ? 0 : 100); },
        .deviceLinkTick = shot.linkRenews ? std::chrono::milliseconds(1) : std::chrono::hours(1)});
    AppState::setInstance(&state);
    auto camera = std::make_shared<ScriptedCameraPlatform>();
    if (shot.camera) shot.camera(*camera);
    CameraHub cameras(camera);
    CameraHub::setInstance(&cameras);
    QQmlApplicationEngine engine;
    loadMainWindow(engine);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (window == nullptr) return false;
    window->resize(shot.size);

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
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QTemporaryDir scratch;
    if (!zelvio::withSampleUserFolders(scratch)) {
        std::fprintf(stderr, "screens: cannot set up the sample home in %s\n", qPrintable(scratch.path()));
        return 1;
    }
    std::vector<zelvio::Shot> shots = zelvio::shots();
    std::ranges::move(zelvio::onSmallerPhones(shots), std::back_inserter(shots));
    int failures = 0;
    for (const zelvio::Shot& shot : shots) {
        if (!shot.name.contains(only)) continue;
        const bool ok = zelvio::render(shot, out);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(out.filePath(shot.name + ".png")));
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
