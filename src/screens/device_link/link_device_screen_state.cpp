#include "screens/device_link/link_device_screen_state.h"

#include <QGuiApplication>
#include <QThreadPool>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "base/errors.h"
#include "screens/scanner/circular_code_camera_screen_state.h"
#include "screens/secret_text.h"
#include "state/error_description.h"
#include "state/worker.h"

namespace zelvio {

// The import waits on its worker for the user's answer, which comes from the UI thread; a page that goes away
// answers no.
class ReplaceAnswer {
public:
    void give(bool replace) {
        {
            const std::scoped_lock lock(mutex_);
            if (!answer_) answer_ = replace;
        }
        given_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        given_.wait(lock, [this] { return answer_.has_value(); });
        return *answer_;
    }

private:
    std::mutex mutex_;
    std::condition_variable given_;
    std::optional<bool> answer_;
};

LinkDeviceScreenState::LinkDeviceScreenState(QObject* parent) : QObject(parent) {
    connect(&renewTimer_, &QTimer::timeout, this, &LinkDeviceScreenState::tick);
}

LinkDeviceScreenState::~LinkDeviceScreenState() {
    if (replaceAnswer_) replaceAnswer_->give(false);
    if (!link_ || (!circle_ && !showing_)) return;
    // Not awaited: the page is gone. A circle still being made is deleted once it is parked.
    QThreadPool::globalInstance()->start([link = link_] {
        try {
            link->closeCircle();
        } catch (const std::exception&) {
            // It expires at the relay on its own.
        }
    });
}

void LinkDeviceScreenState::componentComplete() {
    if (!appState_) return;
    renewTimer_.setInterval(appState_->deviceLinkTick());
    try {
        link_ = appState_->newDeviceLink();
    } catch (...) {
        // The vault's folder cannot be made: the page says why, and its actions do nothing.
        message_ = humanizeError(std::current_exception());
    }
}

QString LinkDeviceScreenState::pin() const {
    if (!circle_) return {};
    return QString::fromLatin1(circle_->pin.data(), static_cast<qsizetype>(circle_->pin.size()));
}

QStringList LinkDeviceScreenState::pictureNameFilters() {
    return CircularCodeCameraScreenState::pictureNameFilters();
}

QCoro::Task<> LinkDeviceScreenState::run(Step step) {
    const QPointer<LinkDeviceScreenState> self(this);
    ++running_;
    message_.clear();
    emit changed();
    QString failure;
    try {
        co_await step();
    } catch (...) {
        failure = humanizeError(std::current_exception());
    }
    if (!self) co_return;
    --running_;
    if (!failure.isEmpty()) message_ = failure;
    emit changed();
}

void LinkDeviceScreenState::startShow() {
    if (!link_ || busy()) return;
    runUnawaited(run([this] { return showStep(); }));
}

QCoro::Task<> LinkDeviceScreenState::showStep() {
    showing_ = true;
    auto next = [link = link_] { return link->nextCircle(); };
    const QPointer<LinkDeviceScreenState> self(this);
    std::optional<DeviceLinkCircle> circle;
    std::exception_ptr failure;
    try {
        circle = co_await onWorker(this, std::move(next));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    showing_ = false;
    if (failure) std::rethrow_exception(failure);
    circleCode_ = CircleCode(circle->payload.encode());
    circle_ = std::move(circle);
    secondsLeft_ = static_cast<int>(DeviceLinkShow::kLifetimeSeconds);
    renewTimer_.start();
}

void LinkDeviceScreenState::tick() {
    if (secondsLeft_ > 0) --secondsLeft_;
    emit changed();
    if (secondsLeft_ < 1) startShow();
}

void LinkDeviceScreenState::importScanned(const ScanResult& result) {
    if (result.result() != nullptr) offer(*result.result());
}

void LinkDeviceScreenState::importPicture(const QUrl& file) {
    if (!appState_ || busy()) return;
    runUnawaited(
        run([this, path = std::filesystem::path(file.toLocalFile().toStdString())] { return pictureStep(path); }));
}

QCoro::Task<> LinkDeviceScreenState::pictureStep(std::filesystem::path path) {
    // The shared state outlives the page, so the decode always finishes; the page is checked after.
    const QPointer<AppState> state = appState_;
    const QPointer<LinkDeviceScreenState> self(this);
    auto read = [path = std::move(path)] { return VisualCodeEnrollment::readPictureFile(path); };
    Bytes picture = co_await onWorker(state, std::move(read));
    if (!state) co_return;
    const VisualEnrollResult result = co_await state->pictureDecoding().tryDecodeImage(state, std::move(picture));
    if (!self) co_return;
    if (!result.deviceLink) {
        throw FormatError(result.message.value_or("No Link a device circle in that image."));
    }
    offer(result);
}

void LinkDeviceScreenState::offer(const VisualEnrollResult& result) {
    if (!result.deviceLink) return;
    scanned_ = result.deviceLink;
    emit pinNeeded();
}

void LinkDeviceScreenState::cancelPin() {
    scanned_.reset();
}

void LinkDeviceScreenState::enterPin(QString pin) {
    SecretString secret = takeSecretText(pin);
    if (!link_ || !scanned_) return;
    DeviceLinkPayload payload = std::move(*scanned_);
    scanned_.reset();
    runUnawaited(
        run([this, payload = std::move(payload), secret = std::move(secret)] { return importStep(payload, secret); }));
}

void LinkDeviceScreenState::answerReplace(bool replace) {
    if (replaceAnswer_) replaceAnswer_->give(replace);
    replaceAnswer_.reset();
}

QCoro::Task<> LinkDeviceScreenState::importStep(DeviceLinkPayload payload, SecretString pin) {
    auto answer = std::make_shared<ReplaceAnswer>();
    replaceAnswer_ = answer;
    const QPointer<LinkDeviceScreenState> self(this);
    auto ask = [self, answer] {
        if (self) {
            emit self->replaceConfirmationNeeded();
        } else {
            answer->give(false);
        }
    };
    DeviceLinkImport::Confirmation confirm = [ask, answer] {
        QMetaObject::invokeMethod(qApp, ask, Qt::QueuedConnection);
        return answer->wait();
    };
    auto import = [link = link_, payload = std::move(payload), pin = std::move(pin), confirm = std::move(confirm)] {
        return link->importCircle(payload, pin, confirm);
    };
    // The merge is committed to the vault file, whose watcher brings the lists on screen up to date.
    const DeviceLinkImportOutcome outcome = co_await onWorker(this, std::move(import));
    replaceAnswer_.reset();
    if (outcome.status == DeviceLinkImportStatus::linked) {
        message_ = QString::fromStdString(outcome.counts.message());
    } else if (outcome.status == DeviceLinkImportStatus::pinMalformed) {
        message_ = QString::fromLatin1(kMalformedPinMessage);
    }
}

}  // namespace zelvio
