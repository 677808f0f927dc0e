#pragma once
// What the Quick Tests run on: a shared state over a temporary vault and an in-memory keyring, a clock the test
// sets, and short reveals. One fixture per QML engine, that is per test file.

#include <QObject>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <memory>

#include "state/app_state.h"
#include "unit/state/state_test_support.h"

namespace zelvio::testing {

class UiFixture : public QObject {
    Q_OBJECT
    // Seconds since 1970 that the clock reads.
    Q_PROPERTY(qint64 time READ time WRITE setTime NOTIFY timeChanged)

public:
    static constexpr std::chrono::milliseconds kRevealDuration{400};

    explicit UiFixture(QObject* parent = nullptr);
    ~UiFixture() override;

    AppState& state() { return *state_; }
    qint64 time() const { return seconds_; }
    // Sets the clock and lets the ticker publish the new time at once, as it would at its next whole second.
    void setTime(qint64 seconds);

    // Replaces the vault with these accounts ({id, issuer, label, secret, digits, period}) and waits for it.
    Q_INVOKABLE void seed(const QVariantList& accounts);
    Q_INVOKABLE void setHideCodes(bool hidden);
    Q_INVOKABLE QString clipboardText() const;
    Q_INVOKABLE void setClipboardText(const QString& text) const;

signals:
    void timeChanged();

private:
    VaultFixture vault_;
    qint64 seconds_ = 1'234'567'890;
    std::unique_ptr<AppState> state_;
};

}  // namespace zelvio::testing
