#include "screens/account/add_account_state.h"

#include <chrono>
#include <utility>

#include "base/bytes.h"
#include "base/errors.h"
#include "core/manual_entry.h"
#include "enrollment/visual_code_enrollment.h"
#include "state/error_description.h"
#include "state/worker.h"

namespace zelvio {
namespace {

QString problemOf(const QString& text, std::string_view name) {
    const std::optional<std::string> problem = requiredFieldProblem(text.toStdString(), name);
    return problem ? QString::fromStdString(*problem) : QString();
}

}  // namespace

AddAccountState::AddAccountState(QObject* parent) : QObject(parent) {}

AddAccountState::~AddAccountState() = default;

void AddAccountState::componentComplete() {
    if (appState_ && !accountId_.isEmpty()) {
        if (const AuthAccount* account = appState_->accounts().find(accountId_.toStdString())) existing_ = *account;
    }
    if (existing_) {
        algorithm_ = existing_->algorithm;
        digits_ = static_cast<int>(existing_->digits);
        connect(&appState_->settings(), &SettingsNotifier::changed, this, &AddAccountState::maskChanged);
        connect(&appState_->codeReveal(), &CodeRevealNotifier::changed, this, &AddAccountState::maskChanged);
    }
    emit accountChanged();
    emit choicesChanged();
    emit maskChanged();
}

QString AddAccountState::title() const {
    return editing() ? QStringLiteral("Edit account") : QStringLiteral("Add account");
}

QString AddAccountState::initialIssuer() const {
    return existing_ ? QString::fromStdString(existing_->issuer) : QString();
}

QString AddAccountState::initialLabel() const {
    return existing_ ? QString::fromStdString(existing_->label) : QString();
}

QString AddAccountState::initialSecret() const {
    return existing_ ? QString::fromStdString(existing_->secret) : QString();
}

bool AddAccountState::secretHidden() const {
    return existing_ && (!appState_ || appState_->settings().codesHidden());
}

bool AddAccountState::secretRevealed() const {
    return existing_ && appState_ && appState_->codeReveal().isRevealed(accountId_);
}

void AddAccountState::toggleSecretReveal() {
    if (secretHidden() && appState_) appState_->codeReveal().toggle(accountId_);
}

QString AddAccountState::algorithm() const {
    return QString::fromUtf8(wireName(algorithm_));
}

void AddAccountState::setAlgorithm(const QString& name) {
    const TotpAlgorithm algorithm = parseTotpAlgorithm(name.toStdString());
    if (algorithm == algorithm_) return;
    algorithm_ = algorithm;
    emit choicesChanged();
}

void AddAccountState::setDigits(int digits) {
    if (digits == digits_) return;
    digits_ = digits;
    emit choicesChanged();
}

void AddAccountState::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    emit busyChanged();
}

void AddAccountState::saveManual(const QString& issuer, const QString& label, const QString& secret) {
    // The label field is captioned "Account label" but reports itself as "Label".
    issuerProblem_ = problemOf(issuer, "Issuer");
    labelProblem_ = problemOf(label, "Label");
    secretProblem_ = problemOf(secret, "Secret");
    emit problemsChanged();
    if (!issuerProblem_.isEmpty() || !labelProblem_.isEmpty() || !secretProblem_.isEmpty()) return;
    if (!appState_ || saving_) return;

    const ManualAccountForm form{.issuer = issuer.toStdString(),
                                 .label = label.toStdString(),
                                 .secret = secret.toStdString(),
                                 .algorithm = algorithm_,
                                 .digits = digits_};
    try {
        AuthAccount account = buildManualAccount(form, existing_ ? &*existing_ : nullptr);
        runUnawaited(saveManualTask(std::move(account)));
    } catch (...) {
        emit messageRequested(describeError(std::current_exception()));
    }
}

void AddAccountState::fieldEdited(FormField field) {
    QString& problem = field == Issuer ? issuerProblem_ : field == Label ? labelProblem_ : secretProblem_;
    if (problem.isEmpty()) return;
    problem.clear();
    emit problemsChanged();
}

QCoro::Task<> AddAccountState::saveManualTask(AuthAccount account) {
    saving_ = true;
    const QPointer<AddAccountState> self(this);
    // An edit keeps its id; a new account gets one from the clock inside the commit.
    co_await enroll(std::move(account), existing_ ? std::nullopt : std::optional(appState_->clock()()));
    if (self) saving_ = false;
}

void AddAccountState::decodePicture(const QUrl& file) {
    if (!appState_ || busy_ || !file.isLocalFile()) return;
    runUnawaited(decodePictureTask(file.toLocalFile()));
}

QCoro::Task<> AddAccountState::decodePictureTask(QString path) {
    setBusy(true);
    const QPointer<AddAccountState> self(this);
    const QPointer<AppState> state = appState_;
    try {
        if (!state) co_return;
        // Named first: g++ 12 destroys a lambda temporary of a co_await expression twice.
        auto read = [path = std::filesystem::path(path.toStdString())] {
            return VisualCodeEnrollment::readPictureFile(path);
        };
        // The state outlives the page: a page closed meanwhile still gets its coroutine finished.
        Bytes picture = co_await onWorker(state, std::move(read));
        if (!self || !state) co_return;
        AuthAccount account = co_await state->pictureDecoding().decodeImage(state, std::move(picture));
        if (!self) co_return;
        co_await enroll(std::move(account));
    } catch (...) {
        if (self) emit messageRequested(describeError(std::current_exception()));
    }
    if (self) setBusy(false);
}

void AddAccountState::enrollScanned(const ScanResult& result) {
    if (!appState_ || result.result() == nullptr || !result.result()->account) return;
    runUnawaited(enroll(*result.result()->account));
}

QCoro::Task<> AddAccountState::enroll(AuthAccount account,
                                      std::optional<std::chrono::system_clock::time_point> idFrom) {
    const QPointer<AddAccountState> self(this);
    const QPointer<AppState> state = appState_;
    try {
        if (!state) co_return;
        if (idFrom) {
            co_await state->accounts().addManual(std::move(account), *idFrom);
        } else {
            co_await state->accounts().upsert(std::move(account));
        }
        if (self) emit finished();
    } catch (...) {
        if (self) emit messageRequested(describeError(std::current_exception()));
    }
}

}  // namespace zelvio
