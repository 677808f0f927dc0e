#include "app/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>
#include <QtDebug>

#include <memory>

namespace zelvio {
namespace {

// The first of the user's languages that the app offers decides; English when none is offered.
bool prefersHungarian(const QLocale& locale) {
    for (const QString& language : locale.uiLanguages()) {
        if (language.startsWith(QLatin1String("hu"))) return true;
        if (language.startsWith(QLatin1String("en"))) return false;
    }
    return false;
}

std::unique_ptr<QTranslator>& installedTranslator() {
    static std::unique_ptr<QTranslator> installed;
    return installed;
}

}  // namespace

void installToolkitTranslations(const QLocale& locale) {
    std::unique_ptr<QTranslator>& installed = installedTranslator();
    if (installed) QCoreApplication::removeTranslator(installed.get());
    installed.reset();
    if (!prefersHungarian(locale)) return;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Hungarian), QStringLiteral("qt"), QStringLiteral("_"), folder)) {
        qWarning("Qt's Hungarian translations are missing from %s; its texts stay English", qPrintable(folder));
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
}

}  // namespace zelvio
