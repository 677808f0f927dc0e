// Adding an account through the app's own window: from the home screen's button, by a chosen picture and by the
// camera, back to the home screen with the new card showing its code; the picture chooser and its problems.
#include <QImageReader>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <fstream>

#include "app_window.h"
#include "markup_probe.h"
#include "support/sample_packets.h"
#include "ui_test_main.h"
#include "user_home.h"

namespace zelvio {
namespace {

using App = testing::AppWindow;

// RFC 6238's SHA-1 seed; at this second its six-digit code is 081804.
constexpr std::uint32_t kRfcTime = 1'111'111'109;
const Bytes kRfcSeed = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0',
                        '1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};

Bytes rfcEnrollmentCircle() {
    return testing::circlePng(
        testing::enrollmentPacket({.issuer = "RFC", .label = "6238", .secret = kRfcSeed, .issuedAt = kRfcTime - 5}));
}

}  // namespace

class AddAccountFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    void aChosenPictureEnrollsAndTheCardShowsItsCode() {
        testing::TempDir pictures;
        const std::filesystem::path picture = pictures.path() / "circle.png";
        const Bytes png = rfcEnrollmentCircle();
        std::ofstream(picture, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

        App app(kRfcTime);
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("addAccountButton"));
        // The user picks the picture in the file chooser and confirms.
        QObject* picker = app.window->findChild<QObject*>("picturePicker");
        QVERIFY(picker != nullptr);
        picker->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(pictures.path().string())));
        picker->setProperty("selectedFile", QUrl::fromLocalFile(QString::fromStdString(picture.string())));
        QVERIFY(app.tap("chooseImageRow"));
        QVERIFY(QTest::qWaitFor([&] { return picker->property("visible").toBool(); }));
        QMetaObject::invokeMethod(picker, "accept");

        // Masked until the settings have been read, then shown.
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 1 && app.firstCardCode() == "081  804"; }, 15000));
        QVERIFY(std::filesystem::exists(picture));
    }

    // The picker opens in the pictures folder, or the home folder when there is none, which it does not make.
    void thePickerOpensInThePicturesFolder() {
        for (const bool picturesThere : {true, false}) {
            const testing::UserHome user("XDG_PICTURES_DIR=\"$HOME/photos\"\n");
            const std::filesystem::path pictures = user.home() / "photos";
            if (picturesThere) std::filesystem::create_directories(pictures);
            App app(kRfcTime);
            QVERIFY(app.window != nullptr);
            QVERIFY(app.tap("addAccountButton"));
            QObject* picker = app.window->findChild<QObject*>("picturePicker");
            QVERIFY(picker != nullptr);
            QVERIFY(app.tap("chooseImageRow"));
            QVERIFY(QTest::qWaitFor([&] { return picker->property("visible").toBool(); }));
            QCOMPARE(picker->property("currentFolder").toUrl().toLocalFile().toStdString(),
                     (picturesThere ? pictures : user.home()).string());
            QCOMPARE(std::filesystem::exists(pictures), picturesThere);
            QMetaObject::invokeMethod(picker, "reject");
        }
    }

    // Every format Qt reads, its suffix in either case, and nothing else.
    void thePickerOffersEveryPictureQtReads() {
        App app(kRfcTime);
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("addAccountButton"));
        QObject* picker = app.window->findChild<QObject*>("picturePicker");
        QVERIFY(picker != nullptr);
        const QStringList filters = picker->property("nameFilters").toStringList();
        QCOMPARE(filters.size(), 1);
        const QRegularExpressionMatch filter =
            QRegularExpression(QStringLiteral(R"(^[^(]+\((.+)\)$)")).match(filters.front());
        QVERIFY2(filter.hasMatch(), qPrintable(filters.front()));
        const QStringList patterns = filter.captured(1).split(QLatin1Char(' '));
        const auto offered = [&](const QString& name) {
            return std::any_of(patterns.begin(), patterns.end(), [&](const QString& pattern) {
                return QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive).match(name).hasMatch();
            });
        };

        QStringList pictures = {"circle.png", "CIRCLE.PNG", "photo.jpg", "photo.JPEG", "screen.bmp", "code.GIF"};
        for (const QByteArray& format : QImageReader::supportedImageFormats()) {
            pictures << "picture." + QString::fromLatin1(format) << "PICTURE." + QString::fromLatin1(format).toUpper();
        }
        for (const QString& picture : pictures) QVERIFY2(offered(picture), qPrintable(picture));
        QVERIFY(!offered("notes.txt"));
        QVERIFY(!offered("circle.png.zip"));
    }

    // The problem with a picture names it as written.
    void anUnreadablePictureIsNamedAsWritten() {
        const testing::MarkupProbe probe;
        const testing::TempDir pictures;
        // A folder: the chooser takes only what exists, and no file is unreadable to every user.
        const std::filesystem::path unreadable = pictures.path() / (probe.markup() + ".png");
        std::filesystem::create_directories(unreadable);
        App app(kRfcTime);
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("addAccountButton"));
        QObject* picker = app.window->findChild<QObject*>("picturePicker");
        QVERIFY(picker != nullptr);
        picker->setProperty("selectedFile", QUrl::fromLocalFile(QString::fromStdString(unreadable.string())));
        QVERIFY(app.tap("chooseImageRow"));
        QVERIFY(QTest::qWaitFor([&] { return picker->property("visible").toBool(); }));
        QMetaObject::invokeMethod(picker, "accept");
        QCOMPARE(probe.problemShowing(*app.window, {unreadable.string()}), QString());
        QVERIFY(!probe.fetchedAnything());
    }

    void aScannedCircleEnrollsAndClosesBothPages() {
        App app(kRfcTime);
        QVERIFY(app.window != nullptr);
        app.camera->queueCapture(ScriptedCameraPlatform::Capture::of(rfcEnrollmentCircle()));
        QVERIFY(app.tap("addAccountButton"));
        QVERIFY(app.tap("scanCameraRow"));
        // Masked until the settings have been read, then shown.
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 1 && app.firstCardCode() == "081  804"; }, 15000));
        QCOMPARE(app.camera->script().haptics, 1);
    }

    void backingOutOfTheScannerLeavesThePageAsItWas() {
        App app(kRfcTime);
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("addAccountButton"));
        QVERIFY(app.tap("scanCameraRow"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("scanPreview") != nullptr; }));
        QVERIFY(app.tap("scanBackButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 2 && app.shown("chooseImageRow") != nullptr; }));
        // The camera is let go once the scanner is gone.
        QVERIFY(QTest::qWaitFor([&] { return app.camera->script().releases == 1; }));
        QVERIFY(!std::filesystem::exists(app.vault.file()));
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::AddAccountFlowTest)
#include "add_account_flow_test.moc"
