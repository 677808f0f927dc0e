#include "ui_kit/fonts.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace zelvio {

void loadUiKitFonts() {
    QDirIterator fonts(QStringLiteral(":/zelvio/fonts"));
    while (fonts.hasNext()) QFontDatabase::addApplicationFont(fonts.next());
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

}  // namespace zelvio
