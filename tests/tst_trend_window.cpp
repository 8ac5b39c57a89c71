// Polled readings from a pty reach the trend chart and the CSV recording, in order, with
// the values the status bar shows; the new page fits the tab bar.
#include "UiHelpers.h"
#include "device/Format.h"
#include "record/RecordControls.h"
#include "trend/TrendPage.h"
#include "trend/TrendSeries.h"

#include <QChartView>
#include <QLineSeries>
#include <QListWidget>
#include <QTabBar>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {
// The number in a status panel: "蓄电池电压：12.57V" -> "12.57".
QString panelNumber(TForm_Main *f, int panel) {
    const QString text = f->StatusBar1->panelText(panel);
    const qsizetype start = text.indexOf(u'：') + 1;
    qsizetype end = start;
    while (end < text.size() &&
           (text[end].isDigit() || text[end] == QLocale().decimalPoint() || text[end] == u'-'))
        ++end;
    return text.mid(start, end - start);
}

QString twoDecimals(double v) {
    return quorvel::formatFixed2(v, QLocale().decimalPoint().front());
}

QStringList csvLines(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}
} // namespace

class TestTrendWindow : public QObject {
    Q_OBJECT
  private slots:
    void pageFitsTheTabBar() {
        CreateForms();
        TForm_Main *f = Form_Main;
        QCOMPARE(f->size(), QSize(827, 486));
        auto *page = f->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
        QVERIFY(page);
        const int index = f->PageControl1->indexOf(page);
        QCOMPARE(f->PageControl1->tabText(index), QStringLiteral("趋势"));
        // The pages of the original window keep their places.
        QCOMPARE(f->PageControl1->indexOf(f->TabSheet1), 0);
        QVERIFY(index > f->PageControl1->indexOf(f->TabSheet5));
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QTabBar *bar = f->PageControl1->tabBar();
        QVERIFY2(bar->tabRect(bar->count() - 1).right() < f->PageControl1->width(),
                 "the last tab is cut off");
        // Every series can be chosen, the five supply and board readings are drawn at start.
        auto *list = page->findChild<QListWidget *>(QStringLiteral("lst_TrendSeries"));
        QCOMPARE(list->count(), trend::kSeriesCount);
        for (int s = 0; s < trend::kSeriesCount; ++s)
            QCOMPARE(page->lineOf(s) != nullptr, s < 5);
        list->item(trend::kPulse)->setCheckState(Qt::Checked);
        QVERIFY(page->lineOf(trend::kPulse));
        list->item(0)->setCheckState(Qt::Unchecked);
        QVERIFY(!page->lineOf(0));
        DestroyForms();
    }

    void pollingFeedsChartAndCsv() {
        QTemporaryDir dir;
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        QList<quint16> image(170, 0);
        image[108] = 650;
        image[109] = 700;
        image[110] = 10;
        image[111] = 1000;
        image[112] = 25;
        image[119] = 0;
        image[120] = 300;
        Responder logger(t.peer, image);
        auto *page = f->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
        auto *controls = f->findChild<record::RecordControls *>(QStringLiteral("RecordControls"));
        QVERIFY(page && controls);
        page->setSeriesShown(trend::kPulse, true);
        QVERIFY(controls->startRecording(dir.filePath("run.csv")));

        // Each reading differs from the one before; the status bar is read as it is shown.
        QList<QStringList> shown;
        QObject::connect(f, &TForm_Main::sensorBlockShown, f, [&] {
            shown.append({panelNumber(f, 0), panelNumber(f, 1), panelNumber(f, 2),
                          panelNumber(f, 3), panelNumber(f, 4), f->lbl_Puls->text()});
            logger.image[108] += 13;
            logger.image[110] += 1;
            logger.image[112] += 1;
            logger.image[120] += 7;
        });
        f->btn_ConnectOstrelClick(); // system read, then polling once a second
        QVERIFY(waitUntil([&] { return shown.size() >= 3; }, 8000));
        f->Timer1->setEnabled(false);
        PauseMs(1200); // a poll already on the line may still land
        const int n = int(shown.size());
        QVERIFY(n >= 3);

        // Chart: one point per reading, in time order, the values of the status bar.
        QCOMPARE(page->history().size(), n);
        const QList<QPointF> bat = page->lineOf(0)->points();
        const QList<QPointF> temp = page->lineOf(4)->points();
        const QList<QPointF> puls = page->lineOf(trend::kPulse)->points();
        QCOMPARE(bat.size(), n);
        QCOMPARE(puls.size(), n);
        for (int i = 0; i < n; ++i) {
            if (i)
                QVERIFY(bat[i].x() >= bat[i - 1].x());
            QCOMPARE(twoDecimals(bat[i].y()), shown[i][0]);
            QCOMPARE(twoDecimals(temp[i].y()), shown[i][4]);
            QCOMPARE(QString::number(puls[i].y()), shown[i][5]);
        }

        // CSV: a header and one row per reading, in order, same values.
        controls->stopRecording();
        const QStringList lines = csvLines(dir.filePath("run.csv"));
        QCOMPARE(lines.size(), 1 + n);
        const QStringList header = lines[0].split(u',');
        const int cBat = int(header.indexOf(QStringLiteral("蓄电池电压 (V)")));
        const int cSolar = int(header.indexOf(QStringLiteral("太阳能电压 (V)")));
        const int cPower = int(header.indexOf(QStringLiteral("实时功耗 (mA)")));
        const int cCharge = int(header.indexOf(QStringLiteral("充电电流 (mA)")));
        const int cTemp = int(header.indexOf(QStringLiteral("主板温度 (℃)")));
        const int cPuls = int(header.indexOf(QStringLiteral("脉冲")));
        QVERIFY(cBat > 0 && cSolar > 0 && cPower > 0 && cCharge > 0 && cTemp > 0 && cPuls > 0);
        QDateTime previous;
        for (int i = 0; i < n; ++i) {
            const QStringList row = lines[1 + i].split(u',');
            QCOMPARE(row.size(), header.size());
            const QDateTime when = QDateTime::fromString(row[0], Qt::ISODateWithMs);
            QVERIFY2(when.isValid(), qPrintable(row[0]));
            QVERIFY(!previous.isValid() || when >= previous);
            previous = when;
            QCOMPARE(twoDecimals(row[cBat].toDouble()), shown[i][0]);
            QCOMPARE(twoDecimals(row[cSolar].toDouble()), shown[i][1]);
            QCOMPARE(twoDecimals(row[cPower].toDouble()), shown[i][2]);
            QCOMPARE(twoDecimals(row[cCharge].toDouble()), shown[i][3]);
            QCOMPARE(twoDecimals(row[cTemp].toDouble()), shown[i][4]);
            QCOMPARE(row[cPuls], shown[i][5]);
        }
    }

    // A paused chart keeps collecting and shows it all on resume; a zoom keeps its span.
    void pauseAndZoom() {
        CreateForms();
        auto *page = Form_Main->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
        // On screen, so that the plot is wide enough to keep every one of these few points.
        Form_Main->GroupBox2->setEnabled(true);
        Form_Main->PageControl1->setCurrentWidget(page);
        Form_Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form_Main));
        std::vector<float> v(trend::kSeriesCount, 1.0f);
        page->addSample(1000000, v);
        page->setPaused(true);
        v[0] = 2;
        page->addSample(1001000, v);
        QCOMPARE(page->lineOf(0)->count(), 1);
        page->setPaused(false);
        QCOMPARE(page->lineOf(0)->count(), 2);
        for (int i = 2; i < 10; ++i)
            page->addSample(1000000 + i * 1000, v);
        page->zoomTo(1003000, 1005000);
        QCOMPARE(page->lineOf(0)->count(), 3);
        page->addSample(1010000, v);
        QCOMPARE(page->lineOf(0)->count(), 3);
        page->zoomAll();
        QCOMPARE(page->lineOf(0)->count(), 11);
        DestroyForms();
    }

    void savePngAndRefusedRecording() {
        QTemporaryDir dir;
        CreateForms();
        auto *page = Form_Main->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
        page->resize(480, 300);
        QCOMPARE(page->savePng(dir.filePath("chart.png")), QString());
        QImage png(dir.filePath("chart.png"));
        QVERIFY(!png.isNull());
        QVERIFY(!page->savePng(dir.filePath("no/such/folder.png")).isEmpty());
        // The disk refuses the recording's first row: a clear message, recording stops.
        auto *controls =
            Form_Main->findChild<record::RecordControls *>(QStringLiteral("RecordControls"));
        BoxCatcher boxes;
        QVERIFY(!controls->startRecording(dir.filePath("no/such/folder/run.csv")));
        QVERIFY(waitUntil([&] { return !boxes.texts.isEmpty(); }, 3000));
        QVERIFY(boxes.texts[0].startsWith(QStringLiteral("无法开始记录到 ") +
                                          dir.filePath("no/such/folder/run.csv")));
        QVERIFY(!controls->recorder().isRecording());
        DestroyForms();
    }

    // The file may not grow past a limit (as a full disk): the row that crosses it fails,
    // the recording stops with a message, and the file ends with the last whole row.
    void refusedRowStopsRecording() {
        QTemporaryDir dir;
        CreateForms();
        TForm_Main *f = Form_Main;
        auto *controls = f->findChild<record::RecordControls *>(QStringLiteral("RecordControls"));
        QVERIFY(controls->startRecording(dir.filePath("run.csv")));
        emit f->sensorBlockShown();
        const qint64 oneRow = QFileInfo(dir.filePath("run.csv")).size();
        QCOMPARE(controls->recorder().rows(), 1);

        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = rlim_t(oneRow + 40); // the next row does not fit whole
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        BoxCatcher boxes;
        emit f->sensorBlockShown();
        setrlimit(RLIMIT_FSIZE, &old);

        QVERIFY(waitUntil([&] { return !boxes.texts.isEmpty(); }, 3000));
        QVERIFY2(boxes.texts[0].startsWith(
                     QStringLiteral("写入 %1 失败：").arg(dir.filePath("run.csv"))),
                 qPrintable(boxes.texts[0]));
        QVERIFY(boxes.texts[0].contains(QStringLiteral("记录已停止")));
        QVERIFY(!controls->recorder().isRecording());
        QCOMPARE(QFileInfo(dir.filePath("run.csv")).size(), oneRow);
        QCOMPARE(csvLines(dir.filePath("run.csv")).size(), 2);
        // Later readings write nothing.
        emit f->sensorBlockShown();
        QCOMPARE(QFileInfo(dir.filePath("run.csv")).size(), oneRow);
        DestroyForms();
    }
};

QUORVEL_UI_TEST_MAIN(TestTrendWindow)
#include "tst_trend_window.moc"
