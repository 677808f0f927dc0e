// The settings page's C++ side: the encrypted export written by one profile and imported into another, the
// imports that must leave the vault as it was, the export that never replaces a file, and the shared write that
// removes a half-written file.
#include <sys/stat.h>

#include <QSignalSpy>
#include <QtTest>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "screens/settings/settings_screen_state.h"
#include "security/encrypted_export.h"
#include "support/sample_packets.h"
#include "ui_kit/user_folders.h"
#include "ui_test_main.h"
#include "unit/security/file_operations_doubles.h"
#include "unit/state/state_test_support.h"
#include "user_home.h"

namespace zelvio {
namespace {

using testing::VaultFixture;

constexpr const char* kPassphrase = "correct horse battery staple";
constexpr const char* kShortPassphrase = "Invalid argument(s): Recovery passphrase must contain at least 12 characters";

// One app profile: its own vault directory, in-memory keyring and shared state.
struct Profile {
    explicit Profile(const VaultContents& contents = {}) {
        if (!contents.accounts.empty() || !contents.logins.empty()) vault.vault().saveContents(contents);
        AppStateConfig config = vault.config();
        config.enrollmentLog = {};
        state = std::make_unique<AppState>(std::move(config));
        testing::settle(state->accounts());
        page.setAppState(state.get());
    }

    VaultContents stored() const { return vault.vault().loadContents(); }
    VaultContents shown() const {
        const auto* accounts = state->accounts().items();
        const auto* logins = state->logins().items();
        return {.accounts = accounts ? *accounts : std::vector<AuthAccount>{},
                .logins = logins ? *logins : std::vector<LoginItem>{}};
    }

    VaultFixture vault;
    std::unique_ptr<AppState> state;
    SettingsScreenState page;
};

struct Message {
    QString text;
    int milliseconds = 0;
};

// Runs `action` and waits for the message it ends with.
template <class Action>
Message messageAfter(SettingsScreenState& page, Action action) {
    QSignalSpy messages(&page, &SettingsScreenState::messageRequested);
    action();
    if (messages.isEmpty() && !messages.wait(20000)) return {QStringLiteral("<no message>"), 0};
    return {messages.first().at(0).toString(), messages.first().at(1).toInt()};
}

// Seals the profile's vault; true once exportSealed() has come.
bool seal(Profile& profile, const QString& passphrase) {
    QSignalSpy sealed(&profile.page, &SettingsScreenState::exportSealed);
    profile.page.sealExport(passphrase);
    return sealed.wait(20000);
}

Message exportTo(Profile& profile, const QString& passphrase, const std::filesystem::path& file) {
    if (!seal(profile, passphrase)) return {QStringLiteral("<not sealed>"), 0};
    return messageAfter(profile.page, [&] { profile.page.saveExport(QUrl::fromLocalFile(file.c_str())); });
}

Message importFrom(Profile& profile, const std::filesystem::path& file, const QString& passphrase) {
    return messageAfter(profile.page, [&] { profile.page.importFrom(QUrl::fromLocalFile(file.c_str()), passphrase); });
}

AuthAccount account(const char* id, const char* issuer) {
    return AuthAccount{.id = id, .issuer = issuer, .label = "me", .secret = testing::kSampleSecretBase32};
}

LoginItem login(const char* id, const char* title) {
    return LoginItem{.id = id, .title = title, .username = "ann", .password = "pa55-word", .url = "https://x.test"};
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Fails one step of a new file's write, after letting the first half of the bytes through.
class FailingWrite final : public testing::ForwardingFileOperations {
public:
    enum class Step { write, fsync, close };
    explicit FailingWrite(Step step) : step_(step) {}

    ssize_t write(int fd, const void* data, std::size_t size) override {
        if (step_ != Step::write) return inner().write(fd, data, size);
        if (written_ == 0 && size > 1) return written_ = inner().write(fd, data, size / 2);
        return fail(ENOSPC);
    }
    int fsync(int fd) override { return step_ == Step::fsync ? fail(EIO) : inner().fsync(fd); }
    int close(int fd) override {
        const int result = inner().close(fd);
        return step_ == Step::close ? fail(EIO) : result;
    }

private:
    Step step_;
    ssize_t written_ = 0;
};

}  // namespace

class SettingsScreenStateTest : public QObject {
    Q_OBJECT

private slots:
    // Every account and login arrives in a second profile whose own vault is replaced; the message counts them,
    // naming passwords only when there are some. Passphrases reach the key as typed (spaces, non-ASCII).
    void anExportImportsIntoASecondProfile() {
        struct Case {
            const char* name;
            VaultContents contents;
            QString passphrase;
            QString message;
        };
        const std::vector<Case> cases = {
            {"accounts and logins",
             {.accounts = {account("a1", "GitHub"), account("a2", "Dropbox"), account("a3", "Proton")},
              .logins = {login("l1", "Forum"), login("l2", "Bank")}},
             kPassphrase,
             "Imported 3 accounts, 2 passwords"},
            {"accounts only", {.accounts = {account("a1", "GitHub")}}, kPassphrase, "Imported 1 accounts"},
            {"an empty vault empties the other", {}, kPassphrase, "Imported 0 accounts"},
            {"spaces and non-ASCII",
             {.accounts = {account("a9", "Zürich")}},
             "  pässwörd ünïcödé ✓  ",
             "Imported 1 accounts"},
        };
        for (const Case& c : cases) {
            testing::TempDir files;
            const std::filesystem::path file = files.path() / "zelvio-backup.zlx";
            Profile first(c.contents);
            const Message saved = exportTo(first, c.passphrase, file);
            QVERIFY2(saved.text == "Encrypted export saved", c.name);
            QCOMPARE(saved.milliseconds, 4000);
            struct stat status {};
            QCOMPARE(::stat(file.c_str(), &status), 0);
            QCOMPARE(status.st_mode & 0777, 0600u);
            const Bytes sealed = readWholeFile(file);
            QCOMPARE(std::string(sealed.begin(), sealed.begin() + 4), std::string("ZLX2"));
            const QByteArray typed = c.passphrase.toUtf8();
            QVERIFY2(EncryptedExport::openContents(sealed, SecretString(typed.constData(), typed.size())) == c.contents,
                     c.name);

            Profile second({.accounts = {account("old", "Old")}, .logins = {login("old-login", "Old")}});
            QCOMPARE(importFrom(second, file, c.passphrase).text, c.message);
            QVERIFY2(second.stored() == c.contents, c.name);
            QVERIFY2(second.shown() == c.contents, c.name);
        }
    }

    // Whatever the failure, the message names it in full after "Import rejected: " and the second vault's file
    // keeps every byte.
    void aRejectedImportLeavesTheVaultAsItWas() {
        testing::TempDir files;
        const std::filesystem::path good = files.path() / "good.zlx";
        Profile first({.accounts = {account("a1", "GitHub")}, .logins = {login("l1", "Forum")}});
        QCOMPARE(exportTo(first, kPassphrase, good).text, QString("Encrypted export saved"));
        const Bytes sealed = readWholeFile(good);

        Bytes tampered = sealed;
        tampered[40] ^= 0x01;
        writeFile(files.path() / "tampered.zlx", tampered);
        Bytes badTag = sealed;
        badTag.back() ^= 0x80;
        writeFile(files.path() / "bad-tag.zlx", badTag);
        writeFile(files.path() / "short.zlx", Bytes(sealed.begin(), sealed.begin() + 48));

        struct Case {
            const char* file;
            QString passphrase;
            QString message;
        };
        const std::vector<Case> cases = {
            {"good.zlx", "wrong horse battery staple",
             "Import rejected: AuthenticationError: Message authentication failed"},
            {"tampered.zlx", kPassphrase, "Import rejected: AuthenticationError: Message authentication failed"},
            {"bad-tag.zlx", kPassphrase, "Import rejected: AuthenticationError: Message authentication failed"},
            {"good.zlx", " eleven char ", QString("Import rejected: ") + kShortPassphrase},
            // The passphrase rule comes before the file is looked at.
            {"short.zlx", "", QString("Import rejected: ") + kShortPassphrase},
            {"short.zlx", kPassphrase, "Import rejected: FormatException: Invalid Zelvio export"},
        };
        const VaultContents before = {.accounts = {account("keep", "Kept")}, .logins = {login("keep", "Kept")}};
        Profile second(before);
        const Bytes vaultBytes = readWholeFile(second.vault.file());
        const std::map<std::string, std::string> keyring = second.vault.store->readAll();
        for (const Case& c : cases) {
            QCOMPARE(importFrom(second, files.path() / c.file, c.passphrase).text, c.message);
            QVERIFY2(readWholeFile(second.vault.file()) == vaultBytes, c.file);
            QVERIFY2(second.vault.store->readAll() == keyring, c.file);
            QVERIFY2(second.shown() == before, c.file);
            QVERIFY(!second.page.busy());
        }
        const Message missing = importFrom(second, files.path() / "missing.zlx", kPassphrase);
        QVERIFY2(missing.text.startsWith("Import rejected: FileSystemException: Cannot open file"),
                 qPrintable(missing.text));
        QVERIFY(readWholeFile(second.vault.file()) == vaultBytes);

        // Only a regular file of an export's size, never through a link: a FIFO would wait for a writer forever.
        QCOMPARE(::mkfifo((files.path() / "fifo.zlx").c_str(), 0600), 0);
        std::filesystem::create_symlink(good, files.path() / "link.zlx");
        writeFile(files.path() / "huge.zlx", {});
        std::filesystem::resize_file(files.path() / "huge.zlx", kExportMaxFileSize + 1);
        const std::pair<const char*, QString> refusals[] = {
            {"fifo.zlx", "Not a regular file"},
            {"link.zlx", "Refusing a symbolic link"},
            {"huge.zlx", QString("File is larger than %1 bytes").arg(kExportMaxFileSize)},
        };
        for (const auto& [name, reason] : refusals) {
            const std::filesystem::path path = files.path() / name;
            QCOMPARE(importFrom(second, path, kPassphrase).text, "Import rejected: FileSystemException: " + reason +
                                                                     ", path = '" +
                                                                     QString::fromStdString(path.string()) + "'");
            QVERIFY(readWholeFile(second.vault.file()) == vaultBytes);
        }
    }

    void aShortPassphraseIsRefusedBeforeAnythingIsSealed() {
        Profile profile({.accounts = {account("a1", "GitHub")}});
        QSignalSpy sealed(&profile.page, &SettingsScreenState::exportSealed);
        const Message refused = messageAfter(profile.page, [&] { profile.page.sealExport("  elevenchars  "); });
        QCOMPARE(refused.text, QString(kShortPassphrase));
        QCOMPARE(sealed.count(), 0);
        QVERIFY(!profile.page.busy());
    }

    // Nothing existing at the chosen path is ever replaced or followed: a file keeps its bytes, a dangling link
    // does not create its target.
    void anExportNeverReplacesWhatIsThere() {
        testing::TempDir files;
        const std::filesystem::path existing = files.path() / "existing.zlx";
        writeFile(existing, {'m', 'i', 'n', 'e'});
        const std::filesystem::path link = files.path() / "link.zlx";
        const std::filesystem::path target = files.path() / "target.zlx";
        std::filesystem::create_symlink(target, link);

        Profile profile({.accounts = {account("a1", "GitHub")}});
        for (const auto& path : {existing, link}) {
            const Message refused = exportTo(profile, kPassphrase, path);
            QVERIFY2(refused.text.startsWith("FileSystemException: Cannot create file"), qPrintable(refused.text));
            QVERIFY2(refused.text.contains("File exists"), qPrintable(refused.text));
        }
        QVERIFY((readWholeFile(existing) == Bytes{'m', 'i', 'n', 'e'}));
        QVERIFY(!std::filesystem::exists(target));
    }

    // The dialogs' answers: a file: URL, the bare absolute path Qt's own save dialog hands over, and a URL that is
    // no local file, which is reported instead of being dropped.
    void exportsGoWhereTheDialogPoints() {
        testing::TempDir files;
        const QString bare = QString::fromStdString((files.path() / "bare.zlx").string());
        const QString viaUrl = QString::fromStdString((files.path() / "url.zlx").string());
        struct Case {
            QUrl file;
            QString message;
            QString written;
        };
        const std::vector<Case> cases = {
            {QUrl::fromLocalFile(viaUrl), "Encrypted export saved", viaUrl},
            {QUrl(bare), "Encrypted export saved", bare},
            {QUrl("https://files.example/backup.zlx"),
             "FileSystemException: Not a local file, path = 'https://files.example/backup.zlx'",
             {}},
        };
        Profile profile({.accounts = {account("a1", "GitHub")}});
        for (const Case& c : cases) {
            QVERIFY(seal(profile, kPassphrase));
            QCOMPARE(messageAfter(profile.page, [&] { profile.page.saveExport(c.file); }).text, c.message);
            if (!c.written.isEmpty()) QVERIFY(std::filesystem::exists(c.written.toStdString()));
        }
    }

    // The save dialog starts in the documents folder, made owner-only with its missing parents when it is not there,
    // and made again when it has gone by the time of the save; one that is not set to an absolute path or cannot be
    // made leaves the home folder.
    void theExportStartsInTheDocumentsFolder() {
        struct Case {
            const char* name;
            std::string userDirs;
            // Below the home; empty for the home itself.
            std::filesystem::path folder;
            // The first folder the export makes, when it makes any.
            std::filesystem::path made;
        };
        const std::vector<Case> cases = {
            {"no user-dirs.dirs", "", "Documents", "Documents"},
            {"named, two levels missing", "XDG_DOCUMENTS_DIR=\"$HOME/papers/zelvio\"\n", "papers/zelvio", "papers"},
            {"existing", "XDG_DOCUMENTS_DIR=\"$HOME/notes\"\n", "notes", {}},
            {"relative", "XDG_DOCUMENTS_DIR=\"papers\"\n", {}, {}},
            {"below a file", "XDG_DOCUMENTS_DIR=\"$HOME/notes.txt/Documents\"\n", {}, {}},
        };
        Profile profile({.accounts = {account("a1", "GitHub")}});
        for (const Case& c : cases) {
            const testing::UserHome user(c.userDirs);
            writeFile(user.home() / "notes.txt", {'x'});
            std::filesystem::create_directory(user.home() / "notes");
            const std::filesystem::path folder = c.folder.empty() ? user.home() : user.home() / c.folder;
            const std::filesystem::path file = folder / "zelvio-backup.zlx";

            const QUrl suggested = SettingsScreenState::suggestedExportFile();
            QCOMPARE(suggested.toLocalFile().toStdString(), file.string());
            if (!c.made.empty()) {
                for (const std::filesystem::path& made : {user.home() / c.made, folder}) {
                    QVERIFY2(std::filesystem::status(made).permissions() == std::filesystem::perms::owner_all, c.name);
                }
                std::filesystem::remove_all(user.home() / c.made);
            }
            QCOMPARE(exportTo(profile, kPassphrase, file).text, QString("Encrypted export saved"));
            QVERIFY2(EncryptedExport::openContents(readWholeFile(file), kPassphrase).accounts.size() == 1, c.name);
        }
    }

    // Qt's own save dialog appends what was typed to its folder and a '/': an absolute path typed there is the file.
    void aTypedAbsolutePathIsTheFile() {
        const QUrl documents = QUrl::fromLocalFile("/home/ann/Documents");
        struct Case {
            QUrl selected;
            QUrl folder;
            QUrl file;
        };
        const std::vector<Case> cases = {
            {QUrl("/home/ann/Documents//tmp/x.zlx"), documents, QUrl::fromLocalFile("/tmp/x.zlx")},
            {QUrl("/home/ann/Documents//tmp//x.zlx"), documents, QUrl::fromLocalFile("/tmp/x.zlx")},
            // A name, a relative path, and a file some other dialog chose, as they are.
            {QUrl("/home/ann/Documents/x.zlx"), documents, QUrl("/home/ann/Documents/x.zlx")},
            {QUrl("/home/ann/Documents/old/x.zlx"), documents, QUrl("/home/ann/Documents/old/x.zlx")},
            {QUrl::fromLocalFile("/tmp/x.zlx"), documents, QUrl::fromLocalFile("/tmp/x.zlx")},
            {QUrl("/home/ann/Documents//tmp/x.zlx"), QUrl(), QUrl("/home/ann/Documents//tmp/x.zlx")},
        };
        for (const Case& c : cases) QCOMPARE(UserFolders::typedFile(c.selected, c.folder), c.file);
    }

    // A vault that could not be read exports as an empty one rather than failing.
    void anUnreadableVaultExportsEmpty() {
        testing::TempDir files;
        const std::filesystem::path file = files.path() / "empty.zlx";
        Profile profile;
        profile.vault.vault().save({account("a1", "GitHub")});
        profile.vault.store->remove(kVaultMasterKeyEntry);
        profile.state->vault().reload();
        QTRY_COMPARE(profile.state->accounts().status(), ListNotifier::Failed);
        QCOMPARE(exportTo(profile, kPassphrase, file).text, QString("Encrypted export saved"));
        QVERIFY(EncryptedExport::openContents(readWholeFile(file), kPassphrase) == VaultContents{});
    }

    // A cancelled save dialog drops the sealed bytes: a later save has nothing to write.
    void aCancelledSaveWritesNothing() {
        testing::TempDir files;
        const std::filesystem::path file = files.path() / "zelvio-backup.zlx";
        Profile profile({.accounts = {account("a1", "GitHub")}});
        QVERIFY(seal(profile, kPassphrase));
        QSignalSpy messages(&profile.page, &SettingsScreenState::messageRequested);
        profile.page.discardExport();
        profile.page.saveExport(QUrl::fromLocalFile(file.c_str()));
        QVERIFY(!messages.wait(300));
        QVERIFY(!std::filesystem::exists(file));
    }

    // The write shared with the command line: a failure at any step reports the file and leaves no partial file.
    void aFailedWriteLeavesNoFile() {
        testing::TempDir files;
        const std::filesystem::path file = files.path() / "out.zlx";
        const Bytes bytes(4096, 0x5a);
        for (const auto step : {FailingWrite::Step::write, FailingWrite::Step::fsync, FailingWrite::Step::close}) {
            FailingWrite operations(step);
            try {
                writeNewFile(file, bytes, operations);
                QFAIL("the write succeeded");
            } catch (const FileSystemError& error) {
                QVERIFY2(error.description().starts_with("FileSystemException: Cannot write file, path = '" +
                                                         file.string() + "'"),
                         error.description().c_str());
            }
            QVERIFY(!std::filesystem::exists(file));
        }
        writeNewFile(file, bytes);
        QVERIFY(readWholeFile(file) == bytes);
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::SettingsScreenStateTest)
#include "settings_screen_state_test.moc"
