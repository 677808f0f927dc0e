// The backup page in the app's window against a fake of the backup service: opened from the settings row and
// walked from the keyboard, from creating a kit to copying it and leaving.
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include "app_window.h"
#include "security/secure_backup_credential_store.h"
#include "support/fake_backup_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

using App = testing::AppWindow;

constexpr std::int64_t kNow = 1'760'000'000;

QString headline(const App& app) {
    const QQuickItem* item = app.shown("backupHeadline");
    return item == nullptr ? QString() : item->property("text").toString();
}

bool loaded(const App& app) {
    auto* state = app.window->findChild<QObject*>("cloudBackupState");
    return QTest::qWaitFor([&] { return state != nullptr && !state->property("busy").toBool(); }, 20000);
}

}  // namespace

class CloudBackupFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    // Tab and Return open the page from the settings row and create a kit; the kit dialog offers it and copies it,
    // Escape leaves the page, and the page opened again finds the kit it stored.
    void aKitMadeAndCopiedFromTheKeyboard() {
        testing::TempDir files;
        testing::TestCertificateAuthority ca("Zelvio Test CA");
        ca.identity().writeCertificate(files.path() / "ca.pem");
        const testing::TlsIdentity identity = ca.issueServer({"auth.vesk.test"});
        testing::FakeBackupServer server(identity);
        App app(kNow, {}, [&](AppStateConfig& config) {
            config.services = testing::fakeBackupConfig(server.port(), files.path() / "ca.pem");
        });
        QVERIFY(QTest::qWaitFor([&] { return app.state->accounts().status() == ListNotifier::Loaded; }));
        QVERIFY(app.tap("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2; }));

        QVERIFY(app.tabTo("cloudBackupRow"));
        QTest::keyClick(app.window, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 3; }));
        QVERIFY(loaded(app));
        QCOMPARE(headline(app), QString("Protect this vault"));

        QVERIFY(app.tabTo("kitRow"));
        QTest::keyClick(app.window, Qt::Key_Return);
        QObject* dialog = app.window->findChild<QObject*>("recoveryKitDialog");
        QVERIFY(dialog != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
        QCOMPARE(headline(app), QString("Kit ready — back up next"));
        QVERIFY(app.tabTo("copyKitButton"));
        QTest::keyClick(app.window, Qt::Key_Return);
        QTRY_COMPARE(app.bottomMessage(), QString("Recovery kit copied"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        const std::optional<BackupCredentials> stored = SecureBackupCredentialStore(*app.vault.store).read();
        QVERIFY(stored);
        QVERIFY(BackupCredentials::fromRecoveryKit(QGuiApplication::clipboard()->text().toStdString()) == *stored);

        QTest::keyClick(app.window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2; }));
        QVERIFY(app.tabTo("cloudBackupRow"));
        QTest::keyClick(app.window, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 3; }));
        QVERIFY(loaded(app));
        QCOMPARE(headline(app), QString("Kit ready — back up next"));
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::CloudBackupFlowTest)
#include "cloud_backup_flow_test.moc"
