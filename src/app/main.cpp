#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include "app/app_launch.h"
#include "platform/process_hardening.h"
#include "state/app_state.h"

int main(int argc, char* argv[]) {
    zelvio::disableCoreDumps();
    zelvio::preferPortalDialogs();
    QGuiApplication app(argc, argv);
    zelvio::prepareApplication();
    zelvio::AppState state(zelvio::AppStateConfig::platform());
    zelvio::AppState::setInstance(&state);

    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    zelvio::loadMainWindow(engine);
    return app.exec();
}
