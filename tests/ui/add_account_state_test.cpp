// The add and edit account page's C++ side: the manual form's rules, editing in place, and accounts read from
// pictures and from the scanner.
#include <sys/stat.h>

#include <QSignalSpy>
#include <QtTest>

#include <fstream>

#include "enrollment/visual_code_enrollment.h"
#include "screens/account/add_account_state.h"
#include "support/sample_packets.h"
#include "ui_test_main.h"
#include "unit/state/state_test_support.h"
#include "visual_code/image_io.h"

namespace zelvio {
namespace {

using testing::VaultFixture;

// 2025-12-06T05:46:40.000123Z.
constexpr std::int64_t kMicros = 1'765'000'000'000'123;

// One vault, one clock and the app state built over both. The clock lambda keeps `this`, so a
// Scene must stay where it was made. `state` is declared last and so goes first, while the vault
// and `micros` it uses are still alive. Pages hold a plain pointer to `state`, so a test declares
// its Scene before its pages.
struct Scene {
    explicit Scene(std::vector<AuthAccount> accounts = {}) {
        // An empty list is not saved, so no vault file exists at the start. The tests that check
        // the file's absence after a refused save depend on this.
        if (!accounts.empty()) vault.vault().save(accounts);
        AppStateConfig config = vault.config();
        // `micros` is read at each call, not copied, so a test can move the time after the state
        // has been built.
        config.clock = [this] { return std::chrono::system_clock::time_point(std::chrono::microseconds(micros)); };
        config.enrollmentLog = {};
        state = std::make_unique<AppState>(std::move(config));
        // Lets the account list finish loading first, so that a change a test makes afterwards
        // cannot be mixed up with the initial load.
        testing::settle(state->accounts());
    }

    // An empty id gives the form for a new account, the id of a stored account gives the form for
    // editing it.
    std::unique_ptr<AddAccountState> page(const QString& accountId = {}) {
        auto page = std::make_unique<AddAccountState>();
        page->setAppState(state.get());
        page->setAccountId(accountId);
        // No QML engine creates the page here, so the call the engine makes once the properties
        // are set is made by hand. It has to come after both setters.
        page->componentComplete();
        return page;
    }

    // Loads from the vault itself and not from the state's list, so the tests compare what was
    // really written.
    std::vector<AuthAccount> stored() const { return vault.vault().load(); }

    std::vector<std::string> ids() const {
        std::vector<std::string> ids;
        for (const AuthAccount& account : stored()) ids.push_back(account.id);
        return ids;
    }

    VaultFixture vault;
    std::int64_t micros = kMicros;
    std::unique_ptr<AppState> state;
};

// Label and secret are the same in every account, so tests tell accounts apart by id, issuer or
// period.
AuthAccount account(std::string id, std::string issuer, std::int64_t period = 30) {
    return AuthAccount{.id = std::move(id),
                       .issuer = std::move(issuer),
                       .label = "me",
                       .secret = testing::kSampleSecretBase32,
                       .period = period};
}

// The stream is a temporary: it is flushed and closed at the end of its statement, so the file is
// complete when the path is returned. An empty `picture` still creates the file, with no bytes in
// it.
QString writePicture(const testing::TempDir& directory, const char* name, const Bytes& picture) {
    const std::filesystem::path path = directory.path() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    return QString::fromStdString(path.string());
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in `_data` is no test of its
// own: it supplies the rows for the slot of the same name, which runs once per row.
class AddAccountStateTest : public QObject {
    Q_OBJECT

private slots:
    void savesANewAccountWithTheSecretNormalised() {
        Scene scene;
        auto page = scene.page();
        QCOMPARE(page->title(), QString("Add account"));
        QSignalSpy finished(page.get(), &AddAccountState::finished);
        page->setAlgorithm("SHA256");
        page->setDigits(8);

        // The blanks around issuer and label are trimmed. The secret loses its spaces, hyphen and
        // padding and becomes upper case, which gives JBSWY3DPEHPK3PXP.
        page->saveManual("  Acme ", " ann ", "jbsw y3dp-ehpk 3pxp==");
        // wait() counts only signals that arrive after it is called, so this also requires the
        // save to report from the event loop and not from inside saveManual.
        QVERIFY(finished.wait());

        const std::vector<AuthAccount> stored = scene.stored();
        QCOMPARE(stored.size(), std::size_t{1});
        QCOMPARE(stored[0].id, std::string("645421607507b"));  // kMicros in hexadecimal
        QCOMPARE(stored[0].issuer, std::string("Acme"));
        QCOMPARE(stored[0].label, std::string("ann"));
        QCOMPARE(stored[0].secret, std::string("JBFHX9CSUMMI2IFV"));
        QCOMPARE(stored[0].algorithm, TotpAlgorithm::sha256);
        QCOMPARE(stored[0].digits, std::int64_t{8});
        // The test sets no period, so this is the default for a new account.
        QCOMPARE(stored[0].period, std::int64_t{30});

        // Identical fields a microsecond later make a second account.
        scene.micros += 1;
        auto again = scene.page();
        QSignalSpy finishedAgain(again.get(), &AddAccountState::finished);
        again->saveManual("Acme", "ann", "JBFHX9CSUMMI2IFV");
        QVERIFY(finishedAgain.wait());
        // The ids differ in the last hexadecimal digit, b and c, for the one microsecond added.
        // The new account comes after the older one.
        QCOMPARE(scene.ids(), (std::vector<std::string>{"645421607507b", "645421607507c"}));
    }

    // The clock stands still here, so both saves start from 645421607507b. The first finds it
    // taken and gets ...7c, the second finds both taken and gets ...7d. The account stored by the
    // other writer must not be replaced.
    void aNewAccountsIdMovesOnPastTheIdsStoredMeanwhile() {
        Scene scene;
        // Another writer stored an account under the clock's microsecond after this state loaded the vault.
        scene.vault.vault().save({account("645421607507b", "Other")});
        for (const char* label : {"ann", "bob"}) {
            auto page = scene.page();
            QSignalSpy finished(page.get(), &AddAccountState::finished);
            page->saveManual("Acme", label, "JBFHX9CSUMMI2IFV");
            QVERIFY(finished.wait());
        }
        QCOMPARE(scene.ids(), (std::vector<std::string>{"645421607507b", "645421607507c", "645421607507d"}));
        QCOMPARE(scene.stored()[0].issuer, std::string("Other"));
        QCOMPARE(scene.stored()[2].label, std::string("bob"));
    }

    void emptyFieldsShowTheirProblemsAndSaveNothing_data() {
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QStringList>("problems");
        // The problems are listed in the order issuer, label, secret, and an empty string means
        // that the field has no message.
        QTest::newRow("label") << "Acme"
                               << ""
                               << "JBSWY3DP" << QStringList{"", "Label is required", ""};
        QTest::newRow("white space only") << " \t"
                                          << "ann"
                                          << "\n"
                                          << QStringList{"Issuer is required", "", "Secret is required"};
        QTest::newRow("all") << ""
                             << ""
                             << "" << QStringList{"Issuer is required", "Label is required", "Secret is required"};
    }

    void emptyFieldsShowTheirProblemsAndSaveNothing() {
        QFETCH(QString, issuer);
        QFETCH(QString, label);
        QFETCH(QString, secret);
        QFETCH(QStringList, problems);
        Scene scene;
        auto page = scene.page();
        QSignalSpy finished(page.get(), &AddAccountState::finished);
        page->saveManual(issuer, label, secret);
        // Read straight after the call: the messages have to be set before saveManual returns.
        QCOMPARE((QStringList{page->issuerProblem(), page->labelProblem(), page->secretProblem()}), problems);
        // Runs the event loop for a moment, so that a save started by mistake would have time to
        // show up in the two checks below.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!std::filesystem::exists(scene.vault.file()));

        // A corrected form clears the messages.
        page->saveManual("Acme", "ann", "JBSWY3DP");
        QCOMPARE((QStringList{page->issuerProblem(), page->labelProblem(), page->secretProblem()}),
                 (QStringList{"", "", ""}));
        QVERIFY(finished.wait());
    }

    void aSecretThatIsNotBase32IsReportedAndNotSaved() {
        Scene scene({account("a", "Kept")});
        auto page = scene.page();
        QSignalSpy messages(page.get(), &AddAccountState::messageRequested);
        QSignalSpy finished(page.get(), &AddAccountState::finished);
        // The field is not empty, so the check for required fields lets it pass. With the blank
        // dropped and the letters in upper case, only the exclamation mark is outside the Base32
        // alphabet.
        page->saveManual("Acme", "ann", "not base32!");
        // This refusal comes before saveManual returns, so the count is checked without waiting.
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), QString("FormatException: Secret must be RFC4648 Base32"));
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(scene.ids(), std::vector<std::string>{"a"});
    }

    void editingKeepsIdPeriodAndPlace() {
        // The edited account is in the middle, so removing and appending it would give a, c, b.
        // Its period of 60 differs from the default of 30, so a period reset by the edit would
        // show.
        Scene scene({account("a", "First"), account("b", "Middle", 60), account("c", "Last")});
        auto page = scene.page("b");
        QVERIFY(page->editing());
        QCOMPARE(page->title(), QString("Edit account"));
        QCOMPARE(page->initialIssuer(), QString("Middle"));
        QCOMPARE(page->initialSecret(), QString(testing::kSampleSecretBase32));
        QSignalSpy finished(page.get(), &AddAccountState::finished);

        // saveManual takes no period, so the page has to carry over the one stored with the
        // account.
        page->saveManual("Renamed", "me", page->initialSecret());
        QVERIFY(finished.wait());
        const std::vector<AuthAccount> stored = scene.stored();
        QCOMPARE(scene.ids(), (std::vector<std::string>{"a", "b", "c"}));
        QCOMPARE(stored[1].issuer, std::string("Renamed"));
        QCOMPARE(stored[1].period, std::int64_t{60});
    }

    void aFailedVaultWriteIsReportedAndChangesNothing() {
        Scene scene({account("a", "Kept")});
        auto page = scene.page();
        QSignalSpy messages(page.get(), &AddAccountState::messageRequested);
        QSignalSpy finished(page.get(), &AddAccountState::finished);
        // Set only now, after the Scene has loaded its account, so that it is the save that fails
        // and not the initial load.
        scene.vault.store->failReads = true;
        page->saveManual("Acme", "ann", "JBSWY3DP");
        // Unlike a malformed secret, this failure is found during the save itself, so its message
        // arrives later through the event loop.
        QVERIFY(messages.wait());
        QCOMPARE(messages[0][0].toString(), QString("PlatformException: Secret Service unavailable"));
        QCOMPARE(finished.count(), 0);
        // Reads have to work again before the vault can be loaded for the comparison below.
        scene.vault.store->failReads = false;
        QCOMPARE(scene.ids(), std::vector<std::string>{"a"});
        // The list in memory must not keep an account that never reached the vault.
        QCOMPARE(scene.state->accounts().items()->size(), std::size_t{1});
    }

    void aPickedPictureEnrollsItsAccountOrSaysWhyNot_data() {
        QTest::addColumn<Bytes>("picture");
        QTest::addColumn<QString>("message");
        // An empty message marks the row in which the account is enrolled.
        QTest::newRow("enrollment circle") << testing::circlePng(testing::enrollmentPacket()) << QString();
        QTest::newRow("sign-in circle") << testing::circlePng(testing::signInPacket())
                                        << "FormatException: No Chirpel-compatible circular code found";
        // This packet is well formed, but its expiry, 5 after the issue time, has passed at
        // kSampleNow, the time the test sets.
        QTest::newRow("expired enrollment")
            << testing::circlePng(testing::enrollmentPacket({.expiresAt = testing::kSampleIssued + 5}))
            << "FormatException: Zelvio payload has expired";
        // A valid white picture, 200 by 200 pixels of three bytes each, so the picture itself
        // decodes and the failure comes from the search for a circle.
        QTest::newRow("no circle") << encodePng(RgbImage{200, 200, std::vector<std::uint8_t>(200 * 200 * 3, 255)})
                                   << "FormatException: No circular code found in frame";
    }

    void aPickedPictureEnrollsItsAccountOrSaysWhyNot() {
        QFETCH(Bytes, picture);
        QFETCH(QString, message);
        Scene scene;
        // The sample packets carry their own times, so the clock has to show kSampleNow for the
        // unexpired ones to be accepted.
        scene.micros =
            std::chrono::duration_cast<std::chrono::microseconds>(testing::kSampleNow.time_since_epoch()).count();
        auto page = scene.page();
        QSignalSpy messages(page.get(), &AddAccountState::messageRequested);
        QSignalSpy finished(page.get(), &AddAccountState::finished);
        QSignalSpy busy(page.get(), &AddAccountState::busyChanged);
        testing::TempDir pictures;
        const QString path = writePicture(pictures, "code.png", picture);

        page->decodePicture(QUrl::fromLocalFile(path));
        // Busy has to be set before decodePicture returns. Otherwise the wait below could end
        // before any work had begun.
        QVERIFY(page->busy());
        // The counts are read right after this wait, so the page has to send its result no later
        // than it stops being busy.
        QVERIFY(QTest::qWaitFor([&] { return !page->busy(); }, 10000));
        QVERIFY(std::filesystem::exists(path.toStdString()));  // the user's file stays
        if (message.isEmpty()) {
            QCOMPARE(finished.count(), 1);
            QCOMPARE(messages.count(), 0);
            const std::vector<AuthAccount> stored = scene.stored();
            QCOMPARE(stored.size(), std::size_t{1});
            QCOMPARE(stored[0].issuer, std::string("Acme"));
            QCOMPARE(stored[0].secret, std::string(testing::kSampleSecretBase32));
        } else {
            QCOMPARE(finished.count(), 0);
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages[0][0].toString(), message);
            QVERIFY(!std::filesystem::exists(scene.vault.file()));
        }
    }

    // Only a regular file of a picture's size is read: a FIFO would keep the page busy forever, a huge file would be
    // read whole first.
    void aPickedFileThatIsNoPictureFileIsRefused() {
        testing::TempDir pictures;
        const std::filesystem::path fifo = pictures.path() / "fifo.png";
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        const std::filesystem::path huge = pictures.path() / "huge.png";
        writePicture(pictures, "huge.png", {});
        // Grows the empty file to one byte above the limit without the test having to build that
        // much data.
        std::filesystem::resize_file(huge, kMaxPictureFileSize + 1);
        const std::pair<std::filesystem::path, QString> cases[] = {
            {fifo, "Not a regular file"},
            {huge, QString("File is larger than %1 bytes").arg(kMaxPictureFileSize)},
        };
        for (const auto& [path, reason] : cases) {
            // A fresh page and spy for each case, so the count of one message belongs to this file
            // alone.
            Scene scene;
            auto page = scene.page();
            QSignalSpy messages(page.get(), &AddAccountState::messageRequested);
            page->decodePicture(QUrl::fromLocalFile(QString::fromStdString(path.string())));
            QVERIFY(QTest::qWaitFor([&] { return !page->busy(); }, 10000));
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages[0][0].toString(),
                     "FileSystemException: " + reason + ", path = '" + QString::fromStdString(path.string()) + "'");
        }
    }

    void onlyAnAccountFromTheScannerIsEnrolled() {
        Scene scene;
        auto page = scene.page();
        QSignalSpy finished(page.get(), &AddAccountState::finished);
        // A default ScanResult carries no account and the next one carries a failure. Both have to
        // be ignored without a save.
        page->enrollScanned(ScanResult());
        page->enrollScanned(ScanResult(VisualEnrollResult{.fail = VisualEnrollFail::noCode}));
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);

        page->enrollScanned(ScanResult(VisualEnrollResult{.account = account("scanned", "Acme")}));
        QVERIFY(finished.wait());
        // The account keeps the id it came with, whereas the manual form takes one from the clock.
        QCOMPARE(scene.ids(), std::vector<std::string>{"scanned"});
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_GUILESS_MAIN(zelvio::AddAccountStateTest)
#include "add_account_state_test.moc"
