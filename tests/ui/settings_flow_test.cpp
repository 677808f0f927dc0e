// The settings page in the app's own window: opened from the home header, its switches held until the settings
// have been read, the hide switch clearing a reveal, the version line read once, and the export and import flows
// from their rows through the passphrase dialog and the file dialogs.
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "app_window.h"
#include "build_config.h"
#include "core/app_settings.h"
#include "screens/settings/app_version.h"
#include "security/encrypted_export.h"
#include "support/sample_packets.h"
#include "ui_test_main.h"
#include "user_home.h"

namespace zelvio {
namespace {

using App = testing::AppWindow;

constexpr std::int64_t kTime = 1'760'000'022;

// A keyring whose reads wait until the test opens it, as a slow first read of the settings would; closed ones open
// when the store goes away, so a failed test never leaves a worker waiting.
class GatedSecureStore final : public SecureStore {
public:
    explicit GatedSecureStore(std::map<std::string, std::string> entries) : entries_(std::move(entries)) {}

    std::optional<std::string> read(const std::string& key) override {
        waitOpen();
        return entries_.read(key);
    }
    std::map<std::string, std::string> readAll() override {
        waitOpen();
        return entries_.readAll();
    }
    void write(const std::string& key, const std::string& value) override { entries_.write(key, value); }
    void remove(const std::string& key) override { entries_.remove(key); }

    void open() {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    std::optional<std::string> stored(const std::string& key) { return entries_.read(key); }

private:
    void waitOpen() {
        std::unique_lock<std::mutex> hold(mutex_);
        opened_.wait(hold, [this] { return open_; });
    }

    InMemorySecureStore entries_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Opens the gate when the test ends, passed or not.
struct OpenOnExit {
    ~OpenOnExit() { store->open(); }
    std::shared_ptr<GatedSecureStore> store;
};

// A keyring whose settings entries are locked until the test unlocks them; the vault's key stays readable.
class LockedSettingsStore final : public SecureStore {
public:
    explicit LockedSettingsStore(std::shared_ptr<SecureStore> keyring) : keyring_(std::move(keyring)) {}

    std::optional<std::string> read(const std::string& key) override {
        if (locked && key.starts_with("zelvio.settings.")) throw SecureStoreLockedError();
        return keyring_->read(key);
    }
    std::map<std::string, std::string> readAll() override { return keyring_->readAll(); }
    void write(const std::string& key, const std::string& value) override { keyring_->write(key, value); }
    void remove(const std::string& key) override { keyring_->remove(key); }

    std::atomic<bool> locked = true;

private:
    std::shared_ptr<SecureStore> keyring_;
};

// The app with its settings read from `store`.
std::function<void(AppStateConfig&)> settingsFrom(std::shared_ptr<SecureStore> store) {
    return [store = std::move(store)](AppStateConfig& config) { config.secureStore = store; };
}

using testing::sampleAccount;

bool switchEnabled(App& app, const char* name) {
    QQuickItem* tile = app.shown(name);
    return tile != nullptr && tile->isEnabled();
}

bool switchValue(App& app, const char* name) {
    QQuickItem* tile = app.shown(name);
    return tile != nullptr && tile->property("value").toBool();
}

// The file an open dialog shows chosen when it opens, as after the user has clicked it.
void preselect(QObject* dialog, const std::filesystem::path& file) {
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(file.parent_path().c_str()));
    dialog->setProperty("selectedFile", QUrl::fromLocalFile(file.c_str()));
}

// Plays the user's answer to the open save dialog: the folder, the name typed into the dialog's name field (Qt's
// own save dialog takes the name from there), then the dialog's own accept.
void saveAs(App& app, QObject* dialog, const std::filesystem::path& file) {
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(file.parent_path().c_str()));
    dialog->setProperty("selectedFile", QUrl::fromLocalFile(file.c_str()));
    if (QQuickItem* name = app.shown("fileNameTextField")) {
        tapItem(*app.window, *name);
        for (const char key : file.filename().string()) QTest::keyClick(app.window, key);
    }
    QMetaObject::invokeMethod(dialog, "accept");
}

// Types `text` into the passphrase dialog's field.
bool typePassphrase(App& app, const char* text) {
    QQuickItem* field = app.shown("passphraseField");
    auto* input = field == nullptr ? nullptr : field->property("input").value<QQuickItem*>();
    if (input == nullptr) return false;
    tapItem(*app.window, *input);
    for (const char* key = text; *key != '\0'; ++key) QTest::keyClick(app.window, *key);
    return input->property("text").toString() == text;
}

// Taps a row of the settings page, scrolled to its end first as a user would to reach the lower rows.
bool tapRow(App& app, const char* name) {
    if (!QTest::qWaitFor([&] { return app.shown("settingsScroller") != nullptr; })) return false;
    QQuickItem* scroller = app.shown("settingsScroller");
    const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
    scroller->setProperty("contentY", std::max<qreal>(0, end));
    return app.tap(name);
}

QString passphraseFieldText(App& app) {
    QObject* field = app.window->findChild<QObject*>("passphraseField");
    auto* input = field == nullptr ? nullptr : field->property("input").value<QQuickItem*>();
    return input == nullptr ? QStringLiteral("<no field>") : input->property("text").toString();
}

// Opens the settings page once the vault has been read.
bool openSettingsOnceLoaded(App& app) {
    return app.window != nullptr &&
           QTest::qWaitFor([&] { return app.state->accounts().status() == ListNotifier::Loaded; }) &&
           app.tap("settingsButton");
}

// Seals an export from its row and waits for the save dialog.
QObject* openTheSaveDialog(App& app) {
    if (!tapRow(app, "exportRow") || !typePassphrase(app, "correct horse battery staple") ||
        !app.tap("passphraseContinueButton")) {
        return nullptr;
    }
    QObject* dialog = app.window->findChild<QObject*>("exportSaveDialog");
    if (dialog == nullptr || !QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, 20000)) {
        return nullptr;
    }
    return dialog;
}

// Qt's own dialog drawn in the window, open: a popup, placed in the window's overlay.
QObject* openFallbackDialog(App& app) {
    for (auto* popup : app.window->findChildren<QObject*>()) {
        if (popup->inherits("QQuickFileDialogImpl") && popup->property("visible").toBool()) return popup;
    }
    return nullptr;
}

QRectF popupRect(const QObject& popup) {
    return {popup.property("x").toReal(), popup.property("y").toReal(), popup.property("width").toReal(),
            popup.property("height").toReal()};
}

QRectF sceneRect(const QQuickItem& item) {
    return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
}

QString folderOf(const QObject& dialog) {
    return dialog.property("currentFolder").toUrl().toLocalFile();
}

}  // namespace

class SettingsFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    // Before the first read the switches can be tapped without effect; once it ends they show the stored values
    // and change them.
    void theSwitchesWaitForTheSettings() {
        auto store = std::make_shared<GatedSecureStore>(
            std::map<std::string, std::string>{{kHideCodesKey, "1"}, {kLockOnBackgroundKey, "1"}});
        OpenOnExit opening{store};
        App app(kTime, {sampleAccount()}, settingsFrom(store));
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("hideCodesSwitch") != nullptr; }));
        QCOMPARE(app.pages(), 2);
        QVERIFY(!app.state->settings().hydrated());
        for (const char* name : {"hideCodesSwitch", "lockOnBackgroundSwitch"}) {
            QVERIFY2(!switchEnabled(app, name), name);
            QVERIFY(app.tap(name));
        }
        QTest::qWait(100);
        QVERIFY(!app.state->settings().hydrated());
        QVERIFY(!app.state->settings().lockOnBackground());

        store->open();
        QVERIFY(QTest::qWaitFor(
            [&] { return switchEnabled(app, "hideCodesSwitch") && switchEnabled(app, "lockOnBackgroundSwitch"); }));
        QVERIFY(switchValue(app, "hideCodesSwitch"));
        QVERIFY(switchValue(app, "lockOnBackgroundSwitch"));
        QVERIFY(app.tap("lockOnBackgroundSwitch"));
        QVERIFY(QTest::qWaitFor([&] { return store->stored(kLockOnBackgroundKey) == "0"; }));
        QVERIFY(!switchValue(app, "lockOnBackgroundSwitch"));
    }

    // A failed read says so above the switches and offers to read again: once the keyring gives the settings,
    // the note goes, the switches take the stored values and the codes follow the stored hide setting.
    void aFailedReadCanBeTriedAgain() {
        std::shared_ptr<LockedSettingsStore> store;
        App app(kTime, {sampleAccount()}, [&](AppStateConfig& config) {
            config.secureStore->write(kHideCodesKey, "0");
            config.secureStore->write(kLockOnBackgroundKey, "1");
            store = std::make_shared<LockedSettingsStore>(config.secureStore);
            config.secureStore = store;
        });
        QVERIFY(app.window != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return app.state->settings().loadFailed() && !app.firstCardCode().isEmpty(); }));
        QVERIFY(app.firstCardCode().contains(QChar(0x2022)));

        QVERIFY(app.tap("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] {
            return app.shown("settingsReadFailed") != nullptr && !app.shown("navigator")->property("busy").toBool();
        }));
        QVERIFY(!switchEnabled(app, "hideCodesSwitch"));
        QVERIFY(!switchEnabled(app, "lockOnBackgroundSwitch"));
        // Above the first card, which holds the switches.
        QQuickItem* note = app.shown("settingsReadFailed");
        QVERIFY(note->mapToScene({0, note->height()}).y() < app.shown("hideCodesSwitch")->mapToScene({0, 0}).y());

        // Still locked: the read fails again and the note stays.
        QSignalSpy reads(&app.state->settings(), &SettingsNotifier::changed);
        QVERIFY(app.tap("retrySettingsButton"));
        QTRY_VERIFY(!reads.isEmpty());
        QVERIFY(app.state->settings().loadFailed());
        QVERIFY(app.shown("settingsReadFailed") != nullptr);

        store->locked = false;
        QVERIFY(app.tap("retrySettingsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("settingsReadFailed") == nullptr; }));
        QVERIFY(switchEnabled(app, "hideCodesSwitch") && switchEnabled(app, "lockOnBackgroundSwitch"));
        QVERIFY(!switchValue(app, "hideCodesSwitch"));
        QVERIFY(switchValue(app, "lockOnBackgroundSwitch"));
        QVERIFY(app.tapBack());
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 1; }));
        QVERIFY(QTest::qWaitFor([&] {
            const QString code = app.firstCardCode();
            return !code.isEmpty() && code.front().isDigit();
        }));
    }

    void turningHideCodesOffClearsAReveal() {
        auto store = std::make_shared<InMemorySecureStore>(std::map<std::string, std::string>{{kHideCodesKey, "1"}});
        App app(kTime, {sampleAccount()}, settingsFrom(store));
        QVERIFY(app.window != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return app.state->settings().hydrated(); }));
        QVERIFY(app.tap("codeButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.state->codeReveal().revealed(); }));

        QVERIFY(app.tap("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] { return switchEnabled(app, "hideCodesSwitch"); }));
        QVERIFY(switchValue(app, "hideCodesSwitch"));
        QVERIFY(app.tap("hideCodesSwitch"));
        QVERIFY(QTest::qWaitFor([&] { return !app.state->settings().hideCodes(); }));
        QVERIFY(!app.state->codeReveal().revealed());
        QVERIFY(!switchValue(app, "hideCodesSwitch"));
        QVERIFY(QTest::qWaitFor([&] { return store->read(kHideCodesKey) == "0"; }));
    }

    // The version is read once per process: a page opened again shows it at once.
    void theVersionLineIsReadOnce() {
        App app(kTime);
        QVERIFY(app.window != nullptr);
        const QString expected = QStringLiteral("v") + QString::fromUtf8(build::kVersion);
        QVERIFY(app.tap("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] {
            QQuickItem* hero = app.shown("aboutHero");
            return hero != nullptr && hero->property("subtitle").toString() == expected;
        }));
        QVERIFY(app.tapBack());
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 1; }));
        QVERIFY(app.tap("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2 && app.shown("aboutHero") != nullptr; }));
        QCOMPARE(app.shown("aboutHero")->property("subtitle").toString(), expected);
        QCOMPARE(AppVersion::instance().reads(), 1);
    }

    // Cancel hands nothing over and the typed text is gone the next time the dialog opens; an import cancelled
    // at its passphrase leaves the vault alone.
    void cancellingThePassphraseDoesNothing() {
        testing::TempDir files;
        const std::filesystem::path file = files.path() / "backup.zlx";
        const Bytes sealed = EncryptedExport::sealContents({}, "correct horse battery staple");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(sealed.data()), static_cast<std::streamsize>(sealed.size()));

        App app(kTime, {sampleAccount()});
        QVERIFY(app.window != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return app.state->accounts().status() == ListNotifier::Loaded; }));
        const Bytes vaultBytes = readWholeFile(app.vault.file());
        QVERIFY(app.tap("settingsButton"));
        QObject* screenState = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (screenState = app.window->findChild<QObject*>("settingsScreenState")) != nullptr; }));
        QSignalSpy sealedSpy(screenState, SIGNAL(exportSealed()));
        QSignalSpy messages(screenState, SIGNAL(messageRequested(QString, int)));

        QVERIFY(tapRow(app, "exportRow"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("passphraseField") != nullptr; }));
        QCOMPARE(app.window->findChild<QObject*>("passphraseDialog")->property("title").toString(),
                 QString("Encrypt export"));
        QVERIFY(typePassphrase(app, "correct horse battery staple"));
        QVERIFY(app.tap("passphraseCancelButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("passphraseField") == nullptr; }));
        QCOMPARE(passphraseFieldText(app), QString());

        // The import asks for the file first, then for its passphrase.
        QObject* openDialog = app.window->findChild<QObject*>("importOpenDialog");
        QVERIFY(openDialog != nullptr);
        preselect(openDialog, file);
        QVERIFY(tapRow(app, "importRow"));
        QVERIFY(QTest::qWaitFor([&] { return openDialog->property("visible").toBool(); }));
        QMetaObject::invokeMethod(openDialog, "accept");
        QVERIFY(QTest::qWaitFor([&] { return app.shown("passphraseField") != nullptr; }));
        QCOMPARE(app.window->findChild<QObject*>("passphraseDialog")->property("title").toString(),
                 QString("Decrypt import"));
        QVERIFY(typePassphrase(app, "correct horse battery staple"));
        QVERIFY(app.tap("passphraseCancelButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("passphraseField") == nullptr; }));

        QTest::qWait(300);
        QCOMPARE(sealedSpy.count(), 0);
        QCOMPARE(messages.count(), 0);
        QCOMPARE(app.bottomMessage(), QString());
        QVERIFY(readWholeFile(app.vault.file()) == vaultBytes);
        QCOMPARE(app.pages(), 2);
    }

    // The import opens in the documents folder, or the home folder while there is none; the export makes the
    // missing one and opens there.
    void theDialogsOpenInTheDocumentsFolder() {
        const testing::UserHome user("XDG_DOCUMENTS_DIR=\"$HOME/papers\"\n");
        const QString home = QString::fromStdString(user.home().string());
        const QString documents = QString::fromStdString((user.home() / "papers").string());
        App app(kTime, {sampleAccount()});
        QVERIFY(openSettingsOnceLoaded(app));
        QObject* openDialog = app.window->findChild<QObject*>("importOpenDialog");
        QVERIFY(openDialog != nullptr);
        const auto importOpensIn = [&](const QString& folder) {
            if (!tapRow(app, "importRow") || !QTest::qWaitFor([&] { return openDialog->property("visible").toBool(); }))
                return false;
            const bool there = folderOf(*openDialog) == folder;
            QMetaObject::invokeMethod(openDialog, "reject");
            return QTest::qWaitFor([&] { return !openDialog->property("visible").toBool(); }) && there;
        };

        QVERIFY(importOpensIn(home));
        QVERIFY(!std::filesystem::exists(user.home() / "papers"));
        QObject* saveDialog = openTheSaveDialog(app);
        QVERIFY(saveDialog != nullptr);
        QCOMPARE(folderOf(*saveDialog), documents);
        QVERIFY(std::filesystem::is_directory(user.home() / "papers"));
        QMetaObject::invokeMethod(saveDialog, "reject");
        QVERIFY(QTest::qWaitFor([&] { return !saveDialog->property("visible").toBool(); }));
        QVERIFY(importOpensIn(documents));
    }

    // An absolute path typed into the save dialog's name field is where the export goes.
    void aTypedAbsolutePathIsWhereTheExportGoes() {
        const testing::UserHome user;
        testing::TempDir elsewhere;
        const std::filesystem::path file = elsewhere.path() / "typed.zlx";
        App app(kTime, {sampleAccount()});
        QVERIFY(openSettingsOnceLoaded(app));
        QObject* saveDialog = openTheSaveDialog(app);
        QVERIFY(saveDialog != nullptr);
        QQuickItem* name = app.shown("fileNameTextField");
        QVERIFY(name != nullptr);
        tapItem(*app.window, *name);
        QTest::keyClick(app.window, Qt::Key_A, Qt::ControlModifier);
        for (const char key : file.string()) QTest::keyClick(app.window, key);
        QCOMPARE(name->property("text").toString().toStdString(), file.string());
        QMetaObject::invokeMethod(saveDialog, "accept");
        QTRY_COMPARE_WITH_TIMEOUT(app.bottomMessage(), QString("Encrypted export saved"), 20000);
        QVERIFY(EncryptedExport::openContents(readWholeFile(file), "correct horse battery staple").accounts.size() ==
                1);
    }

    // Qt's own dialog fills the window at a phone's widths and follows it: its name field has room, and in the
    // file list each size and date stay apart and inside the window.
    void theFallbackDialogFillsTheWindow() {
        const testing::UserHome user;
        std::filesystem::create_directories(user.home() / "Documents");
        std::ofstream(user.home() / "Documents" / "zelvio-backup-2026-11-04.zlx") << std::string(1536, 'x');
        App app(kTime, {sampleAccount()});
        QVERIFY(app.window != nullptr);
        app.window->resize(360, 640);
        QVERIFY(openSettingsOnceLoaded(app));
        QVERIFY(openTheSaveDialog(app) != nullptr);
        QObject* dialog = openFallbackDialog(app);
        QVERIFY(dialog != nullptr);
        for (const QSize size : {QSize(360, 640), QSize(412, 915), QSize(320, 568)}) {
            app.window->resize(size);
            QTRY_COMPARE(popupRect(*dialog).size(), QSizeF(size));
            QVERIFY(std::abs(popupRect(*dialog).x()) <= 1 && std::abs(popupRect(*dialog).y()) <= 1);
            QQuickItem* name = app.shown("fileNameTextField");
            QVERIFY(name != nullptr);
            QTRY_VERIFY2(name->width() >= size.width() / 2, qPrintable(QString::number(name->width())));
            QVERIFY(sceneRect(*name).right() <= size.width());
            QVERIFY(QTest::qWaitFor([&] { return app.shown("fileDialogDelegate0") != nullptr; }));
            QQuickItem* row = app.shown("fileDialogDelegate0");
            // The size and the date under the file's name.
            QList<QQuickItem*> details;
            for (auto* item : row->findChildren<QQuickItem*>()) {
                const QList<QQuickItem*> texts = item->childItems();
                if (texts.size() == 2 && texts[0]->inherits("QQuickText") && texts[1]->inherits("QQuickText"))
                    details = texts;
            }
            QCOMPARE(details.size(), 2);
            const QRectF bytes = sceneRect(*details[0]);
            const QRectF date = sceneRect(*details[1]);
            QVERIFY2(bytes.right() < date.left(), qPrintable(details[1]->property("text").toString()));
            QVERIFY(date.right() <= size.width());
        }
    }

    // Both flows from their rows: the export saved where the save dialog says, then imported back over a changed
    // vault.
    void exportAndImportFromTheRows() {
        testing::TempDir files;
        const std::filesystem::path file = files.path() / "zelvio-backup.zlx";
        App app(kTime, {sampleAccount()});
        QVERIFY(openSettingsOnceLoaded(app));

        QObject* saveDialog = openTheSaveDialog(app);
        QVERIFY(saveDialog != nullptr);
        QCOMPARE(saveDialog->property("title").toString(), QString("Save encrypted Zelvio export"));
        QCOMPARE(saveDialog->property("selectedFile").toUrl().fileName(), QString("zelvio-backup.zlx"));
        saveAs(app, saveDialog, file);
        QTRY_COMPARE_WITH_TIMEOUT(app.bottomMessage(), QString("Encrypted export saved"), 20000);

        testing::finish(app.state->accounts().remove("a1"));
        QCOMPARE(app.state->accounts().count(), 0);
        QObject* openDialog = app.window->findChild<QObject*>("importOpenDialog");
        preselect(openDialog, file);
        QVERIFY(tapRow(app, "importRow"));
        QVERIFY(QTest::qWaitFor([&] { return openDialog->property("visible").toBool(); }));
        QMetaObject::invokeMethod(openDialog, "accept");
        QVERIFY(typePassphrase(app, "correct horse battery staple"));
        QVERIFY(app.tap("passphraseContinueButton"));
        QTRY_COMPARE_WITH_TIMEOUT(app.bottomMessage(), QString("Imported 1 accounts"), 20000);
        QVERIFY(app.vault.vault().load() == std::vector<AuthAccount>{sampleAccount()});
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::SettingsFlowTest)
#include "settings_flow_test.moc"
