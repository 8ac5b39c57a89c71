// The trend's history and its decimation to the chart's width.
#include "trend/TrendHistory.h"
#include "trend/TrendSeries.h"

#include <QTest>
#include <cmath>

using Points = QList<QPointF>;
using Times = std::vector<qint64>;
using Values = std::vector<float>;
// QTest columns need registered metatypes, so the std::vector aliases are declared here.
Q_DECLARE_METATYPE(Times)
Q_DECLARE_METATYPE(Values)

class TestTrendHistory : public QObject {
    Q_OBJECT
  private slots:
    void decimate_data() {
        QTest::addColumn<Times>("t");
        QTest::addColumn<Values>("v");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("buckets");
        QTest::addColumn<Points>("expected");
        QTest::newRow("empty") << Times{} << Values{} << qint64(0) << qint64(10) << 2 << Points{};
        // Three points with two buckets come back unchanged: keeping two points per bucket would
        // remove nothing.
        QTest::newRow("few points kept as they are")
            << Times{0, 1, 2} << Values{5, 6, 7} << qint64(0) << qint64(10) << 2
            << Points{{0, 5}, {1, 6}, {2, 7}};
        // Both ends of the range are inclusive, so t = 1 and t = 3 stay.
        QTest::newRow("range cuts both ends")
            << Times{0, 1, 2, 3, 4} << Values{1, 2, 3, 4, 5} << qint64(1) << qint64(3) << 10
            << Points{{1, 2}, {2, 3}, {3, 4}};
        // 8 samples over 2 buckets of 4: each keeps its min and max, in time order.
        QTest::newRow("min then max")
            << Times{0, 1, 2, 3, 4, 5, 6, 7} << Values{5, 1, 3, 9, 2, 2, 2, 2} << qint64(0)
            << qint64(7) << 2 << Points{{1, 1}, {3, 9}, {4, 2}};
        // The first bucket holds values 5, 9, 3, 1: its max 9 at t = 1 comes before its min 1 at t
        // = 3, so the points follow time, not min-then-max. The second bucket holds 4, 0, 8, 4:
        // min 0 at t = 5, then max 8 at t = 6. In "min then max", the bucket of four 2s gives a
        // single point, because its min and max are the same sample.
        QTest::newRow("max then min")
            << Times{0, 1, 2, 3, 4, 5, 6, 7} << Values{5, 9, 3, 1, 4, 0, 8, 4} << qint64(0)
            << qint64(7) << 2 << Points{{1, 9}, {3, 1}, {5, 0}, {6, 8}};
        // A one-sample spike survives any amount of decimation.
        Times t(1000);
        Values v(1000, 1.0f);
        for (int i = 0; i < 1000; ++i)
            t[i] = i * 1000;
        // Sample 617 sits at time 617000.
        v[617] = 50;
        // With one bucket, the min is the first of the equal 1s, at t = 0, and the max is the
        // spike.
        QTest::newRow("spike kept")
            << t << v << qint64(0) << qint64(999000) << 1 << Points{{0, 1}, {617000, 50}};
        Values withNan = {1, NAN, 3, NAN, NAN, NAN};
        // The NaNs are ignored, so the min is 1 at t = 0 and the max is 3 at t = 2.
        QTest::newRow("NaN skipped") << Times{0, 1, 2, 3, 4, 5} << withNan << qint64(0) << qint64(5)
                                     << 1 << Points{{0, 1}, {2, 3}};
        // The range ends before the first time, 10, so nothing is in it.
        QTest::newRow("range before the data")
            << Times{10, 11} << Values{1, 2} << qint64(0) << qint64(5) << 4 << Points{};
        // When from is after to, the result is empty.
        QTest::newRow("reversed range")
            << Times{0, 1} << Values{1, 2} << qint64(5) << qint64(0) << 4 << Points{};
    }
    void decimate() {
        QFETCH(Times, t);
        QFETCH(Values, v);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, buckets);
        QFETCH(Points, expected);
        QCOMPARE(trend::decimateMinMax(t, v, from, to, buckets), expected);
    }

    // Whatever the length, the result never holds more than two points per bucket, and the
    // overall min and max are in it.
    void decimateIsBoundedByWidth_data() {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("buckets");
        QTest::newRow("a day into 450 px") << 86400 << 450;
        QTest::newRow("a day into 1 px") << 86400 << 1;
        QTest::newRow("uneven") << 1001 << 7;
    }
    void decimateIsBoundedByWidth() {
        QFETCH(int, samples);
        QFETCH(int, buckets);
        trend::TrendHistory h(1, samples);
        for (int i = 0; i < samples; ++i) {
            // A sine of amplitude 10 with a +100 spike at sample samples/3.
            const float x = float(std::sin(i * 0.001) * 10 + (i == samples / 3 ? 100 : 0));
            h.append(qint64(i) * 1000, std::span<const float>(&x, 1));
        }
        const Points p = h.decimated(0, h.firstTime(), h.lastTime(), buckets);
        QVERIFY(p.size() <= 2 * buckets);
        // Each bucket that holds a sample yields at least one point.
        QVERIFY(p.size() >= std::min(samples, buckets));
        double lo = 1e9, hi = -1e9;
        for (int i = 0; i < p.size(); ++i) {
            lo = std::min(lo, p[i].y());
            hi = std::max(hi, p[i].y());
            if (i)
                QVERIFY(p[i].x() > p[i - 1].x());
        }
        // The spike is recomputed with the same expression, so an exact compare holds.
        const float spike = float(std::sin((samples / 3) * 0.001) * 10 + 100);
        QCOMPARE(hi, double(spike));
        // sin(i × 0.001) reaches −10 near i ≈ 4712 and completes its cycle near i ≈ 6283, so only
        // long runs must contain the trough.
        QVERIFY(lo <= -9.99 || samples < 6300);
    }

    void historyKeepsAtLeastItsCapacity_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("appended");
        QTest::newRow("not full") << 100 << 50;
        QTest::newRow("full") << 100 << 100;
        QTest::newRow("past full") << 100 << 1000;
        QTest::newRow("a day") << 86400 << 86400 + 5000;
    }
    void historyKeepsAtLeastItsCapacity() {
        QFETCH(int, capacity);
        QFETCH(int, appended);
        trend::TrendHistory h(2, capacity);
        for (int i = 0; i < appended; ++i) {
            // The two series are mirror images, so a misaligned series shows up against the times.
            const float v[2] = {float(i), float(-i)};
            h.append(i, v);
        }
        QVERIFY(h.size() >= std::min(capacity, appended));
        // The allowed size is the capacity, plus 1/16 of it as slack, plus one block. For example,
        // a capacity of 100 allows 106 + kBlock.
        const int room = capacity + capacity / 16 + trend::TrendHistory::kBlock;
        QVERIFY(h.size() <= room);
        // The newest are the ones kept, in order, both series in step with the times.
        QCOMPARE(h.lastTime(), qint64(appended - 1));
        for (int i = 0; i < h.size(); ++i) {
            const qint64 t = appended - h.size() + i;
            QCOMPARE(h.times()[i], t);
            QCOMPARE(h.series(0)[i], float(t));
            QCOMPARE(h.series(1)[i], float(-t));
        }
        // Room for the samples and their blocks' extremes, never more than the capacity
        // and its slack.
        const std::size_t blocks = std::size_t(room / trend::TrendHistory::kBlock + 1);
        // Each sample costs 8 bytes for its qint64 time and 4 bytes for each of its two floats,
        // and each block holds one BlockExtremes per series.
        QVERIFY(h.memoryBytes() <=
                std::size_t(room) * (8 + 2 * 4) + 2 * blocks * sizeof(trend::BlockExtremes));
    }

    // The history's own decimation skips whole blocks by their extremes; it must give
    // exactly what a scan of every value gives: the same first of equal values, NaN
    // skipped, also after the oldest samples were dropped and for ranges cut anywhere.
    void blockDecimationEqualsScan_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("appended");
        QTest::addColumn<int>("levels"); // few levels: many equal values
        QTest::addColumn<int>("nanEvery");
        QTest::addColumn<int>("buckets");
        QTest::newRow("a day, noisy") << 86400 << 86400 << 100000 << 0 << 450;
        // 5555 samples into a capacity of 1000 forces the oldest samples out before decimating.
        QTest::newRow("after drops") << 1000 << 5555 << 1000 << 0 << 37;
        QTest::newRow("equal values") << 2000 << 2000 << 3 << 0 << 50;
        QTest::newRow("with gaps") << 2000 << 3000 << 50 << 7 << 60;
        // A nanEvery of 1 makes the first 64 samples NaN.
        QTest::newRow("a block all gaps") << 640 << 640 << 50 << 1 << 10;
        QTest::newRow("slices under a block") << 5000 << 5000 << 1000 << 0 << 400;
    }
    void blockDecimationEqualsScan() {
        QFETCH(int, capacity);
        QFETCH(int, appended);
        QFETCH(int, levels);
        QFETCH(int, nanEvery);
        QFETCH(int, buckets);
        trend::TrendHistory h(1, capacity);
        quint32 seed = 12345;
        for (int i = 0; i < appended; ++i) {
            // A fixed seed keeps every run the same. The low bits of this linear generator repeat
            // quickly, so the shift by 8 drops them.
            seed = seed * 1664525u + 1013904223u;
            float x = float((seed >> 8) % quint32(levels));
            // A nanEvery of 0 means no NaNs. Any other value above 1 marks every nanEvery-th
            // sample, starting with sample 0.
            if (nanEvery == 1 ? i < 64 : nanEvery && i % nanEvery == 0)
                x = NAN;
            h.append(qint64(i) * 1000, {&x, 1});
        }
        const qint64 first = h.firstTime(), last = h.lastTime();
        // The ranges are the whole span, a span cut inside both ends, a span past both ends, and a
        // window starting 33 s in that is about 40 samples per bucket wide.
        const std::pair<qint64, qint64> ranges[] = {
            {first, last}, {first + 17000, last - 29000}, {first - 5000, last + 5000},
            {first + 33000, first + 33000 + 40 * 1000 * qint64(buckets)}};
        for (auto [from, to] : ranges) {
            const Points viaBlocks = h.decimated(0, from, to, buckets);
            // The scan over every value is the reference that the block-skipping path must equal
            // point for point.
            QCOMPARE(viaBlocks, trend::decimateMinMax(h.times(), h.series(0), from, to, buckets));
            QVERIFY(!viaBlocks.isEmpty());
        }
    }

    void historyOrderSurvivesAClockSetBack() {
        trend::TrendHistory h(1, 10);
        const float x = 1;
        h.append(5000, {&x, 1});
        // The earlier time does not go in as it is: the second stored time reads 5000, so the
        // times never step backwards.
        h.append(3000, {&x, 1});
        QCOMPARE(h.times()[1], qint64(5000));
    }

    void sampleOfAReading() {
        TQuorvelPAR par;
        // s[0] is BatVolt divided by 1000: 12568.335 → 12.568335.
        par.BatVolt = 12568.335;
        par.SolarVolt = 0;
        par.PowerCur = 35.156;
        par.ChargeCur = 585.9;
        par.BoardTemp = 25;
        par.ADC[0] = 7;
        par.ADC[15] = 65535;
        par.DS[0] = 3;
        par.DS[15] = 4;
        par.Puls = 300;
        const std::vector<float> s = trend::sampleOf(par);
        QCOMPARE(int(s.size()), trend::kSeriesCount);
        QCOMPARE(int(trend::seriesInfos().size()), trend::kSeriesCount);
        QCOMPARE(s[0], 12.568335f);
        QCOMPARE(s[2], 35.156f);
        QCOMPARE(s[3], 585.9f);
        QCOMPARE(s[4], 25.0f);
        // kFirstAdc and kFirstDs are the offsets of the 16 ADC and the 16 DS slots in the sample,
        // and kPulse is the offset of the pulse count.
        QCOMPARE(s[trend::kFirstAdc], 7.0f);
        QCOMPARE(s[trend::kFirstAdc + 15], 65535.0f);
        QCOMPARE(s[trend::kFirstDs], 3.0f);
        QCOMPARE(s[trend::kFirstDs + 15], 4.0f);
        QCOMPARE(s[trend::kPulse], 300.0f);
        QCOMPARE(trend::seriesInfos()[trend::kPulse].name, QStringLiteral("脉冲"));
        QCOMPARE(trend::seriesInfos()[trend::kFirstAdc + 15].name, QStringLiteral("通道16"));
    }
};

QTEST_GUILESS_MAIN(TestTrendHistory)
#include "tst_trend_history.moc"
