// The whole-second ticker on an injected clock whose first reading falls at chosen milliseconds.
#include <QtTest>

#include <chrono>
#include <vector>

#include "state/boundary_ticker.h"

namespace zelvio {
namespace {

using namespace std::chrono;
using TimePoint = system_clock::time_point;

// A clock that runs at real speed but read `intoSecond` milliseconds past a whole second when made.
Clock clockStartingAt(milliseconds intoSecond) {
    const TimePoint origin = TimePoint(seconds(1'700'000'000)) + intoSecond;
    const auto started = steady_clock::now();
    return [origin, started] { return origin + duration_cast<system_clock::duration>(steady_clock::now() - started); };
}

long long millisecondOf(TimePoint time) {
    return duration_cast<milliseconds>(time.time_since_epoch()).count() % 1000;
}

long long secondOf(TimePoint time) {
    return duration_cast<seconds>(time.time_since_epoch()).count();
}

struct Recorder {
    explicit Recorder(BoundaryTicker& ticker) {
        QObject::connect(&ticker, &BoundaryTicker::ticked, &ticker,
                         [this, &ticker] { ticks.push_back(*ticker.latest()); });
    }
    std::vector<TimePoint> ticks;
};

}  // namespace

class BoundaryTickerTest : public QObject {
    Q_OBJECT

private slots:
    void ticksJustAfterEveryWholeSecondWhateverTheStart() {
        // One ticker per starting millisecond, all observed over the same two seconds.
        const int starts[] = {0, 1, 263, 500, 737, 999};
        std::vector<std::unique_ptr<BoundaryTicker>> tickers;
        std::vector<std::unique_ptr<Recorder>> recorders;
        for (int start : starts) {
            tickers.push_back(std::make_unique<BoundaryTicker>(clockStartingAt(milliseconds(start))));
            recorders.push_back(std::make_unique<Recorder>(*tickers.back()));
        }
        for (auto& ticker : tickers) ticker->observe();
        QTest::qWait(2300);

        for (std::size_t i = 0; i < tickers.size(); ++i) {
            const std::vector<TimePoint>& ticks = recorders[i]->ticks;
            QVERIFY2(ticks.size() >= 3, qPrintable(QString("start %1: %2 ticks").arg(starts[i]).arg(ticks.size())));
            // The first tick comes at once; every later one in the next second, within its first moments
            // (generous for a loaded machine, far below the start offsets a fixed interval would keep).
            QVERIFY(millisecondOf(ticks[0]) - starts[i] < 50);
            for (std::size_t k = 1; k < ticks.size(); ++k) {
                QCOMPARE(secondOf(ticks[k]), secondOf(ticks[k - 1]) + 1);
                QVERIFY2(millisecondOf(ticks[k]) < 200,
                         qPrintable(
                             QString("start %1, tick %2 at ms %3").arg(starts[i]).arg(k).arg(millisecondOf(ticks[k]))));
            }
        }
    }

    void ticksOnlyWhileObserved() {
        BoundaryTicker ticker(clockStartingAt(milliseconds(900)));
        Recorder recorder(ticker);
        QVERIFY(!ticker.latest());

        ticker.observe();
        ticker.observe();
        ticker.unobserve();  // one observer left: still ticking
        QTest::qWait(1200);
        const std::size_t whileObserved = recorder.ticks.size();
        QVERIFY(whileObserved >= 2);

        ticker.unobserve();
        QTest::qWait(1200);
        QCOMPARE(recorder.ticks.size(), whileObserved);

        ticker.observe();  // observed again: a tick at once
        QCOMPARE(recorder.ticks.size(), whileObserved + 1);
        ticker.unobserve();
    }

    void anObserverLeavingDuringATickStopsIt() {
        BoundaryTicker ticker(clockStartingAt(milliseconds(950)));
        ticker.observe();
        int ticks = 0;
        connect(&ticker, &BoundaryTicker::ticked, this, [&] {
            ++ticks;
            ticker.unobserve();
        });
        QTest::qWait(1300);
        QCOMPARE(ticks, 1);
    }
};

}  // namespace zelvio

QTEST_GUILESS_MAIN(zelvio::BoundaryTickerTest)
#include "boundary_ticker_test.moc"
