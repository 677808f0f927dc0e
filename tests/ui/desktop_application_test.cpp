// One app per session: a second start hands its link (or its wish to be shown) to the app that owns the bus name
// and ends without opening a window or a vault; the app that owns it takes links from there.
#include <QtTest>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <csignal>

#include "app/desktop_application_service.h"
#include "base/base64.h"
#include "core/zelvio_payload.h"
#include "support/sample_packets.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

const QString kName = QString::fromLatin1(DesktopApplicationService::kServiceName);
const QString kPath = QString::fromLatin1(DesktopApplicationService::kObjectPath);

QString importLink() {
    return QString::fromStdString("zelvio://totp/add?payload=" + toBase64Url(testing::enrollmentPacket()));
}

bool nameOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kName).value();
}

// Runs zelvio-app with `arguments` until it ends, the event loop turning meanwhile (so that a service of this
// process can answer it); its exit code, or -1 when it did not end normally.
int runApp(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    QSignalSpy finished(&app, &QProcess::finished);
    app.start(QStringLiteral(ZELVIO_APP), arguments);
    if (!app.waitForStarted() || !finished.wait(20000)) {
        app.kill();
        app.waitForFinished();
        return -1;
    }
    return app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
}

// The ids of the accounts in the session's vault, as the CLI lists them.
QStringList storedAccountIds() {
    QProcess cli;
    cli.start(QStringLiteral(ZELVIO_CLI), {"accounts", "list", "--json"});
    if (!cli.waitForFinished(20000) || cli.exitCode() != 0) return {};
    QStringList ids;
    const nlohmann::json accounts = nlohmann::json::parse(cli.readAllStandardOutput().toStdString(), nullptr, false);
    if (!accounts.is_array()) return {};
    for (const nlohmann::json& account : accounts) ids.append(QString::fromStdString(account.value("id", "")));
    return ids;
}

}  // namespace

class DesktopApplicationTest : public QObject {
    Q_OBJECT

private slots:
    // This process owns the name, as the running app would; what the second start sends is what arrives here.
    void aSecondStartForwardsAndEnds() {
        DesktopApplicationService running;
        QCOMPARE(running.claim(), DesktopApplicationService::Claim::owned);
        QSignalSpy opened(&running, &DesktopApplicationService::linksOpened);
        QSignalSpy activated(&running, &DesktopApplicationService::activationRequested);
        // A vault of its own, which the second start must not even create.
        const QTemporaryDir data;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", data.path());

        QCOMPARE(runApp({importLink()}, environment), 0);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toStringList(), QStringList{importLink()});
        QCOMPARE(activated.size(), 1);

        // The start's activation token goes along, for the running window to come forward with.
        qunsetenv("XDG_ACTIVATION_TOKEN");
        environment.insert("XDG_ACTIVATION_TOKEN", "token-1");
        QCOMPARE(runApp({}, environment), 0);
        QCOMPARE(activated.size(), 2);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("token-1"));
        QVERIFY(QDir(data.path()).isEmpty());

        // No action is declared, so any is a mistake of the caller's.
        QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "caller");
        QDBusPendingCallWatcher action(caller.asyncCall(
            QDBusMessage::createMethodCall(kName, kPath, "org.freedesktop.Application", "ActivateAction")
            << QString("quit") << QVariantList() << QVariantMap()));
        QSignalSpy answered(&action, &QDBusPendingCallWatcher::finished);
        QVERIFY(answered.wait());
        QVERIFY(action.isError());
        QCOMPARE(action.error().type(), QDBusError::NotSupported);
        QDBusConnection::disconnectFromBus("caller");

        QVERIFY(QDBusConnection::sessionBus().unregisterService(kName));
        QDBusConnection::sessionBus().unregisterObject(kPath);
    }

    // The real app, and a second start with an import link: the running one stores the account.
    void theRunningAppImportsTheLinkOfASecondStart() {
        QVERIFY(!nameOwned());
        QProcess running;
        running.setProcessChannelMode(QProcess::ForwardedChannels);
        running.start(QStringLiteral(ZELVIO_APP), QStringList());
        QVERIFY(running.waitForStarted());
        QVERIFY(QTest::qWaitFor(nameOwned, 20000));

        QCOMPARE(runApp({importLink()}, QProcessEnvironment::systemEnvironment()), 0);
        const QString id =
            QString::fromStdString(ZelvioPayload::stableId("Acme", "ann@example.com", testing::kSampleSecretBase32));
        QVERIFY(QTest::qWaitFor([&] { return storedAccountIds().contains(id); }, 20000));
        QCOMPARE(running.state(), QProcess::Running);

        running.terminate();
        QVERIFY(running.waitForFinished());
    }

    // Started by the bus for a link, as the desktop does for a D-Bus activatable app: the call that started it is
    // answered, and its link imported, though it came before the window.
    void anAppStartedByTheBusTakesTheLinkThatStartedIt() {
        QVERIFY(!nameOwned());
        const QDir services(qEnvironmentVariable("XDG_DATA_HOME") + "/dbus-1/services");
        QVERIFY(services.mkpath("."));
        QFile service(services.filePath(kName + ".service"));
        QVERIFY(service.open(QIODevice::WriteOnly));
        service.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(kName, ZELVIO_APP).toUtf8());
        service.close();
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "ReloadConfig"))
                    .type() != QDBusMessage::ErrorMessage);

        const QString link = QString::fromStdString(
            "zelvio://totp/add?payload=" + toBase64Url(testing::enrollmentPacket({.issuer = "Bus", .label = "b"})));
        QDBusPendingCallWatcher open(
            bus.asyncCall(QDBusMessage::createMethodCall(kName, kPath, "org.freedesktop.Application", "Open")
                              << QStringList{link} << QVariantMap(),
                          20000));
        QSignalSpy answered(&open, &QDBusPendingCallWatcher::finished);
        QVERIFY(answered.wait(20000));
        QVERIFY2(!open.isError(), qPrintable(open.error().message()));
        const QString id = QString::fromStdString(ZelvioPayload::stableId("Bus", "b", testing::kSampleSecretBase32));
        QVERIFY(QTest::qWaitFor([&] { return storedAccountIds().contains(id); }, 20000));

        const uint pid = bus.interface()->servicePid(kName).value();
        QVERIFY(pid != 0);
        QCOMPARE(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
        QVERIFY(QTest::qWaitFor([] { return !nameOwned(); }, 10000));
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::DesktopApplicationTest)
#include "desktop_application_test.moc"
