// Links handed to the app's own window: at start and while it runs, imports (also while locked) and sign-in
// requests (held while locked), the rule that a link handled twice in a row acts once, and the messages.
#include <QtTest>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/deep_link_router.h"
#include "app/incoming_links.h"
#include "app_window.h"
#include "base/base64.h"
#include "core/app_settings.h"
#include "core/zelvio_payload.h"
#include "recording_sign_in.h"
#include "support/sample_packets.h"
#include "support/scripted_device_auth.h"
#include "ui_test_main.h"

namespace zelvio {
namespace {

const std::int64_t kNow = testing::kSampleIssued + 5;

QString importLink(const testing::SampleEnrollment& fields = {}) {
    return QString::fromStdString("zelvio://totp/add?payload=" + toBase64Url(testing::enrollmentPacket(fields)));
}

QString signInLink(std::uint32_t issuedAt = testing::kSampleIssued) {
    return QString::fromStdString("zelvio://signin?payload=" + toBase64Url(testing::signInPacket(issuedAt)));
}

std::string sampleId(const testing::SampleEnrollment& fields = {}) {
    return ZelvioPayload::stableId(fields.issuer, fields.label, testing::kSampleSecretBase32);
}

// Makes `links` the source the next window reads, for as long as it lives.
struct InstalledLinks {
    explicit InstalledLinks(IncomingLinks& links) { IncomingLinks::setInstance(&links); }
    ~InstalledLinks() { IncomingLinks::setInstance(nullptr); }
    InstalledLinks(const InstalledLinks&) = delete;
    InstalledLinks& operator=(const InstalledLinks&) = delete;
};

// The window started with `startLink`, an account that may approve sign-ins, and the router's messages recorded.
struct LinkedApp {
    explicit LinkedApp(std::optional<QString> startLink = std::nullopt, std::vector<AuthAccount> accounts = {},
                       const std::function<void(AppStateConfig&)>& adjust = {})
        : links(std::move(startLink)),
          app(kNow, withApprover(std::move(accounts)),
              [this, &adjust](AppStateConfig& config) {
                  config.signInService = [this] { return service; };
                  if (adjust) adjust(config);
              }),
          router(app.window == nullptr ? nullptr : app.window->findChild<DeepLinkRouter*>("deepLinks")),
          messages(router, &DeepLinkRouter::messageRequested) {}

    static std::vector<AuthAccount> withApprover(std::vector<AuthAccount> accounts) {
        accounts.push_back(
            AuthAccount{.id = "a1", .issuer = "Zelvio Admin", .label = "root", .secret = testing::kSampleSecretBase32});
        return accounts;
    }

    // Every message so far, waiting until there are `count`.
    QStringList messagesOnceThere(qsizetype count) {
        if (!QTest::qWaitFor([&] { return messages.size() >= count; }))
            qWarning("only %lld messages", static_cast<long long>(messages.size()));
        QStringList texts;
        for (const QList<QVariant>& message : messages) texts.append(message.at(0).toString());
        return texts;
    }

    std::vector<std::string> accountIds() const {
        std::vector<std::string> ids;
        for (const AuthAccount& account : app.vault.vault().load()) ids.push_back(account.id);
        return ids;
    }

    std::shared_ptr<testing::RecordingSignInService> service = std::make_shared<testing::RecordingSignInService>();
    IncomingLinks links;
    InstalledLinks installed{links};
    testing::AppWindow app;
    DeepLinkRouter* router;
    QSignalSpy messages;
};

}  // namespace

class DeepLinksFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }

    // The first argument is the link and the rest is ignored; links waiting for the window are kept up to a
    // bound, oldest first.
    void theLinkSourceTakesOneArgumentAndKeepsABoundedQueue() {
        QCOMPARE(IncomingLinks::startLinkFrom({"zelvio-app"}), std::nullopt);
        QCOMPARE(IncomingLinks::startLinkFrom({"zelvio-app", "zelvio://a", "zelvio://b"}), QString("zelvio://a"));
        IncomingLinks links(std::nullopt);
        QStringList sent;
        for (int i = 0; i < IncomingLinks::kMaxWaiting + 4; ++i) sent.append(QString("zelvio://%1").arg(i));
        links.deliver(sent.mid(0, 3));
        links.deliver(sent.mid(3));
        QCOMPARE(links.takeArrived(), sent.mid(0, IncomingLinks::kMaxWaiting));
        links.deliver({"zelvio://later"});
        QCOMPARE(links.takeArrived(), QStringList{"zelvio://later"});
    }

    // The start link and the same link from the desktop import once; the same link again does nothing until
    // another link came in between.
    void aLinkHandledTwiceInARowActsOnce() {
        const testing::SampleEnrollment other{.issuer = "Beta", .label = "bob"};
        LinkedApp linked(importLink());
        QVERIFY(linked.router != nullptr);
        linked.links.deliver({importLink()});
        QCOMPARE(linked.messagesOnceThere(1), QStringList{"Imported Acme securely"});
        QTRY_COMPARE(linked.app.bottomMessage(), QString("Imported Acme securely"));
        linked.links.deliver({importLink()});
        linked.links.deliver({importLink(other)});
        QCOMPARE(linked.messagesOnceThere(2), (QStringList{"Imported Acme securely", "Imported Beta securely"}));
        linked.links.deliver({importLink()});
        QCOMPARE(linked.messagesOnceThere(3),
                 (QStringList{"Imported Acme securely", "Imported Beta securely", "Imported Acme securely"}));
        QCOMPARE(linked.accountIds(), (std::vector<std::string>{"a1", sampleId(), sampleId(other)}));
    }

    // An account the vault holds already (same issuer, label and secret: the same id) is replaced where it
    // stands.
    void anImportReplacesTheAccountWithItsIdInPlace() {
        const AuthAccount before{.id = sampleId(),
                                 .issuer = "Acme",
                                 .label = "ann@example.com",
                                 .secret = testing::kSampleSecretBase32,
                                 .digits = 8};
        const AuthAccount after{.id = "z9", .issuer = "Zed", .label = "z", .secret = testing::kSampleSecretBase32};
        LinkedApp linked(std::nullopt, {before, after});
        QVERIFY(linked.router != nullptr);
        linked.links.deliver({importLink()});
        QCOMPARE(linked.messagesOnceThere(1), QStringList{"Imported Acme securely"});
        const std::vector<AuthAccount> stored = linked.app.vault.vault().load();
        QCOMPARE(linked.accountIds(), (std::vector<std::string>{sampleId(), "z9", "a1"}));
        QCOMPARE(stored.front().digits, std::int64_t{6});
    }

    // What is not a good link says why; the vault stays as it was.
    void aBadLinkIsRefusedWithItsReason() {
        const QString good = importLink();
        const std::string payload = toBase64Url(testing::enrollmentPacket());
        const QString invalidImport = "Zelvio import rejected: FormatException: Invalid Zelvio import link";
        const std::vector<std::pair<QString, QString>> cases = {
            {QString::fromStdString("https://example.com/totp/add?payload=" + payload), invalidImport},
            {QString::fromStdString("zelvio://other/add?payload=" + payload), invalidImport},
            {good + "&x=1", invalidImport},
            {"zelvio://totp/add?payload=AAAA",
             "Zelvio import rejected: FormatException: Zelvio payload must be "
             "exactly 77 bytes"},
            // A link the decoder would take, but too long to be looked at.
            {QString::fromStdString("zelvio://" + std::string(5000, 'u') + "@totp/add?payload=" + payload),
             invalidImport},
            {"zelvio://signin?payload=AAAA=", "Sign-in link rejected: FormatException: Invalid Zelvio sign-in link"},
            {signInLink(testing::kSampleIssued - 120),
             "Sign-in link rejected: FormatException: Zelvio sign-in request has expired"},
        };
        LinkedApp linked;
        QVERIFY(linked.router != nullptr);
        QStringList expected;
        for (const auto& [link, message] : cases) {
            linked.links.deliver({link});
            expected.append(message);
            QCOMPARE(linked.messagesOnceThere(expected.size()), expected);
        }
        QCOMPARE(linked.accountIds(), std::vector<std::string>{"a1"});
        QCOMPARE(linked.app.pages(), 1);
        QVERIFY(!linked.router->signInPending());
    }

    // While locked a sign-in request waits, also through an unlock that was declined, and an import still
    // imports; once the user unlocks, its approval page opens, and an approval says where to go next.
    void aSignInLinkWaitsWhileLocked() {
        auto device = std::make_shared<testing::ScriptedDeviceAuth>(true, false);
        LinkedApp linked(std::nullopt, {}, [&](AppStateConfig& config) {
            config.secureStore->write(kLockOnBackgroundKey, "1");
            config.deviceAuth = device;
        });
        QVERIFY(linked.router != nullptr);
        testing::AppWindow& app = linked.app;
        QVERIFY(QTest::qWaitFor([&] { return app.state->settings().hydrated(); }));
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(app.shown("lockOverlay") != nullptr);

        linked.links.deliver({signInLink(), importLink()});
        QCOMPARE(linked.messagesOnceThere(1), QStringList{"Imported Acme securely"});
        QVERIFY(linked.router->signInPending());
        QVERIFY(app.tap("unlockButton"));
        QTRY_COMPARE(device->prompts(), std::size_t{1});
        QTest::qWait(50);
        QVERIFY(app.shown("lockOverlay") != nullptr);
        QCOMPARE(app.pages(), 1);
        QVERIFY(linked.router->signInPending());

        device->passes = true;
        QVERIFY(app.tap("unlockButton"));
        QVERIFY(QTest::qWaitFor([&] { return app.shown("approvalBody") != nullptr; }, 15000));
        QVERIFY(app.shown("lockOverlay") == nullptr);
        QVERIFY(!linked.router->signInPending());
        QVERIFY(linked.router->openingSignIn());
        QVERIFY(app.tap("matchCode47"));
        QVERIFY(app.tap("approveButton"));
        QCOMPARE(linked.messagesOnceThere(2),
                 (QStringList{"Imported Acme securely", "Sign-in approved. Return to the browser to finish."}));
        QTRY_COMPARE(app.bottomMessage(), QString("Sign-in approved. Return to the browser to finish."));
        QCOMPARE(app.pages(), 1);
        QVERIFY(!linked.router->openingSignIn());
    }

    // A rejected request closes its page without a word; the next request opens again.
    void aRejectedSignInShowsNothing() {
        LinkedApp linked(signInLink());
        QVERIFY(linked.router != nullptr);
        testing::AppWindow& app = linked.app;
        QVERIFY(QTest::qWaitFor([&] { return app.shown("approvalBody") != nullptr; }, 15000));
        QVERIFY(app.tap("rejectButton"));
        QTRY_COMPARE(app.pages(), 1);
        QTRY_VERIFY(!linked.router->openingSignIn());
        // The next message is this one's: the rejection left none before it.
        linked.links.deliver({"zelvio://nothing"});
        QCOMPARE(linked.messagesOnceThere(1),
                 QStringList{"Zelvio import rejected: FormatException: Invalid Zelvio import link"});
        linked.links.deliver({signInLink(testing::kSampleIssued + 1)});
        QVERIFY(QTest::qWaitFor([&] { return app.shown("approvalBody") != nullptr; }, 15000));
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::DeepLinksFlowTest)
#include "deep_links_flow_test.moc"
