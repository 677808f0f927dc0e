#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

#include "state/clock.h"

namespace zelvio {

// The `boundaryTicker` entry: the clock's reading, published just after every whole second while anything
// observes it.
class BoundaryTicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read AppState.boundaryTicker")

public:
    using TimePoint = std::chrono::system_clock::time_point;

    explicit BoundaryTicker(Clock clock, QObject* parent = nullptr);

    // Nothing before the first tick.
    std::optional<TimePoint> latest() const { return latest_; }
    int observers() const { return observers_; }

    // The first observer starts the ticking (with a tick at once), the last one to leave stops it.
    void observe();
    void unobserve();

    // Reads the clock and publishes the reading.
    void publishNow();

signals:
    void ticked();

private:
    void wakeAtNextSecond();

    Clock clock_;
    std::optional<TimePoint> latest_;
    int observers_ = 0;
    QTimer timer_;
};

// Observes a ticker for as long as it lives (or the ticker does).
class TickerObservation {
public:
    explicit TickerObservation(BoundaryTicker& ticker) : ticker_(&ticker) { ticker.observe(); }
    TickerObservation(const TickerObservation&) = delete;
    TickerObservation& operator=(const TickerObservation&) = delete;
    ~TickerObservation() {
        if (ticker_) ticker_->unobserve();
    }

private:
    QPointer<BoundaryTicker> ticker_;
};

}  // namespace zelvio
