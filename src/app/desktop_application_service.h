#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace zelvio {

// One app per user session: the first start owns the name app.vesk.zelvio on the session bus and answers the
// freedesktop Application interface there (what the desktop calls for a D-Bus activatable app); a later start
// hands its link, or just a wish to be shown, to the first and ends.
class DesktopApplicationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static constexpr const char* kServiceName = "app.vesk.zelvio";
    static constexpr const char* kObjectPath = "/app/vesk/zelvio";

    enum class Claim {
        owned,  // this is the app; calls come in through the signals
        taken,  // another start owns the name: forward to it
        noBus,  // no session bus: this start runs alone
    };

    explicit DesktopApplicationService(QObject* parent = nullptr);

    // Owns the name if nobody does; never waits in a queue for it.
    Claim claim();
    // This start's own activation token, as platform data; read it before the QGuiApplication is made, which
    // takes the token from the environment for the start's own window.
    static QVariantMap activationFromEnvironment();
    // Hands `link` to the app that owns the name (Open), or asks it to show itself (Activate), with this start's
    // `activation` so that the desktop lets that window come forward; true once it has answered.
    static bool forward(const std::optional<QString>& link, const QVariantMap& activation);

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    // The app declares no actions: every call is answered with an error.
    Q_SCRIPTABLE void ActivateAction(const QString& actionName, const QVariantList& parameter,
                                     const QVariantMap& platformData);

signals:
    // Bring the window forward; the desktop's activation token, if it sent one, is in the environment by now.
    void activationRequested();
    void linksOpened(const QStringList& uris);
};

}  // namespace zelvio
