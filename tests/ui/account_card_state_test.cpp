// The card's C++ side: what it derives from an account, the settings and the clock, and the timed clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include "screens/account/account_card_state.h"
#include "ui_test_main.h"
#include "unit/state/state_test_support.h"

namespace zelvio {
namespace {

using testing::finish;
using testing::VaultFixture;

// The RFC 6238 SHA-1 seed; at 1234567890 its eight-digit code is 89005924.
constexpr const char* kRfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
constexpr std::int64_t kPeriodStart = 1234567890;

struct Scene {
    explicit Scene(std::vector<AuthAccount> accounts, std::map<std::string, std::string> keyring = {}) {
        for (const auto& [key, value] : keyring) vault.store->write(key, value);
        if (!accounts.empty()) vault.vault().save(accounts);
        AppStateConfig config = vault.config();
        config.clock = [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); };
        state = std::make_unique<AppState>(std::move(config));
        testing::settle(state->accounts());
    }

    std::unique_ptr<AccountCardState> card(const std::string& id) {
        auto card = std::make_unique<AccountCardState>();
        card->setAppState(state.get());
        card->setAccountId(QString::fromStdString(id));
        card->componentComplete();
        return card;
    }

    void waitForSettings() {
        if (!state->settings().hydrated()) QVERIFY(QSignalSpy(&state->settings(), &SettingsNotifier::changed).wait());
    }

    VaultFixture vault;
    std::int64_t seconds = kPeriodStart;
    std::unique_ptr<AppState> state;
};

AuthAccount account(std::string id, std::string issuer, std::int64_t digits = 6, std::int64_t period = 30,
                    std::string secret = kRfcSecret) {
    return AuthAccount{.id = std::move(id),
                       .issuer = std::move(issuer),
                       .label = "me",
                       .secret = std::move(secret),
                       .digits = digits,
                       .period = period};
}

}  // namespace

class AccountCardStateTest : public QObject {
    Q_OBJECT

private slots:
    void initialOfTheIssuer_data() {
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("initial");
        QTest::newRow("capital") << "GitHub"
                                 << "G";
        QTest::newRow("lower case") << "github"
                                    << "G";
        QTest::newRow("surrounding spaces") << "  proton "
                                            << "P";
        QTest::newRow("empty") << ""
                               << "•";
        QTest::newRow("only spaces") << "   "
                                     << "•";
        QTest::newRow("accented") << "ñandú"
                                  << "Ñ";
        QTest::newRow("outside the BMP") << "\U0001D49Cbc"
                                         << "\U0001D49C";
    }

    void initialOfTheIssuer() {
        QFETCH(QString, issuer);
        QFETCH(QString, initial);
        Scene scene({account("a", issuer.toStdString())});
        QCOMPARE(scene.card("a")->initial(), initial);
    }

    void codeTextSplitsAfterTheFirstHalf_data() {
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("text");
        QTest::newRow("six") << 6 << "005  924";
        QTest::newRow("eight") << 8 << "8900  5924";
    }

    void codeTextSplitsAfterTheFirstHalf() {
        QFETCH(int, digits);
        QFETCH(QString, text);
        Scene scene({account("a", "Example", digits)});
        scene.waitForSettings();
        QCOMPARE(scene.card("a")->codeText(), text);
    }

    void maskedTextHasADotPerDigitOfTheAccount_data() {
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("text");
        QTest::newRow("six") << 6 << 30 << "••••••";
        QTest::newRow("eight") << 8 << 30 << "••••••••";
        // Fewer than six digits are still computed modulo 10^6: the code here is "5924".
        QTest::newRow("three, shorter than the code") << 3 << 30 << "•••";
        QTest::newRow("no code") << 6 << 0 << "";
    }

    void maskedTextHasADotPerDigitOfTheAccount() {
        QFETCH(int, digits);
        QFETCH(int, period);
        QFETCH(QString, text);
        Scene scene({account("a", "Example", digits, period)}, {{kHideCodesKey, "1"}});
        scene.waitForSettings();
        auto card = scene.card("a");
        QVERIFY(card->masked());
        QCOMPARE(card->codeText(), text);
    }

    void codesAreMaskedUntilTheSettingsHaveBeenRead() {
        Scene scene({account("a", "Example")});
        auto card = scene.card("a");
        QVERIFY(card->masked());
        QCOMPARE(card->codeText(), QStringLiteral("••••••"));
        scene.waitForSettings();
        QVERIFY(!card->masked());
        QCOMPARE(card->codeText(), QStringLiteral("005  924"));
    }

    void theSameIssuerKeepsItsAccent() {
        Scene scene({account("a", "GitHub"), account("b", "GitHub"), account("c", "Dropbox")});
        QCOMPARE(scene.card("a")->accent(), scene.card("b")->accent());
        const QList<QColor> palette = {QColor(0x7C, 0x6F, 0xF0), QColor(0x6F, 0xB1, 0xF0), QColor(0x5C, 0xCB, 0xB4),
                                       QColor(0xF3, 0x8F, 0xB6), QColor(0xF6, 0xB9, 0x64)};
        QVERIFY(palette.contains(scene.card("c")->accent()));
    }

    void uncomputableCodesGiveAReasonInsteadOfACode_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("problem");
        QTest::newRow("not Base32") << "not base32!" << 30 << "Secret must be RFC4648 Base32";
        QTest::newRow("period 0") << kRfcSecret << 0 << "IntegerDivisionByZeroException: TOTP period is 0";
    }

    void uncomputableCodesGiveAReasonInsteadOfACode() {
        QFETCH(QString, secret);
        QFETCH(int, period);
        QFETCH(QString, problem);
        Scene scene({account("a", "Imported", 6, period, secret.toStdString())});
        auto card = scene.card("a");
        QVERIFY(!card->codeAvailable());
        QCOMPARE(card->codeProblem(), problem);
        QCOMPARE(card->codeText(), QString());
        QVERIFY(!card->urgent());
        QVERIFY(!card->copyCode());
    }

    void cardsObserveTheTickerWhileTheyExist() {
        Scene scene({account("a", "Example"), account("b", "Other")});
        {
            auto first = scene.card("a");
            auto second = scene.card("b");
            QCOMPARE(scene.state->boundaryTicker().observers(), 2);
        }
        QCOMPARE(scene.state->boundaryTicker().observers(), 0);
    }

    void theClipboardIsClearedOnlyIfItStillHoldsTheCode() {
        Scene scene({account("a", "Example")}, {{kClipboardClearSecondsKey, "1"}});
        scene.waitForSettings();
        auto card = scene.card("a");
        QClipboard* clipboard = QGuiApplication::clipboard();

        QVERIFY(card->copyCode());
        QCOMPARE(clipboard->text(), QStringLiteral("005924"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QString(), 3000);

        QVERIFY(card->copyCode());
        clipboard->setText(QStringLiteral("copied by the user"));
        QTest::qWait(1500);
        QCOMPARE(clipboard->text(), QStringLiteral("copied by the user"));
    }

    void aZeroDelayNeverClears() {
        Scene scene({account("a", "Example")}, {{kClipboardClearSecondsKey, "0"}});
        scene.waitForSettings();
        QVERIFY(scene.card("a")->copyCode());
        QTest::qWait(1200);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("005924"));
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::AccountCardStateTest)
#include "account_card_state_test.moc"
