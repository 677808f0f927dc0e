#include "app/app_launch.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include "app/fallback_dialog_fit.h"
#include "app/toolkit_translations.h"
#include "qml_plugins.h"
#include "ui_kit/fonts.h"

Q_IMPORT_QML_PLUGIN(Zelvio_AppPlugin)

namespace zelvio {

void preferPortalDialogs() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME")) qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
}

void prepareApplication() {
    QGuiApplication::setApplicationName(QStringLiteral("Zelvio"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.vesk.zelvio"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    installToolkitTranslations();
    loadUiKitFonts();
}

void loadMainWindow(QQmlApplicationEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Zelvio/App/Main.qml")));
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0))) fitFallbackFileDialogs(*window);
}

}  // namespace zelvio
