#include "state/code_reveal_notifier.h"

namespace zelvio {

CodeRevealNotifier::CodeRevealNotifier(std::chrono::milliseconds duration, QObject* parent)
    : QObject(parent), timer_(this) {
    timer_.setSingleShot(true);
    timer_.setInterval(duration);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (revealed_ == timedId_) publish(std::nullopt);
    });
}

void CodeRevealNotifier::reveal(const QString& id) {
    timedId_ = id;
    timer_.start();  // restarting drops the pending timeout
    publish(id);
}

void CodeRevealNotifier::hide() {
    timer_.stop();
    publish(std::nullopt);
}

void CodeRevealNotifier::toggle(const QString& id) {
    if (revealed_ == id) {
        hide();
    } else {
        reveal(id);
    }
}

void CodeRevealNotifier::publish(const std::optional<QString>& id) {
    if (revealed_ == id) return;
    revealed_ = id;
    emit changed();
}

}  // namespace zelvio
