// Runs the Quick Tests of tests/ui/qml on the app's own QML modules, offscreen.
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQuickTest>

#include "qml_plugins.h"
#include "ui_fixture.h"
#include "ui_kit/fonts.h"

namespace zelvio::testing {

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        loadUiKitFonts();
        qmlRegisterSingletonType<UiFixture>("Zelvio.Test", 1, 0, "Fixture", [](QQmlEngine* engine, QJSEngine*) {
            auto* fixture = engine->findChild<UiFixture*>();
            QJSEngine::setObjectOwnership(fixture, QJSEngine::CppOwnership);
            return fixture;
        });
    }

    // Every test file gets its own engine, and with it a fresh vault and state.
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        auto* fixture = new UiFixture(engine);
        AppState::setInstance(&fixture->state());
    }
};

}  // namespace zelvio::testing

QUICK_TEST_MAIN_WITH_SETUP(zelvio_ui, zelvio::testing::Setup)
#include "quick_test_main.moc"
