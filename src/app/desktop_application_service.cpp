#include "app/desktop_application_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QtDebug>

namespace zelvio {
namespace {

constexpr const char* kInterface = "org.freedesktop.Application";
constexpr int kForwardTimeoutMs = 5000;
// Activation tokens are short; anything longer is not one.
constexpr qsizetype kMaxTokenLength = 256;

// The desktop names the token differently on Wayland and on X11; Qt takes each from the environment when it
// brings a window forward.
struct TokenName {
    const char* platformDataKey;
    const char* environmentVariable;
};
constexpr TokenName kTokenNames[] = {{"activation-token", "XDG_ACTIVATION_TOKEN"},
                                     {"desktop-startup-id", "DESKTOP_STARTUP_ID"}};

void adoptActivationToken(const QVariantMap& platformData) {
    for (const TokenName& name : kTokenNames) {
        const QString token = platformData.value(QString::fromLatin1(name.platformDataKey)).toString();
        if (!token.isEmpty() && token.size() <= kMaxTokenLength) qputenv(name.environmentVariable, token.toUtf8());
    }
}

}  // namespace

DesktopApplicationService::DesktopApplicationService(QObject* parent) : QObject(parent) {}

DesktopApplicationService::Claim DesktopApplicationService::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        qWarning("No session bus: Zelvio runs as a lone instance");
        return Claim::noBus;
    }
    // The object is there before the name, so a call the desktop queued for the name finds it.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
        qWarning("Could not export the application object: Zelvio runs as a lone instance");
        return Claim::noBus;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(QString::fromLatin1(kServiceName), QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        qWarning("Could not ask for the bus name: Zelvio runs as a lone instance (%s)",
                 qPrintable(reply.error().message()));
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return Claim::noBus;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) return Claim::owned;
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    return Claim::taken;
}

QVariantMap DesktopApplicationService::activationFromEnvironment() {
    QVariantMap platformData;
    for (const TokenName& name : kTokenNames) {
        const QString token = qEnvironmentVariable(name.environmentVariable);
        if (!token.isEmpty() && token.size() <= kMaxTokenLength)
            platformData.insert(QString::fromLatin1(name.platformDataKey), token);
    }
    return platformData;
}

bool DesktopApplicationService::forward(const std::optional<QString>& link, const QVariantMap& activation) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
        link ? QStringLiteral("Open") : QStringLiteral("Activate"));
    if (link) call << QStringList{*link};
    call << activation;
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, kForwardTimeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        qWarning("The running Zelvio did not take the request: %s", qPrintable(answer.errorMessage()));
        return false;
    }
    return true;
}

void DesktopApplicationService::Activate(const QVariantMap& platformData) {
    adoptActivationToken(platformData);
    emit activationRequested();
}

void DesktopApplicationService::Open(const QStringList& uris, const QVariantMap& platformData) {
    adoptActivationToken(platformData);
    emit activationRequested();
    emit linksOpened(uris);
}

void DesktopApplicationService::ActivateAction(const QString& /*actionName*/, const QVariantList& /*parameter*/,
                                               const QVariantMap& /*platformData*/) {
    sendErrorReply(QDBusError::NotSupported, QStringLiteral("Zelvio has no actions"));
}

}  // namespace zelvio
