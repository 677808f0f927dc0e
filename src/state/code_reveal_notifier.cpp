#include "state/code_reveal_notifier.h"

namespace zelvio {

CodeRevealNotifier::CodeRevealNotifier(std::chrono::milliseconds duration, QObject* parent)
    : QObject(parent), timer_(this) {
    timer_.setSingleShot(true);
    timer_.setInterval(duration);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (revealedId_ == timedId_) publish({});
    });
}

void CodeRevealNotifier::reveal(const QString& id) {
    timedId_ = id;
    timer_.start();  // restarting drops the pending timeout
    publish(id);
}

void CodeRevealNotifier::hide() {
    timer_.stop();
    publish({});
}

void CodeRevealNotifier::toggle(const QString& id) {
    if (!revealedId_.isEmpty() && revealedId_ == id) {
        hide();
    } else {
        reveal(id);
    }
}

void CodeRevealNotifier::publish(const QString& id) {
    if (revealedId_ == id) return;
    revealedId_ = id;
    emit changed();
}

}  // namespace zelvio
