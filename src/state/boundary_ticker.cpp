#include "state/boundary_ticker.h"

namespace zelvio {

BoundaryTicker::BoundaryTicker(Clock clock, QObject* parent) : QObject(parent), clock_(std::move(clock)), timer_(this) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        publishNow();
        if (observers_ > 0) wakeAtNextSecond();  // the tick itself may have sent the last observer away
    });
}

void BoundaryTicker::observe() {
    if (++observers_ > 1) return;
    publishNow();
    wakeAtNextSecond();
}

void BoundaryTicker::unobserve() {
    if (--observers_ == 0) timer_.stop();
}

void BoundaryTicker::publishNow() {
    latest_ = clock_();
    emit ticked();
}

void BoundaryTicker::wakeAtNextSecond() {
    using std::chrono::milliseconds;
    const auto sinceEpoch = std::chrono::duration_cast<milliseconds>(clock_().time_since_epoch()).count();
    // Sub-millisecond parts are ignored; a clock before 1970 still waits for its next whole second.
    const auto intoSecond = ((sinceEpoch % 1000) + 1000) % 1000;
    timer_.start(milliseconds(1000 - intoSecond));
}

}  // namespace zelvio
