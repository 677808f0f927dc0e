#include "ui_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zelvio::testing {

UiFixture::UiFixture(QObject* parent) : QObject(parent) {
    AppStateConfig config = vault_.config(kRevealDuration);
    config.clock = [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds_)); };
    state_ = std::make_unique<AppState>(std::move(config));
}

UiFixture::~UiFixture() = default;

void UiFixture::setTime(qint64 seconds) {
    seconds_ = seconds;
    state_->boundaryTicker().publishNow();
    emit timeChanged();
}

void UiFixture::seed(const QVariantList& accounts) {
    VaultContents contents;
    for (const QVariant& entry : accounts) {
        const QVariantMap fields = entry.toMap();
        contents.accounts.push_back(AuthAccount{.id = fields.value("id").toString().toStdString(),
                                                .issuer = fields.value("issuer").toString().toStdString(),
                                                .label = fields.value("label").toString().toStdString(),
                                                .secret = fields.value("secret").toString().toStdString(),
                                                .digits = fields.value("digits", 6).toLongLong(),
                                                .period = fields.value("period", 30).toLongLong()});
    }
    finish(state_->accounts().replaceVault(std::move(contents)));
}

void UiFixture::setHideCodes(bool hidden) {
    finish(state_->settings().setHideCodes(hidden));
}

QString UiFixture::clipboardText() const {
    return QGuiApplication::clipboard()->text();
}

void UiFixture::setClipboardText(const QString& text) const {
    QGuiApplication::clipboard()->setText(text);
}

}  // namespace zelvio::testing
