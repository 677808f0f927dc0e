// Adding an account through the app's own window: from the home screen's button, by a chosen picture and by the
// camera, back to the home screen with the new card showing its code; the picture chooser and its problems.
#include <QImageReader>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <fstream>

#include "app_window.h"
#include "core/app_settings.h"
#include "markup_probe.h"
#include "platform/files.h"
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

const AuthAccount kSample{.id = "a1", .issuer = "GitHub", .label = "ann", .secret = testing::kSampleSecretBase32};

// The window over `accounts` with hideCodes stored as `hidden`, and a reveal that times out after 300 ms.
std::function<void(AppStateConfig&)> codesHidden(bool hidden) {
    return [hidden](AppStateConfig& config) {
        config.secureStore->write(kHideCodesKey, hidden ? "1" : "0");
        config.revealDuration = std::chrono::milliseconds(300);
    };
}

// What the text field `name` shows: its text, or bullets when masked.
QString shownText(const App& app, const char* name) {
    QQuickItem* field = app.shown(name);
    auto* input = field == nullptr ? nullptr : field->property("input").value<QQuickItem*>();
    return input == nullptr ? QStringLiteral("<no field>") : input->property("displayText").toString();
}

// Clicks into the text field `name` and types `text` at its end.
bool typeInto(App& app, const char* name, const QString& text) {
    QQuickItem* field = app.shown(name);
    auto* input = field == nullptr ? nullptr : field->property("input").value<QQuickItem*>();
    if (input == nullptr) return false;
    tapItem(*app.window, *input);
    if (!QTest::qWaitFor([&] { return input->hasActiveFocus(); })) return false;
    QTest::keyClick(app.window, Qt::Key_End);
    for (const char key : text.toLatin1()) QTest::keyClick(app.window, key);
    return true;
}

QStringList problems(const App& app) {
    QStringList shown;
    for (const char* name : {"issuerField", "labelField", "secretField"}) {
        shown << app.shown(name)->property("problem").toString();
    }
    return shown;
}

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
        QVERIFY(app.choosePicture("chooseImageRow", "picturePicker", picture));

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

    // Hidden codes hide an edited account's secret too, with the card's reveal: one at a time, for a while.
    void anEditedSecretIsMaskedWhileCodesAreHidden() {
        const QString secret = QString::fromLatin1(testing::kSampleSecretBase32);
        const QString masked(secret.size(), QChar(u'\u2022'));
        App app(kRfcTime, {kSample}, codesHidden(true));
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("actionsButton"));
        QVERIFY(app.tap("editAction"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("secretField") != nullptr; }));
        // Masked from the start, also before the settings are read.
        QCOMPARE(shownText(app, "secretField"), masked);
        QVERIFY(QTest::qWaitFor([&] { return app.state->settings().hydrated(); }));
        QCOMPARE(shownText(app, "secretField"), masked);
        QCOMPARE(app.shown("secretEyeButton")->property("tooltip").toString(), QString("Reveal code"));

        // The eye reveals it until the reveal times out.
        QVERIFY(app.tap("secretEyeButton"));
        QTRY_COMPARE(shownText(app, "secretField"), secret);
        QCOMPARE(app.shown("secretEyeButton")->property("tooltip").toString(), QString("Hide code"));
        QTRY_COMPARE(shownText(app, "secretField"), masked);
        // Or until the eye hides it, or another account is revealed.
        QVERIFY(app.tap("secretEyeButton"));
        QTRY_COMPARE(shownText(app, "secretField"), secret);
        QVERIFY(app.tap("secretEyeButton"));
        QTRY_COMPARE(shownText(app, "secretField"), masked);
        QVERIFY(app.tap("secretEyeButton"));
        QTRY_COMPARE(shownText(app, "secretField"), secret);
        app.state->codeReveal().reveal("another");
        QTRY_COMPARE(shownText(app, "secretField"), masked);

        // Typing into the masked field still edits the secret.
        QVERIFY(typeInto(app, "secretField", "A"));
        QCOMPARE(app.shown("secretField")->property("text").toString(), secret + "A");
        QCOMPARE(shownText(app, "secretField"), masked + QChar(u'\u2022'));
    }

    // With codes shown the secret is plain, and a secret being typed for a new account is never masked.
    void aSecretIsPlainWhenNothingIsHidden() {
        App shown(kRfcTime, {kSample}, codesHidden(false));
        QVERIFY(shown.window != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return shown.state->settings().hydrated(); }));
        QVERIFY(shown.tap("actionsButton"));
        QVERIFY(shown.tap("editAction"));
        QVERIFY(QTest::qWaitFor([&] { return shown.shown("secretField") != nullptr; }));
        QCOMPARE(shownText(shown, "secretField"), QString::fromLatin1(testing::kSampleSecretBase32));
        QVERIFY(shown.shown("secretEyeButton") == nullptr);

        App adding(kRfcTime, {}, codesHidden(true));
        QVERIFY(adding.window != nullptr);
        QVERIFY(adding.tap("addAccountButton"));
        QVERIFY(QTest::qWaitFor([&] { return adding.shown("secretField") != nullptr; }));
        QVERIFY(typeInto(adding, "secretField", "J"));
        QCOMPARE(shownText(adding, "secretField"), QString("J"));
        QVERIFY(adding.shown("secretEyeButton") == nullptr);
    }

    // A field's problem goes once the user changes that field, and only the next save checks it again.
    void aProblemGoesWhenItsFieldChanges() {
        App app(kRfcTime);
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("addAccountButton"));
        QVERIFY(app.tap("saveButton"));
        QTRY_COMPARE(problems(app), (QStringList{"Issuer is required", "Label is required", "Secret is required"}));

        QVERIFY(typeInto(app, "issuerField", " "));
        QCOMPARE(problems(app), (QStringList{"", "Label is required", "Secret is required"}));
        QVERIFY(typeInto(app, "secretField", "J"));
        QCOMPARE(problems(app), (QStringList{"", "Label is required", ""}));
        // White space alone is still no issuer.
        QVERIFY(app.tap("saveButton"));
        QTRY_COMPARE(problems(app), (QStringList{"Issuer is required", "Label is required", ""}));
        QCOMPARE(app.pages(), 2);
    }

    // Without a camera the scanner takes a picture instead: its circle enrolls the account as a scanned one does,
    // and a picture without one says why and keeps the page.
    void withoutACameraAChosenPictureEnrolls() {
        const testing::TempDir pictures;
        const std::filesystem::path signIn = pictures.path() / "sign-in.png";
        const std::filesystem::path enrollment = pictures.path() / "circle.png";
        writeNewFile(signIn, testing::circlePng(testing::signInPacket(kRfcTime - 5)));
        writeNewFile(enrollment, rfcEnrollmentCircle());
        App app(kRfcTime, {}, {}, [](ScriptedCameraPlatform& camera) { camera.script().cameras.clear(); });
        QVERIFY(app.window != nullptr);
        QVERIFY(app.tap("addAccountButton"));
        QVERIFY(app.tap("scanCameraRow"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("scanChoosePictureButton") != nullptr; }));
        QCOMPARE(app.shown("scanError")->property("text").toString(), QString("Bad state: No camera is available"));

        QVERIFY(app.choosePicture("scanChoosePictureButton", "scanPicturePicker", signIn));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("scanPictureProblem") != nullptr; }));
        QCOMPARE(app.shown("scanPictureProblem")->property("text").toString(),
                 QString("FormatException: This is not an account enrollment code."));
        QCOMPARE(app.pages(), 3);

        QVERIFY(app.choosePicture("scanChoosePictureButton", "scanPicturePicker", enrollment));
        QVERIFY(QTest::qWaitFor([&] { return app.pages() == 1 && app.firstCardCode() == "081  804"; }, 15000));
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
