#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "app/app_launch.h"
#include "app/desktop_application_service.h"
#include "app/incoming_links.h"
#include "platform/process_hardening.h"
#include "state/app_state.h"

int main(int argc, char* argv[]) {
    zelvio::disableCoreDumps();
    zelvio::preferPortalDialogs();
    const QVariantMap activation = zelvio::DesktopApplicationService::activationFromEnvironment();
    QGuiApplication app(argc, argv);
    zelvio::IncomingLinks links(zelvio::IncomingLinks::startLinkFrom(QCoreApplication::arguments()));
    zelvio::DesktopApplicationService desktop;
    QObject::connect(&desktop, &zelvio::DesktopApplicationService::linksOpened, &links,
                     &zelvio::IncomingLinks::deliver);
    // A second start hands over what it was started for before it opens a window or the vault.
    if (desktop.claim() == zelvio::DesktopApplicationService::Claim::taken)
        return zelvio::DesktopApplicationService::forward(links.startLink(), activation) ? 0 : 1;

    zelvio::prepareApplication();
    zelvio::IncomingLinks::setInstance(&links);
    zelvio::AppState state(zelvio::AppStateConfig::platform());
    zelvio::AppState::setInstance(&state);
    state.startRelyingPartyDirectorySync();

    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    zelvio::loadMainWindow(engine);
    QObject::connect(&desktop, &zelvio::DesktopApplicationService::activationRequested, &engine, [&engine] {
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        if (window == nullptr) return;
        if (window->visibility() == QWindow::Minimized) window->showNormal();
        window->raise();
        window->requestActivate();
    });
    return app.exec();
}
