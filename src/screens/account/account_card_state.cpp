#include "screens/account/account_card_state.h"

#include <QTimer>

#include <algorithm>

#include "core/humanize_error.h"
#include "core/totp.h"
#include "screens/timed_clipboard.h"
#include "state/worker.h"
#include "ui_kit/accent_palette.h"

namespace zelvio {
AccountCardState::AccountCardState(QObject* parent) : QObject(parent) {}

AccountCardState::~AccountCardState() = default;

void AccountCardState::setAppState(AppState* state) {
    if (appState_ == state) return;
    appState_ = state;
    emit accountChanged();
    if (complete_) connectState();
}

void AccountCardState::setAccountId(const QString& id) {
    if (accountId_ == id) return;
    accountId_ = id;
    account_.reset();
    emit accountChanged();
    if (appState_ && complete_) {
        refreshAccount();
        refreshReveal();
    }
}

void AccountCardState::componentComplete() {
    complete_ = true;
    connectState();
}

void AccountCardState::connectState() {
    if (!appState_ || observation_) return;
    connect(&appState_->accounts(), &ListNotifier::changed, this, &AccountCardState::refreshAccount);
    connect(&appState_->settings(), &SettingsNotifier::changed, this, [this] {
        emit maskChanged();
        emit codeChanged();
    });
    connect(&appState_->codeReveal(), &CodeRevealNotifier::changed, this, &AccountCardState::refreshReveal);
    connect(&appState_->boundaryTicker(), &BoundaryTicker::ticked, this, &AccountCardState::refreshTime);
    refreshAccount();
    refreshReveal();
    observation_ = std::make_unique<TickerObservation>(appState_->boundaryTicker());
    // Bindings read before the state was known; everything may have changed since.
    emit accountChanged();
    emit codeChanged();
    emit secondsChanged();
    emit maskChanged();
}

void AccountCardState::refreshAccount() {
    const AuthAccount* found = appState_->accounts().find(accountId_.toStdString());
    // A deleted account keeps its last values until its card goes away.
    if (found == nullptr || (account_ && *account_ == *found)) return;
    account_ = *found;
    emit accountChanged();
    refreshTime();
}

void AccountCardState::refreshTime() {
    if (!account_) return;
    const auto at = now();
    QString code;
    QString problem;
    try {
        code = QString::fromStdString(Totp::generate(*account_, at));
    } catch (const std::exception& error) {
        problem = QString::fromStdString(humanizeZelvioError(error));
    }
    const int remaining = static_cast<int>(Totp::remainingSeconds(*account_, at));
    if (code != code_ || problem != codeProblem_) {
        code_ = code;
        codeProblem_ = problem;
        emit codeChanged();
    }
    if (remaining != remainingSeconds_) {
        remainingSeconds_ = remaining;
        emit secondsChanged();
    }
}

void AccountCardState::refreshReveal() {
    const bool revealed = appState_->codeReveal().isRevealed(accountId_);
    if (revealed == revealed_) return;
    revealed_ = revealed;
    emit maskChanged();
    emit codeChanged();
}

std::chrono::system_clock::time_point AccountCardState::now() const {
    const auto ticked = appState_->boundaryTicker().latest();
    return ticked ? *ticked : appState_->clock()();
}

QString AccountCardState::issuer() const {
    return account_ ? QString::fromStdString(account_->issuer) : QString();
}

QString AccountCardState::label() const {
    return account_ ? QString::fromStdString(account_->label) : QString();
}

QString AccountCardState::initial() const {
    const QString trimmed = issuer().trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("•");
    return trimmed.left(trimmed.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

QColor AccountCardState::accent() const {
    return accentFor(issuer()).accent;
}

int AccountCardState::period() const {
    return account_ ? static_cast<int>(account_->period) : 0;
}

QString AccountCardState::codeText() const {
    if (code_.isEmpty() || !account_) return {};
    // One dot per digit of the account: a code of fewer than six digits is still computed modulo 10^6.
    if (masked()) return QString(static_cast<qsizetype>(std::max<std::int64_t>(account_->digits, 0)), QChar(0x2022));
    const qsizetype half = code_.size() / 2;
    return code_.left(half) + QStringLiteral("  ") + code_.mid(half);
}

bool AccountCardState::codesHidden() const {
    return !appState_ || appState_->settings().codesHidden();
}

double AccountCardState::remainingFraction() const {
    if (!account_ || !appState_) return 0.0;
    return Totp::remainingFraction(account_->period, appState_->clock()());
}

void AccountCardState::reveal() {
    if (appState_) appState_->codeReveal().reveal(accountId_);
}

void AccountCardState::toggleReveal() {
    if (appState_) appState_->codeReveal().toggle(accountId_);
}

bool AccountCardState::copyCode() {
    if (!appState_ || code_.isEmpty()) return false;
    return copyWithTimedClear(code_, appState_->settings().value().clipboardClearSeconds);
}

void AccountCardState::deleteAccount() {
    if (!appState_) return;
    // Started from the event loop: the list shows loading at once, which takes this card (and the dialog that
    // asked) off the screen, so nothing of the caller may still be running then.
    QTimer::singleShot(0, appState_.data(), [state = appState_, id = accountId_.toStdString()] {
        // A failure has already been answered by republishing the previous list.
        if (state) runUnawaited(state->accounts().remove(id));
    });
}

}  // namespace zelvio
