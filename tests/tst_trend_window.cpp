// Polled readings from a pty reach the trend chart and the CSV recording, in order, with
// the values the status bar shows; the new page fits the tab bar. A damaged block reaches
// neither, nor the export; every save says when it failed and keeps the file before.
#include "app/TApplication.h"
#include "FailingDisk.h"
#include "SaveTargets.h"
#include "UiHelpers.h"
#include "device/Format.h"
#include "record/RecordControls.h"
#include "trend/TrendPage.h"
#include "trend/TrendSeries.h"
#include "trend/TrendWindow.h"

#include <QChartView>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>

#include <QWheelEvent>

#include <fcntl.h>
#include <optional>

namespace {
constexpr qint64 kT0 = 1765000000000; // 2025-12-06, UTC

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

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A whole reply of that block, as the window receives it; damaged: its CRC is wrong.
QByteArray blockReply(const QList<quint16> &image, int first, int count, bool damaged) {
    QByteArray reply = makeReply(image.mid(first, count));
    if (damaged)
        reply[reply.size() - 1] = char(reply.back() ^ 0x5A);
    return reply;
}

// Feeds one reply through the window's receive path, as if it had just been asked for.
void receive(TForm_Main *f, int readKind, const QByteArray &reply) {
    ReadKind = readKind;
    Guard([&] { f->DispatchReply(reply); });
}

using savetargets::Target;

// The window shown with the trend page in front and samples a second apart.
trend::TrendPage *shownTrendPage(int samples) {
    CreateForms();
    auto *page = Form_Main->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
    Form_Main->GroupBox2->setEnabled(true); // as with the port open
    Form_Main->PageControl1->setCurrentWidget(page);
    Form_Main->show();
    if (!QTest::qWaitForWindowExposed(Form_Main))
        return nullptr;
    std::vector<float> v(trend::kSeriesCount, 1.0f);
    page->setPaused(true); // drawn once, at the end
    for (int i = 0; i < samples; ++i) {
        v[0] = float(i % 7);
        page->addSample(kT0 + i * 1000, v);
    }
    page->setPaused(false);
    return page;
}

QDateTimeAxis *timeAxis(trend::TrendPage *page) {
    return qobject_cast<QDateTimeAxis *>(page->view()->chart()->axes(Qt::Horizontal).value(0));
}
qint64 axisFrom(trend::TrendPage *page) {
    return timeAxis(page)->min().toMSecsSinceEpoch();
}
qint64 axisTo(trend::TrendPage *page) {
    return timeAxis(page)->max().toMSecsSinceEpoch();
}

// The point in the chart view's viewport at fraction fx of the plot's width.
QPoint plotPoint(trend::TrendPage *page, double fx) {
    QChartView *view = page->view();
    const QRectF plot = view->chart()->plotArea();
    return view->mapFromScene(
        view->chart()->mapToScene(QPointF(plot.left() + fx * plot.width(), plot.center().y())));
}

// The time at a viewport point, from the time axis and the plot as they are now.
double timeAt(trend::TrendPage *page, QPoint point) {
    QChartView *view = page->view();
    const QRectF plot = view->chart()->plotArea();
    const double x = view->chart()->mapFromScene(view->mapToScene(point)).x();
    const double f = (x - plot.left()) / plot.width();
    return double(axisFrom(page)) + f * double(axisTo(page) - axisFrom(page));
}

// Pixels darker than mid-grey in rows [top, bottom) of the image.
int darkPixels(const QImage &image, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}
// Types path into the next save dialog and accepts it, as a user would.
// Answers the save dialogs of the window's features with a name typed without its suffix.
struct SaveDialogAnswer {
    explicit SaveDialogAnswer(QString path) {
        TApplication::SetSaveDialog([this, path](const QString &, QString *) {
            ++seen;
            return path;
        });
    }
    ~SaveDialogAnswer() { TApplication::SetSaveDialog({}); }
    int seen = 0;
};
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
            for (int c : {cBat, cSolar, cPower, cCharge}) // as shown, not a binary fraction
                QCOMPARE(row[c], QString::number(row[c].toDouble(), 'f', 2));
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
        QTemporaryDir dir; // a picture taken meanwhile leaves the chart paused
        QCOMPARE(page->savePng(dir.filePath("paused.png")), QString());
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
        emit f->sensorBlockAccepted();
        const qint64 oneRow = QFileInfo(dir.filePath("run.csv")).size();
        QCOMPARE(controls->recorder().rows(), 1);

        BoxCatcher boxes;
        {
            FileSizeLimit limit(rlim_t(oneRow + 40)); // the next row does not fit whole
            QVERIFY(limit.active());
            emit f->sensorBlockAccepted();
        }

        QVERIFY(waitUntil([&] { return !boxes.texts.isEmpty(); }, 3000));
        QVERIFY2(boxes.texts[0].startsWith(
                     QStringLiteral("写入 %1 失败：").arg(dir.filePath("run.csv"))),
                 qPrintable(boxes.texts[0]));
        QVERIFY(boxes.texts[0].contains(QStringLiteral("记录已停止")));
        QVERIFY(!controls->recorder().isRecording());
        QCOMPARE(QFileInfo(dir.filePath("run.csv")).size(), oneRow);
        QCOMPARE(csvLines(dir.filePath("run.csv")).size(), 2);
        // Later readings write nothing.
        emit f->sensorBlockAccepted();
        QCOMPARE(QFileInfo(dir.filePath("run.csv")).size(), oneRow);
        DestroyForms();
    }

    // A damaged sensor block is shown as always, but it is no reading: no row, no point on
    // the chart. A damaged system block is not what 导出参数 writes.
    void damagedBlocksAreNotData() {
        QTemporaryDir dir;
        CreateForms();
        TForm_Main *f = Form_Main;
        f->GroupBox2->setEnabled(true); // as with the port open
        auto *page = f->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
        auto *controls = f->findChild<record::RecordControls *>(QStringLiteral("RecordControls"));
        auto *exportButton = f->findChild<QPushButton *>(QStringLiteral("btn_ExportPars"));
        QVERIFY(page && controls && exportButton);
        QVERIFY(controls->startRecording(dir.filePath("run.csv")));
        QList<quint16> image(170, 0);
        const auto sensor = [&](quint16 battery, bool damaged) {
            image[108] = battery;
            receive(f, 100,
                    blockReply(image, quorvel::kSensorFirst, quorvel::kSensorCount, damaged));
        };
        sensor(650, false);
        sensor(60000, true); // a noisy line: a spike
        QVERIFY(f->StatusBar1->panelText(0).contains(
            twoDecimals(60000 * quorvel::kVoltPerCount / 1000)));
        QVERIFY(!f->LastSensorBlockGood());
        sensor(651, false);
        controls->stopRecording();

        QCOMPARE(page->history().size(), 2);
        const QList<QPointF> bat = page->lineOf(0)->points();
        QCOMPARE(bat.size(), 2);
        QCOMPARE(twoDecimals(bat[0].y()), twoDecimals(650 * quorvel::kVoltPerCount / 1000));
        QCOMPARE(twoDecimals(bat[1].y()), twoDecimals(651 * quorvel::kVoltPerCount / 1000));
        const QStringList lines = csvLines(dir.filePath("run.csv"));
        QCOMPARE(lines.size(), 3);
        const int cBat = int(lines[0].split(u',').indexOf(QStringLiteral("蓄电池电压 (V)")));
        QCOMPARE(twoDecimals(lines[1].split(u',')[cBat].toDouble()), twoDecimals(bat[0].y()));
        QCOMPARE(twoDecimals(lines[2].split(u',')[cBat].toDouble()), twoDecimals(bat[1].y()));

        // Export: nothing to export before a good system block, then the last good one.
        const auto system = [&](quint16 equId, bool damaged) {
            image[1] = equId;
            receive(f, 0, blockReply(image, quorvel::kSystemFirst, quorvel::kSystemCount, damaged));
        };
        system(111, true);
        QVERIFY(!exportButton->isEnabled());
        system(777, false);
        QVERIFY(exportButton->isEnabled());
        system(999, true);
        QCOMPARE(f->edt_EquId->text(), QStringLiteral("999"));
        controls->setFileNameAsker(
            [&](const QString &, const QString &, QString *filter, QFileDialog::Options) {
                *filter = QStringLiteral("JSON 文件 (*.json)");
                return dir.filePath("pars");
            });
        BoxCatcher boxes;
        QTest::mouseClick(exportButton, Qt::LeftButton);
        const QByteArray json = readAll(dir.filePath("pars.json"));
        QVERIFY2(json.contains("\"id_code\": 777"), json.constData());
        QVERIFY(boxes.texts.isEmpty());
        DestroyForms();
    }

    // The recording's file removed or renamed: the next reading stops it with a box.
    void lostFileStopsRecordingWithABox_data() {
        QTest::addColumn<bool>("removed");
        QTest::newRow("removed") << true;
        QTest::newRow("renamed") << false;
    }
    void lostFileStopsRecordingWithABox() {
        QFETCH(bool, removed);
        QTemporaryDir dir;
        CreateForms();
        TForm_Main *f = Form_Main;
        f->GroupBox2->setEnabled(true); // as with the port open
        auto *controls = f->findChild<record::RecordControls *>(QStringLiteral("RecordControls"));
        const QString path = dir.filePath("run.csv");
        QVERIFY(controls->startRecording(path));
        emit f->sensorBlockAccepted();
        QVERIFY(removed ? QFile::remove(path) : QFile::rename(path, dir.filePath("moved.csv")));
        BoxCatcher boxes;
        emit f->sensorBlockAccepted();
        QVERIFY(waitUntil([&] { return !boxes.texts.isEmpty(); }, 3000));
        QCOMPARE(boxes.texts[0],
                 QStringLiteral("记录文件 %1 已被删除或改名，记录已停止。").arg(path));
        QVERIFY(!controls->recorder().isRecording());
        QCOMPARE(f->findChild<QPushButton *>(QStringLiteral("btn_Record"))->text(),
                 QStringLiteral("开始记录…"));
        if (!removed)
            QCOMPARE(csvLines(dir.filePath("moved.csv")).size(), 2);
        QVERIFY(!QFile::exists(path));
        DestroyForms();
    }

    // Rows written are synced once the interval has passed even when no reading follows.
    void pendingRowsAreSyncedWithoutANewReading() {
        QTemporaryDir dir;
        CreateForms();
        TForm_Main *f = Form_Main;
        f->GroupBox2->setEnabled(true); // as with the port open
        auto *controls = f->findChild<record::RecordControls *>(QStringLiteral("RecordControls"));
        qint64 now = 0;
        QList<qint64> syncs;
        controls->recorder().setClock([&] { return now; });
        controls->recorder().setSyncer([&](QFileDevice &) {
            syncs << now;
            return QString();
        });
        QVERIFY(controls->startRecording(dir.filePath("run.csv")));
        now = record::CsvRecorder::kSyncMs - 1;
        emit f->sensorBlockAccepted();
        QVERIFY(syncs.isEmpty());
        // The window's timer is due at once on the clock of the test.
        now = record::CsvRecorder::kSyncMs + 5;
        QVERIFY(waitUntil([&] { return !syncs.isEmpty(); }, 3000));
        QCOMPARE(syncs, QList<qint64>{record::CsvRecorder::kSyncMs + 5});
        QVERIFY(controls->recorder().isRecording());
        DestroyForms();
    }

    // Typed without a suffix, the name gets one: when that names a file that exists, the
    // user is asked about that file, and No leaves it alone.
    void exportAsksAboutTheNameWithItsSuffix_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QByteArray>("start"); // of the file afterwards
        QTest::newRow("new name") << false << false << 0 << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("exists, replaced") << true << true << 1 << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("exists, kept") << true << false << 1 << QByteArray("old");
    }
    void exportAsksAboutTheNameWithItsSuffix() {
        QFETCH(bool, exists);
        QFETCH(bool, yes);
        QFETCH(int, questions);
        QFETCH(QByteArray, start);
        QTemporaryDir dir;
        const QString target = dir.filePath("params.csv");
        if (exists)
            QVERIFY(savetargets::makeTarget(Target::File, target));
        CreateForms();
        TForm_Main *f = Form_Main;
        f->GroupBox2->setEnabled(true); // as with the port open
        auto *controls = f->findChild<record::RecordControls *>(QStringLiteral("RecordControls"));
        emit f->systemBlockAccepted();
        controls->setFileNameAsker(
            [&](const QString &, const QString &, QString *filter, QFileDialog::Options) {
                *filter = QStringLiteral("CSV 文件 (*.csv)");
                return dir.filePath("params");
            });
        QuestionAnswer answer(yes);
        QTest::mouseClick(f->findChild<QPushButton *>(QStringLiteral("btn_ExportPars")),
                          Qt::LeftButton);
        QCOMPARE(answer.texts.size(), questions);
        if (questions)
            QCOMPARE(answer.texts[0], QStringLiteral("%1 已存在。\n要替换它吗？").arg(target));
        QVERIFY(readAll(target).startsWith(start));
        QVERIFY(!QFile::exists(dir.filePath("params")));
        DestroyForms();
    }

    // The PNG and the export, through their buttons: a target that is not a regular file,
    // or a disk that takes no more, gives a box, and what was there stays as it was.
    void failedSavesSayWhyAndKeepTheOldFile_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Target>("present");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("boxStart");
        for (const auto &[button, name, box] :
             {std::tuple{"btn_TrendSavePng", "chart.png", "无法保存 "},
              std::tuple{"btn_ExportPars", "pars.csv", "无法导出到 "}}) {
            const QByteArray b = QByteArray(button) + ": ";
            QTest::newRow(b + "folder") << button << name << Target::Folder << false << box;
            QTest::newRow(b + "FIFO") << button << name << Target::Fifo << false << box;
            QTest::newRow(b + "socket") << button << name << Target::Socket << false << box;
            QTest::newRow(b + "link to nowhere")
                << button << name << Target::DanglingLink << false << box;
            QTest::newRow(b + "full disk") << button << name << Target::File << true << box;
        }
    }
    void failedSavesSayWhyAndKeepTheOldFile() {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(Target, present);
        QFETCH(bool, fullDisk);
        QFETCH(QString, boxStart);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(savetargets::makeTarget(present, path));
        // A reader keeps a FIFO from blocking a writer that should not be there at all.
        const int reader = present == Target::Fifo
                               ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK)
                               : -1;
        CreateForms();
        TForm_Main *f = Form_Main;
        f->GroupBox2->setEnabled(true); // as with the port open
        auto *page = f->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
        auto *controls = f->findChild<record::RecordControls *>(QStringLiteral("RecordControls"));
        page->resize(480, 300);
        emit f->systemBlockAccepted();
        page->setFileNameAsker([&] { return path; });
        controls->setFileNameAsker(
            [&](const QString &, const QString &, QString *filter, QFileDialog::Options) {
                *filter = QStringLiteral("CSV 文件 (*.csv)");
                return path;
            });
        BoxCatcher boxes;
        {
            std::optional<FileSizeLimit> limit;
            if (fullDisk)
                QVERIFY(limit.emplace(1).active());
            QTest::mouseClick(f->findChild<QPushButton *>(button), Qt::LeftButton);
        }
        QVERIFY(waitUntil([&] { return !boxes.texts.isEmpty(); }, 3000));
        QVERIFY2(boxes.texts[0].startsWith(boxStart + path + u'：'), qPrintable(boxes.texts[0]));
        QCOMPARE(savetargets::targetAt(path), present);
        if (present == Target::File)
            QCOMPARE(readAll(path), QByteArray("old"));
        if (reader >= 0) {
            char c;
            QCOMPARE(::read(reader, &c, 1), ssize_t(0)); // nothing came, no writer is left
            ::close(reader);
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{name});
        DestroyForms();
    }

    // Behind another page the chart is not laid out for every reading; it catches up, with
    // every reading, when its page is shown.
    void hiddenChartCatchesUpWhenShown() {
        CreateForms();
        auto *page = Form_Main->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
        Form_Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form_Main));
        QWidget *system = Form_Main->PageControl1->currentWidget();
        QVERIFY(system != page);
        Form_Main->PageControl1->setCurrentWidget(page);
        auto *line = qobject_cast<QLineSeries *>(page->view()->chart()->series().value(0));
        QVERIFY(line);
        Form_Main->PageControl1->setCurrentWidget(system);
        std::vector<float> v(trend::kSeriesCount, 1.0f);
        for (int i = 0; i < 5; ++i)
            page->addSample(1000000 + i * 1000, v);
        QCOMPARE(line->count(), 0);
        Form_Main->PageControl1->setCurrentWidget(page);
        QCOMPARE(line->count(), 5);
        page->addSample(1000000 + 5 * 1000, v);
        QCOMPARE(line->count(), 6);
        DestroyForms();
    }

    // A plain click on the chart zooms nothing, so the time axis goes on following the
    // readings; a drag with the rubber band fixes it.
    void onlyARubberBandFixesTheTimeAxis() {
        CreateForms();
        auto *page = Form_Main->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
        Form_Main->GroupBox2->setEnabled(true);
        Form_Main->PageControl1->setCurrentWidget(page);
        Form_Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form_Main));
        std::vector<float> v(trend::kSeriesCount, 1.0f);
        for (int i = 0; i < 10; ++i)
            page->addSample(1000000 + i * 1000, v);
        QChartView *view = page->view();
        const QRectF plot = view->chart()->plotArea();
        const auto at = [&](double fx) {
            return view->mapFromScene(view->chart()->mapToScene(
                QPointF(plot.left() + fx * plot.width(), plot.center().y())));
        };
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(0.5));
        QVERIFY(!page->isZoomed());
        page->addSample(1000000 + 60 * 1000, v);
        QCOMPARE(page->lineOf(0)->count(), 11);
        auto *time = qobject_cast<QDateTimeAxis *>(view->chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(time);
        QVERIFY(time->max().toMSecsSinceEpoch() >= 1000000 + 60 * 1000);

        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at(0.2));
        QTest::mouseMove(view->viewport(), at(0.6));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at(0.6));
        QVERIFY(page->isZoomed());
        DestroyForms();
    }

    // The picture is large whatever the page's size, with a title band naming the logger
    // (from its last good system block), the span shown and the series; the page's own
    // chart is left as it was.
    void pictureIsLargeWithATitle() {
        QTemporaryDir dir;
        trend::TrendPage *page = shownTrendPage(600);
        QVERIFY(page);
        TForm_Main *f = Form_Main;
        QVERIFY(page->pictureTitle()[0].startsWith(QStringLiteral("设备未识别")));
        QList<quint16> image(170, 0);
        image[0] = 12;   // 设备号
        image[1] = 4660; // 识别码
        receive(f, 0, blockReply(image, quorvel::kSystemFirst, quorvel::kSystemCount, false));
        image[0] = 99; // a damaged block names no logger
        receive(f, 0, blockReply(image, quorvel::kSystemFirst, quorvel::kSystemCount, true));
        page->zoomTo(kT0 + 100000, kT0 + 400000);
        const QStringList title = page->pictureTitle();
        const QString from =
            QDateTime::fromMSecsSinceEpoch(kT0 + 100000).toString("yyyy-MM-dd HH:mm:ss");
        const QString to = QDateTime::fromMSecsSinceEpoch(kT0 + 400000).toString("HH:mm:ss");
        QCOMPARE(title[0], QStringLiteral("设备号 12  识别码 4660    %1 – %2").arg(from, to));
        QCOMPARE(title[1], QStringLiteral("蓄电池电压 (V), 太阳能电压 (V), 实时功耗 (mA), "
                                          "充电电流 (mA), 主板温度 (℃)"));

        // The chart lays itself out in a posted event: compare settled layouts only.
        const auto settle = [] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        };
        settle();
        const QSizeF chartBefore = page->view()->chart()->size();
        const QRectF plotBefore = page->view()->chart()->plotArea();
        page->setFileNameAsker([&] { return dir.filePath("chart"); }); // typed without ".png"
        BoxCatcher boxes;
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("btn_TrendSavePng")),
                          Qt::LeftButton);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.value(0)));
        QVERIFY(!QFile::exists(dir.filePath("chart")));
        const QImage png(dir.filePath("chart.png"), "PNG");
        QVERIFY(!png.isNull());
        QVERIFY2(png.width() >= 1600 && png.height() >= 900,
                 qPrintable(QStringLiteral("%1x%2").arg(png.width()).arg(png.height())));
        settle();
        QCOMPARE(page->view()->chart()->size(), chartBefore);
        QCOMPARE(page->view()->chart()->plotArea(), plotBefore);
        QCOMPARE(axisFrom(page), kT0 + 100000);
        // Text in the title band, and the chart drawn across the whole width below it.
        const int band = png.height() / 12;
        QVERIFY2(darkPixels(png, 0, band / 2) > 200, "no title line");
        QVERIFY2(darkPixels(png, band / 2, band) > 200, "no series line");
        int drawn = 0;
        for (int y = band; y < png.height(); ++y)
            drawn += png.pixel(png.width() * 15 / 16, y) != qRgb(255, 255, 255);
        QVERIFY2(drawn > 20, "the chart does not reach the picture's right side");
        DestroyForms();
    }

    // The wheel zooms around the pointer: the time under it stays under it, the span shown
    // scales by a step a notch; out past the whole history, all time is shown again.
    void wheelZoomsAroundThePointer_data() {
        QTest::addColumn<double>("at");    // of the plot's width
        QTest::addColumn<int>("delta");    // of the wheel, 120 a notch
        QTest::addColumn<double>("scale"); // of the span, 0: all time
        QTest::newRow("in, left") << 0.25 << 120 << trend::TrendPage::kZoomStep;
        QTest::newRow("in, two notches, right")
            << 0.8 << 240 << std::pow(trend::TrendPage::kZoomStep, 2);
        QTest::newRow("in, half a notch") << 0.5 << 60 << std::sqrt(trend::TrendPage::kZoomStep);
        QTest::newRow("out") << 0.4 << -120 << 1 / trend::TrendPage::kZoomStep;
        QTest::newRow("out past all time") << 0.5 << -1200 << 0.0;
    }
    void wheelZoomsAroundThePointer() {
        QFETCH(double, at);
        QFETCH(int, delta);
        QFETCH(double, scale);
        trend::TrendPage *page = shownTrendPage(1000);
        QVERIFY(page);
        page->zoomTo(kT0 + 300000, kT0 + 500000);
        const QPoint point = plotPoint(page, at);
        const double anchor = timeAt(page, point);
        const double span = double(axisTo(page) - axisFrom(page));
        QWheelEvent wheel(point, page->view()->viewport()->mapToGlobal(point), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page->view()->viewport(), &wheel);
        if (scale == 0) {
            QVERIFY(!page->isZoomed());
            QVERIFY(axisFrom(page) <= kT0 && axisTo(page) >= kT0 + 999000);
        } else {
            QVERIFY(page->isZoomed());
            QVERIFY2(std::abs(double(axisTo(page) - axisFrom(page)) - span * scale) <= 2,
                     qPrintable(QString::number(axisTo(page) - axisFrom(page))));
            QVERIFY2(std::abs(timeAt(page, point) - anchor) <= span / 1000,
                     qPrintable(QString::number(timeAt(page, point) - anchor)));
        }
        DestroyForms();
    }

    // + (or =) and - zoom around the middle, 0 shows all time; the span stays inside the
    // history and no narrower than a second.
    void keysZoom_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<qint64>("from"); // expected, from kT0; -1: all time
        QTest::addColumn<qint64>("to");
        QTest::newRow("+") << QList<int>{Qt::Key_Plus} << qint64(320000) << qint64(480000);
        QTest::newRow("=") << QList<int>{Qt::Key_Equal} << qint64(320000) << qint64(480000);
        QTest::newRow("-") << QList<int>{Qt::Key_Minus} << qint64(275000) << qint64(525000);
        QTest::newRow("+ -") << QList<int>{Qt::Key_Plus, Qt::Key_Minus} << qint64(300000)
                             << qint64(500000);
        QTest::newRow("0") << QList<int>{Qt::Key_0} << qint64(-1) << qint64(-1);
        QTest::newRow("- many") << QList<int>(12, Qt::Key_Minus) << qint64(-1) << qint64(-1);
        QTest::newRow("+ many") << QList<int>(40, Qt::Key_Plus) << qint64(399500) << qint64(400500);
    }
    void keysZoom() {
        QFETCH(QList<int>, keys);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        trend::TrendPage *page = shownTrendPage(1000);
        QVERIFY(page);
        page->zoomTo(kT0 + 300000, kT0 + 500000);
        for (int key : keys)
            QTest::keyClick(page->view(), Qt::Key(key));
        if (from < 0) {
            QVERIFY(!page->isZoomed());
            QVERIFY(axisFrom(page) <= kT0 && axisTo(page) >= kT0 + 999000);
        } else {
            QVERIFY(page->isZoomed());
            QVERIFY2(std::abs(axisFrom(page) - kT0 - from) <= 1,
                     qPrintable(QString::number(axisFrom(page) - kT0)));
            QVERIFY2(std::abs(axisTo(page) - kT0 - to) <= 1,
                     qPrintable(QString::number(axisTo(page) - kT0)));
        }
        DestroyForms();
    }

    // Zoomed in at an end of the history, the span stays inside it.
    void zoomStaysInsideTheHistory() {
        trend::TrendPage *page = shownTrendPage(100);
        QVERIFY(page);
        page->zoomTo(kT0, kT0 + 50000);
        page->zoomBy(1 / trend::TrendPage::kZoomStep, 0);
        QCOMPARE(axisFrom(page), kT0);
        QCOMPARE(axisTo(page), kT0 + 62500);
        page->zoomTo(kT0 + 49000, kT0 + 99000);
        page->zoomBy(1 / trend::TrendPage::kZoomStep, 1);
        QCOMPARE(axisTo(page), kT0 + 99000);
        QCOMPARE(axisFrom(page), kT0 + 99000 - 62500);
        DestroyForms();
    }

    // The hint under the chart says how to zoom, in one line that fits under the chart.
    void hintUnderTheChart() {
        trend::TrendPage *page = shownTrendPage(3);
        QVERIFY(page);
        QLabel *hint = page->hint();
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(),
                 QStringLiteral("滚轮或 +/- 缩放，拖动选取时段，右键缩小，0 显示全部时间"));
        QVERIFY(hint->geometry().top() >= page->view()->geometry().bottom());
        QVERIFY2(hint->fontMetrics().horizontalAdvance(hint->text()) <= page->view()->width(),
                 "the hint is cut off");
        DestroyForms();
    }

    // The button opens the page's chart in a window of its own: the same series and
    // points, resizable and maximisable; it follows new samples and the choice of series
    // both ways, opens once, and the page stays where and as it was.
    void ownWindowShowsTheSameChart() {
        trend::TrendPage *page = shownTrendPage(50);
        QVERIFY(page);
        page->setSeriesShown(trend::kPulse, true);
        page->setSeriesShown(1, false);
        const QSize pageSize = page->size();
        auto *button = page->findChild<QPushButton *>(QStringLiteral("btn_TrendWindow"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        auto *window = page->findChild<trend::TrendPage *>(QStringLiteral("TrendWindow"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("趋势"));
        QVERIFY(window->minimumSize() != window->maximumSize());
        QVERIFY(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!window->findChild<QPushButton *>(QStringLiteral("btn_TrendWindow"))->isVisible());
        for (int s = 0; s < trend::kSeriesCount; ++s)
            QCOMPARE(window->lineOf(s) != nullptr, page->lineOf(s) != nullptr);
        QCOMPARE(window->lineOf(0)->points(), page->lineOf(0)->points());
        QCOMPARE(window->lineOf(trend::kPulse)->points(), page->lineOf(trend::kPulse)->points());

        // New samples and a choice of series in either reach both.
        std::vector<float> v(trend::kSeriesCount, 42.0f);
        page->addSample(kT0 + 60000, v);
        QCOMPARE(window->history().size(), 51);
        QCOMPARE(window->lineOf(0)->points().last(), QPointF(double(kT0 + 60000), 42.0));
        page->setSeriesShown(2, false);
        QVERIFY(!window->lineOf(2));
        window->setSeriesShown(trend::kFirstAdc, true);
        QVERIFY(page->lineOf(trend::kFirstAdc));

        // Resizable and maximisable; the page keeps its size and place.
        window->resize(1300, 800);
        QTRY_COMPARE(window->size(), QSize(1300, 800));
        QVERIFY(window->view()->width() > page->view()->width());
        // Decimated again for the wider plot: every sample is a point.
        QTRY_COMPARE(window->lineOf(0)->count(), 51);
        window->showMaximized();
        QTRY_VERIFY(window->isMaximized());
        QTRY_COMPARE(window->frameGeometry(), window->screen()->availableGeometry());
        QCOMPARE(page->size(), pageSize);
        QCOMPARE(page->parentWidget(), Form_Main->PageControl1->currentWidget()->parentWidget());
        QCOMPARE(Form_Main->PageControl1->currentWidget(), page);

        // A second click shows the same window; closed, it is gone and can open again.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(page->findChildren<trend::TrendPage *>(QStringLiteral("TrendWindow")).size(), 1);
        QPointer<trend::TrendPage> closed(window);
        window->close();
        QTRY_VERIFY(closed.isNull());
        page->addSample(kT0 + 61000, v);
        QVERIFY(trend::openTrendWindow(page));
        DestroyForms();
    }

    // Every save dialog of the window's features, as the user meets it: a name typed
    // without a suffix gets the one its format needs. The name with the suffix may be a file
    // that exists, which the dialog did not ask about: the user is asked, No keeps it.
    void saveDialogsAddTheSuffix_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("yes");
        QTest::newRow("trend picture") << "btn_TrendSavePng"
                                       << "chart.png" << false << false;
        QTest::newRow("trend picture, replaced") << "btn_TrendSavePng"
                                                 << "chart.png" << true << true;
        QTest::newRow("trend picture, kept") << "btn_TrendSavePng"
                                             << "chart.png" << true << false;
        QTest::newRow("recording") << "btn_Record"
                                   << "chart.csv" << false << false;
        QTest::newRow("traffic") << "btn_SaveTraffic"
                                 << "chart.txt" << false << false;
        QTest::newRow("traffic, replaced") << "btn_SaveTraffic"
                                           << "chart.txt" << true << true;
        QTest::newRow("traffic, kept") << "btn_SaveTraffic"
                                       << "chart.txt" << true << false;
        QTest::newRow("profile") << "btn_SaveProfile"
                                 << "chart.json" << false << false;
        QTest::newRow("profile, replaced") << "btn_SaveProfile"
                                           << "chart.json" << true << true;
        QTest::newRow("profile, kept") << "btn_SaveProfile"
                                       << "chart.json" << true << false;
    }
    void saveDialogsAddTheSuffix() {
        QFETCH(QString, button);
        QFETCH(QString, saved);
        QFETCH(bool, exists);
        QFETCH(bool, yes);
        QTemporaryDir dir;
        const QString target = dir.filePath(saved);
        if (exists)
            QVERIFY(savetargets::makeTarget(Target::File, target));
        trend::TrendPage *page = shownTrendPage(3);
        QVERIFY(page);
        TForm_Main *f = Form_Main;
        QList<quint16> image(170, 0);
        receive(f, 0, blockReply(image, quorvel::kSystemFirst, quorvel::kSystemCount, false));
        f->findChild<QCheckBox *>(QStringLiteral("chk_HexView"))->setChecked(true);
        auto *controls = f->findChild<record::RecordControls *>(QStringLiteral("RecordControls"));
        SaveDialogAnswer dialog(dir.filePath("chart"));
        QuestionAnswer question(yes);
        BoxCatcher boxes;
        auto *clicked = f->findChild<QPushButton *>(button);
        QVERIFY(clicked && clicked->isEnabled());
        clicked->click();
        controls->stopRecording();
        QCOMPARE(dialog.seen, 1);
        QCOMPARE(question.texts.size(), exists ? 1 : 0);
        if (exists)
            QCOMPARE(question.texts[0], QStringLiteral("%1 已存在。\n要替换它吗？").arg(target));
        QVERIFY(QFile::exists(target));
        QCOMPARE(readAll(target) == "old", exists && !yes);
        QVERIFY(!QFile::exists(dir.filePath("chart")));
        DestroyForms();
    }
};

QUORVEL_UI_TEST_MAIN(TestTrendWindow)
#include "tst_trend_window.moc"
