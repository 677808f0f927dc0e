// The two languages of the app: Qt's own texts follow a Hungarian user, the app's own texts stay English, and any
// other language gets English throughout.
#include <QtTest>

#include <QDir>
#include <QLibraryInfo>

#include "app/toolkit_translations.h"
#include "app_window.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

using App = testing::AppWindow;

constexpr std::int64_t kTime = 1'760'000'022;

QString toolkitCancel() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

// The texts of the shown buttons in and under `item`, popups included.
QStringList buttonTexts(const QQuickItem& item) {
    if (!item.isVisible()) return {};
    QStringList texts;
    if (item.inherits("QQuickAbstractButton")) texts << item.property("text").toString();
    for (const QQuickItem* child : item.childItems()) texts << buttonTexts(*child);
    return texts;
}

}  // namespace

class LocaleFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        prepareApplication();
        if (!QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).exists(QStringLiteral("qtbase_hu.qm")))
            QSKIP("Qt's Hungarian translations are not installed (Debian package qt6-translations-l10n)");
    }
    void cleanup() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        installToolkitTranslations();
    }

    // The first of the user's languages the app offers decides; others are passed over.
    void theFirstOfferedLanguageDecides_data() {
        QTest::addColumn<QString>("languages");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("Hungarian") << "hu_HU"
                                   << "Mégse";
        QTest::newRow("English") << "en_GB"
                                 << "Cancel";
        QTest::newRow("German, which the app does not offer") << "de_DE"
                                                              << "Cancel";
    }
    void theFirstOfferedLanguageDecides() {
        QFETCH(QString, languages);
        QFETCH(QString, cancel);
        installToolkitTranslations(QLocale(languages));
        QCOMPARE(toolkitCancel(), cancel);
    }

    // Started under a Hungarian locale, Qt's file dialog speaks Hungarian while the app's own title and rows stay
    // English.
    void qtsDialogSpeaksHungarianAndTheAppEnglish() {
        QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
        prepareApplication();
        App app(kTime);
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("settingsButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("settingsScroller") != nullptr; }));
        QQuickItem* scroller = app.shown("settingsScroller");
        scroller->setProperty("contentY",
                              std::max<qreal>(0, scroller->property("contentHeight").toReal() - scroller->height()));
        QVERIFY(app.tap("importRow"));
        QObject* dialog = app.window->findChild<QObject*>("importOpenDialog");
        QVERIFY(dialog != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }));

        QVERIFY(QTest::qWaitFor([&] { return buttonTexts(*app.window->contentItem()).contains("Mégse"); }));
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Open encrypted Zelvio export"));
        QCOMPARE(app.shown("importRow")->property("title").toString(), QStringLiteral("Import encrypted vault"));
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::LocaleFlowTest)
#include "locale_flow_test.moc"
