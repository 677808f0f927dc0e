#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include "app/app_launch.h"
#include "platform/process_hardening.h"
#include "screens/scan_login/sign_in_link.h"
#include "state/app_state.h"

int main(int argc, char* argv[]) {
    zelvio::disableCoreDumps();
    zelvio::preferPortalDialogs();
    QGuiApplication app(argc, argv);
    zelvio::prepareApplication();
    zelvio::AppState state(zelvio::AppStateConfig::platform());
    zelvio::AppState::setInstance(&state);
    state.startRelyingPartyDirectorySync();
    // Until the system hands links over, a sign-in link comes as the first argument.
    if (argc > 1) zelvio::SignInLink::setStartLink(QString::fromLocal8Bit(argv[1]), state.clock()());

    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    zelvio::loadMainWindow(engine);
    return app.exec();
}
