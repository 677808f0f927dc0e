// The backup page's C++ side against a fake of the backup service on loopback TLS: which actions each state
// allows, a kit made on one phone that backs up and restores on another, kits that are not kits, a rotation the
// server refused that the next load finishes, and deletion with and without a server copy.
#include <sys/stat.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/memory_secure_store.h"
#include "screens/backup/cloud_backup_screen_state.h"
#include "security/secure_backup_credential_store.h"
#include "support/fake_backup_server.h"
#include "support/sample_packets.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"
#include "ui_test_main.h"
#include "unit/state/state_test_support.h"

namespace zelvio {
namespace {

using testing::FakeBackupServer;

constexpr const char* kPassphrase = "correct horse battery staple";
const QString kConflict = "The cloud backup changed. Refresh it before trying again.";

AuthAccount account(const char* id, const char* issuer) {
    return AuthAccount{.id = id, .issuer = issuer, .label = "me", .secret = testing::kSampleSecretBase32};
}

// The fake service, trusted through its own CA.
struct BackupService {
    BackupService() { ca.identity().writeCertificate(caFile()); }
    std::filesystem::path caFile() const { return directory.path() / "ca.pem"; }
    ServiceConfig config() const { return testing::fakeBackupConfig(server.port(), caFile()); }

    testing::TempDir directory;
    testing::TestCertificateAuthority ca{"Zelvio Test CA"};
    testing::TlsIdentity identity = ca.issueServer({"auth.vesk.test"});
    FakeBackupServer server{identity};
};

// A keyring that cannot be read at all.
class UnreadableStore final : public SecureStore {
public:
    std::optional<std::string> read(const std::string& /*key*/) override { throw unavailable(); }
    std::map<std::string, std::string> readAll() override { throw unavailable(); }
    void write(const std::string& /*key*/, const std::string& /*value*/) override { throw unavailable(); }
    void remove(const std::string& /*key*/) override { throw unavailable(); }

private:
    static PlatformError unavailable() { return PlatformError("Secret Service unavailable"); }
};

// One phone: its vault, keyring and shared state, and the backup page on them (opened with open()). The backup
// keeps its entries in `backupStore` when one is given.
struct Phone {
    explicit Phone(const BackupService& service, const std::vector<AuthAccount>& accounts = {},
                   std::shared_ptr<SecureStore> backupStore = {}) {
        if (!accounts.empty()) vault.vault().save(accounts);
        AppStateConfig config = vault.config();
        config.enrollmentLog = {};
        config.services = service.config();
        if (backupStore) {
            config.cloudBackup = [backupStore, services = config.services] {
                return openCloudBackup(backupStore, services);
            };
        }
        state = std::make_unique<AppState>(std::move(config));
        testing::settle(state->accounts());
    }

    // Opens the page and waits for its load; the messages it showed meanwhile.
    QStringList open() {
        page = std::make_unique<CloudBackupScreenState>();
        messages = std::make_unique<QSignalSpy>(page.get(), &CloudBackupScreenState::messageRequested);
        page->setAppState(state.get());
        page->componentComplete();
        idle();
        return takeMessages();
    }
    bool idle() const {
        return QTest::qWaitFor([&] { return !page->busy(); }, 20000);
    }
    // Runs `action` and waits for the page to be idle again; the messages shown.
    template <class Action>
    QStringList after(Action action) {
        action();
        idle();
        return takeMessages();
    }
    QStringList takeMessages() {
        QStringList texts;
        for (const QList<QVariant>& message : *messages) texts << message.at(0).toString();
        messages->clear();
        return texts;
    }
    std::optional<BackupCredentials> storedKit() const {
        return SecureBackupCredentialStore(vault.store->entries).read();
    }

    testing::VaultFixture vault;
    std::unique_ptr<AppState> state;
    std::unique_ptr<CloudBackupScreenState> page;
    std::unique_ptr<QSignalSpy> messages;
};

std::string plain(const SecretString& text) {
    return {text.begin(), text.end()};
}

// Makes the page's kit and uploads a first copy from it.
void backedUp(Phone& phone) {
    QSignalSpy kitReady(phone.page.get(), &CloudBackupScreenState::kitReady);
    phone.after([&] { phone.page->createKit(); });
    QCOMPARE(kitReady.count(), 1);
    QCOMPARE(phone.after([&] { phone.page->backUp(kPassphrase); }), QStringList{"Encrypted backup saved"});
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

class CloudBackupScreenStateTest : public QObject {
    Q_OBJECT

private slots:
    // Every row is off while busy, from the start until the first load ends. After a failed load the stored kit
    // can only be saved again: nothing creates, opens or deletes over a kit the page could not check.
    void theRowsFollowTheKitTheCopyAndTheLoad() {
        enum class Setup { nothing, kit, kitAndCopy, serverFails, storeFails };
        struct Row {
            bool kit, open, backUp, restore, rotate, remove;
            bool operator==(const Row&) const = default;
        };
        const struct {
            const char* name;
            Setup setup;
            bool hasKit, hasBackup;
            Row rows;
        } cases[] = {
            {"no kit", Setup::nothing, false, false, {true, true, false, true, false, false}},
            {"a kit", Setup::kit, true, false, {true, true, true, true, false, true}},
            {"a kit and a copy", Setup::kitAndCopy, true, true, {true, true, true, true, true, true}},
            {"server failed", Setup::serverFails, true, false, {true, false, false, false, false, false}},
            {"store failed", Setup::storeFails, false, false, {false, false, false, false, false, false}},
        };
        for (const auto& entry : cases) {
            BackupService service;
            Phone phone(service, {}, entry.setup == Setup::storeFails ? std::make_shared<UnreadableStore>() : nullptr);
            if (entry.setup == Setup::kit || entry.setup == Setup::kitAndCopy || entry.setup == Setup::serverFails) {
                CloudBackup backup(phone.vault.store->entries, service.config());
                const BackupCredentials kit = backup.createKit();
                if (entry.setup == Setup::kitAndCopy) backup.upload(kit, std::nullopt, {}, kPassphrase);
                if (entry.setup == Setup::serverFails) service.server.answerNext(500, R"({"error":"Down"})");
            }
            phone.page = std::make_unique<CloudBackupScreenState>();
            phone.page->setAppState(phone.state.get());
            phone.page->componentComplete();
            const auto rows = [&] {
                const CloudBackupScreenState& page = *phone.page;
                return Row{page.canUseKitRow(), page.canOpenKit(), page.canBackUp(),
                           page.canRestore(),   page.canRotate(),  page.canDelete()};
            };
            QVERIFY2(phone.page->busy() && rows() == Row{}, entry.name);
            QVERIFY2(phone.idle(), entry.name);
            QVERIFY2(phone.page->hasKit() == entry.hasKit && phone.page->hasBackup() == entry.hasBackup, entry.name);
            QVERIFY2(phone.page->loadFailed() == (entry.setup >= Setup::serverFails), entry.name);
            QVERIFY2(rows() == entry.rows, entry.name);
        }
    }

    // A failed load keeps the stored kit and offers it again once the server answers; creating is refused
    // meanwhile even when called.
    void aFailedLoadKeepsTheStoredKit() {
        BackupService service;
        Phone phone(service);
        const BackupCredentials kit = CloudBackup(phone.vault.store->entries, service.config()).createKit();
        service.server.answerNext(503, R"({"error":"Maintenance"})");
        QCOMPARE(phone.open(), QStringList{"Bad state: Maintenance"});
        phone.page->createKit();
        QVERIFY(phone.idle());
        QCOMPARE(phone.storedKit(), kit);
        QCOMPARE(phone.after([&] { phone.page->reload(); }), QStringList{});
        QVERIFY(!phone.page->loadFailed() && phone.page->hasKit());
    }

    // The kit saved on one phone finds the copy on another, which restores it over its own vault after the
    // confirmation with the copy's counts. The second upload replaces the revision the first one returned.
    void aKitSavedHereRestoresOnAnotherPhone() {
        BackupService service;
        testing::TempDir files;
        const std::filesystem::path kitFile = files.path() / "zelvio-recovery-kit.json";
        Phone first(service, {account("a1", "GitHub"), account("a2", "Proton")});
        first.open();
        backedUp(first);
        QCOMPARE(first.after([&] { first.page->backUp(kPassphrase); }), QStringList{"Encrypted backup saved"});
        QCOMPARE(first.after([&] { first.page->saveKit(QUrl::fromLocalFile(kitFile.c_str())); }),
                 QStringList{"Recovery kit exported"});
        struct stat kitStat {};
        QCOMPARE(::stat(kitFile.c_str(), &kitStat), 0);
        QCOMPARE(kitStat.st_mode & 0777, 0600U);
        // Never over a file that is there.
        const QStringList again = first.after([&] { first.page->saveKit(QUrl::fromLocalFile(kitFile.c_str())); });
        QVERIFY2(again.size() == 1 && again[0].startsWith("FileSystemException: "), qPrintable(again.join('|')));

        std::vector<std::string> ifMatch;
        for (const FakeBackupServer::SeenRequest& request : service.server.seen()) {
            for (const auto& [name, value] : request.headers) {
                if (name == "If-Match") ifMatch.push_back(value);
            }
        }
        QCOMPARE(ifMatch, (std::vector<std::string>{"*", "\"1\""}));

        Phone second(service, {account("b1", "Local")});
        second.open();
        QSignalSpy passphrase(second.page.get(), &CloudBackupScreenState::restorePassphraseNeeded);
        QSignalSpy confirmation(second.page.get(), &CloudBackupScreenState::replaceConfirmationNeeded);
        QCOMPARE(second.after([&] { second.page->openKitFile(QUrl::fromLocalFile(kitFile.c_str()), true); }),
                 QStringList{"Recovery kit opened"});
        QCOMPARE(passphrase.count(), 1);
        QCOMPARE(second.after([&] { second.page->decryptRestore("wrong passphrase!"); }).size(), 1);
        QCOMPARE(confirmation.count(), 0);
        second.after([&] { second.page->decryptRestore(kPassphrase); });
        QCOMPARE(confirmation.count(), 1);
        QCOMPARE(confirmation.first().at(0).toString(),
                 QString("This will permanently replace every local account and password with 2 account(s) and 0 "
                         "password(s) from the backup."));
        QCOMPARE(second.after([&] { second.page->confirmRestore(); }), QStringList{"Restored 2 accounts"});
        QVERIFY(second.vault.vault().load() ==
                (std::vector<AuthAccount>{account("a1", "GitHub"), account("a2", "Proton")}));
        QVERIFY(second.page->hasBackup());
        QCOMPARE(second.storedKit(), first.storedKit());
    }

    // Text that is no kit changes nothing: blank text says so from the clipboard only, the rest is refused
    // with its reason.
    void textsThatAreNoKit() {
        BackupService service;
        testing::TempDir files;
        const struct {
            const char* name;
            std::string text;
            bool fromClipboard;
            QString message;  // the start of it; empty for none
        } cases[] = {
            {"blank clipboard", " \n\t ", true, "Clipboard does not contain a recovery kit"},
            {"an object without the format", R"({"vaultId":"v","token":"t"})", true,
             "FormatException: Invalid Zelvio recovery kit"},
            {"huge clipboard", std::string(70000, 'x'), true, "FormatException: Invalid Zelvio recovery kit"},
            {"an empty file", "", false, ""},
            {"a file that is not UTF-8", "{\"format\":\"\xff\"}", false, "FormatException: Recovery kit is not UTF-8"},
            {"a huge file", std::string(70000, ' '), false, "FileSystemException: File is larger than"},
        };
        Phone phone(service);
        phone.open();
        for (const auto& entry : cases) {
            QStringList shown;
            if (entry.fromClipboard) {
                QGuiApplication::clipboard()->setText(QString::fromStdString(entry.text));
                shown = phone.after([&] { phone.page->openKitFromClipboard(); });
            } else {
                const std::filesystem::path file = files.path() / "kit.json";
                std::filesystem::remove(file);
                writeFile(file, entry.text);
                shown = phone.after([&] { phone.page->openKitFile(QUrl::fromLocalFile(file.c_str())); });
            }
            QVERIFY2(
                entry.message.isEmpty() ? shown.isEmpty() : shown.size() == 1 && shown[0].startsWith(entry.message),
                qPrintable(QString(entry.name) + ": " + shown.join('|')));
            QVERIFY2(!phone.page->hasKit() && !phone.storedKit(), entry.name);
        }
    }

    // A rotation the server refused (the copy moved on meanwhile) leaves the page's kit; the next load finishes
    // it, says so and offers the new kit, which alone opens the copy from then on.
    void aRefusedRotationIsFinishedByTheNextLoad() {
        BackupService service;
        Phone phone(service, {account("a1", "GitHub")});
        phone.open();
        backedUp(phone);
        const BackupCredentials oldKit = *phone.storedKit();
        InMemorySecureStore otherKeyring;
        CloudBackup elsewhere(otherKeyring, service.config());
        elsewhere.upload(oldKit, elsewhere.download(oldKit), {}, kPassphrase);

        QSignalSpy kitReady(phone.page.get(), &CloudBackupScreenState::kitReady);
        QCOMPARE(phone.after([&] { phone.page->rotate(); }), QStringList{kConflict});
        QCOMPARE(kitReady.count(), 0);
        QCOMPARE(phone.storedKit(), oldKit);

        QCOMPARE(phone.open(), QStringList{"Recovery kit replaced. Save the new kit: older copies no longer work."});
        const BackupCredentials newKit = *phone.storedKit();
        QVERIFY(plain(newKit.token) != plain(oldKit.token));
        QVERIFY(phone.page->hasBackup());
        QVERIFY(!elsewhere.download(oldKit));
        QVERIFY(elsewhere.download(newKit));

        // A rotation that goes through offers its kit at once.
        QSignalSpy rotated(phone.page.get(), &CloudBackupScreenState::kitReady);
        QCOMPARE(phone.after([&] { phone.page->rotate(); }), QStringList{});
        QCOMPARE(rotated.count(), 1);
        QVERIFY(!elsewhere.download(newKit));
        QVERIFY(elsewhere.download(*phone.storedKit()));
    }

    // Without a copy only the local kit goes, with no request; with one the server copy goes first.
    void deletingRemovesTheCopyWhenThereIsOne() {
        for (const bool withCopy : {false, true}) {
            BackupService service;
            Phone phone(service);
            phone.open();
            if (withCopy) {
                backedUp(phone);
            } else {
                phone.after([&] { phone.page->createKit(); });
            }
            const std::string vaultId = phone.storedKit()->vaultId;
            const std::size_t requests = service.server.seen().size();
            QCOMPARE(phone.after([&] { phone.page->remove(); }),
                     QStringList{"Cloud backup and local recovery credentials removed"});
            const std::vector<FakeBackupServer::SeenRequest> seen = service.server.seen();
            QCOMPARE(seen.size(), requests + (withCopy ? 1 : 0));
            if (withCopy) QCOMPARE(seen.back().method, std::string("DELETE"));
            QVERIFY(!service.server.copy(vaultId));
            QVERIFY(!phone.storedKit() && !phone.page->hasKit() && !phone.page->hasBackup());
        }
    }

    // A kit the store cannot take is reported, and the page offers to create one again.
    void aKitTheStoreRefusesIsReported() {
        BackupService service;
        Phone phone(service);
        phone.open();
        phone.vault.store->failWrites = true;
        QSignalSpy kitReady(phone.page.get(), &CloudBackupScreenState::kitReady);
        QCOMPARE(phone.after([&] { phone.page->createKit(); }),
                 QStringList{"PlatformException: Secret Service unavailable"});
        QCOMPARE(kitReady.count(), 0);
        QVERIFY(!phone.page->hasKit() && phone.page->canUseKitRow());
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::CloudBackupScreenStateTest)
#include "cloud_backup_screen_state_test.moc"
