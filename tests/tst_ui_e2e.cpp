// The real main window against the simulated logger program (quorvel-sim) over a
// pseudo-terminal: connecting, live readings, every kind of write read back from the
// logger, the clock dialog, pass-through and the GPRS dialog, and each fault the
// simulator can play.
#include "UiHelpers.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {
constexpr int kSlack = 60; // timers may fire a little early
constexpr int kSystemReply = 245;
constexpr int kSensorReply = 145;
const QString kConnected = QStringLiteral("断开端口");
const QString kDisconnected = QStringLiteral("连接端口");
const QStringList kLayoutPanels = {QStringLiteral("蓄电池电压："), QStringLiteral("太阳能电压："),
                                   QStringLiteral("实时功耗："), QStringLiteral("充电功率："),
                                   QStringLiteral("温度：")};

// The simulator's factory image (registers it starts with).
const QString kSimEquId = QStringLiteral("2024");
const QString kSimCompany = QStringLiteral("Quorvel Ltd");

enum SourceKind { Edit, SelectIndex, TypeText };

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec) + u.ru_utime.tv_usec / 1e6 + double(u.ru_stime.tv_sec) +
           u.ru_stime.tv_usec / 1e6;
}

// CPU time this process spends in ms of waiting with the event loop running.
double cpuWhileWaiting(int ms) {
    const double before = cpuSeconds();
    PauseMs(ms);
    return cpuSeconds() - before;
}

int regOf(const QByteArray &reply, int blockStart, int reg) {
    const int pos = 3 + 2 * (reg - blockStart);
    return quint8(reply[pos]) << 8 | quint8(reply[pos + 1]);
}

bool crcMatches(const QByteArray &f) {
    const quint16 crc = crc16Modbus(QByteArrayView(f).first(f.size() - 2));
    return quint8(f[f.size() - 2]) == (crc & 0xFF) && quint8(f[f.size() - 1]) == (crc >> 8);
}

// Pixmaps come back premultiplied; compare in that format so no alpha rounding differs.
QImage comparable(const QImage &image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString pictureShown(const QLabel *label, const QStringList &names) {
    const QImage shown = comparable(label->pixmap().toImage());
    for (const QString &name : names) {
        const QImage file(QCoreApplication::applicationDirPath() + QStringLiteral("/img/") + name);
        if (!file.isNull() && comparable(file) == shown)
            return name;
    }
    return QStringLiteral("none");
}

// Signal quality 0..31 in bands of the five-bar picture; above 31 means no reading.
QString signalPictureFor(int v) {
    static const int top[] = {0, 6, 12, 18, 24, 31};
    for (int k = 0; k < 6; ++k)
        if (v <= top[k])
            return QStringLiteral("signal0%1.png").arg(k);
    return QStringLiteral("signal00.png");
}

// quorvel-sim started with a link in a temporary folder, and the tool's windows.
class SimRig {
  public:
    struct Chunk {
        qint64 ms;
        QByteArray bytes;
    };
    struct Status {
        qint64 ms;
        QString text;
    };

    SimRig() { m_clock.start(); }
    ~SimRig() {
        if (m_forms)
            DestroyForms(); // closes the port first
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate(); // SIGTERM: the simulator removes its link and exits
            if (!sim.waitForFinished(5000)) {
                sim.kill();
                sim.waitForFinished(2000);
            }
        }
    }

    bool start(const QStringList &extra) {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        // A name of its own: the serial port's lock file is named after it.
        link = m_dir.filePath(QStringLiteral("quorvel-") + QFileInfo(m_dir.path()).fileName());
        const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-sim");
        if (!QFileInfo(binary).isExecutable())
            return fail(binary + QStringLiteral(" not built"));
        sim.setProcessChannelMode(QProcess::SeparateChannels);
        sim.start(binary, QStringList{"--link", link, "--seed", "7", "--log"} + extra);
        if (!sim.waitForStarted(5000))
            return fail(QStringLiteral("simulator did not start"));
        port = nextValue(QStringLiteral("port"), 5000);
        if (port.isEmpty() || nextValue(QStringLiteral("link"), 2000) != link)
            return fail(QStringLiteral("simulator printed no port and link: ") + simLog());

        CreateForms();
        m_forms = true;
        TForm_Main *f = Form_Main;
        // Connected after the window's own handler, so it sees each chunk after its decode.
        QObject::connect(f->Comm1, &TComm::OnReceiveData, f,
                         [this](const QByteArray &c) { chunks.append({now(), c}); });
        QObject::connect(f->StatusBar1, &TStatusBar::panelTextChanged, f,
                         [this](int panel, const QString &text) {
                             if (panel == 5)
                                 status.append({now(), text});
                         });
        return true;
    }

    TForm_Main *w() const { return Form_Main; }
    qint64 now() const { return m_clock.elapsed(); }

    // Types the link into the port box and clicks "连接端口".
    bool openPort() {
        w()->cbb_Port->setEditText(link);
        QTest::mouseClick(w()->btn_Connect, Qt::LeftButton);
        return w()->Comm1->isOpen() && w()->btn_Connect->text() == kConnected;
    }

    // "连接Quorvel"; with polling not wanted, "连续读取" is unticked afterwards, which stops
    // the poll timer, so that later exchanges do not wait the extra 2 s.
    void connectDevice(bool polling) {
        QTest::mouseClick(w()->btn_ConnectOstrel, Qt::LeftButton);
        if (!polling)
            w()->chk_AutoRead->setChecked(false);
    }

    // One sensor read with "读取" on the sensor page; true once its reply has been handled.
    bool readSensor(int ms = 3000) {
        const int before = chunksOfSize(kSensorReply);
        QTest::mouseClick(w()->btn_ReadSensor, Qt::LeftButton);
        return waitUntil([&] { return chunksOfSize(kSensorReply) > before; }, ms);
    }

    int chunksOfSize(int size) const {
        int n = 0;
        for (const Chunk &c : chunks)
            n += c.bytes.size() == size;
        return n;
    }
    QList<int> chunkSizes() const {
        QList<int> sizes;
        for (const Chunk &c : chunks)
            sizes << int(c.bytes.size());
        return sizes;
    }
    QStringList statusTexts() const {
        QStringList l;
        for (const Status &s : status)
            l << s.text;
        return l;
    }

    QString simLog() {
        m_log += QString::fromLocal8Bit(sim.readAllStandardError());
        return m_log;
    }
    bool waitForLog(const QString &text, int ms) {
        return waitUntil([&] { return simLog().contains(text); }, ms);
    }
    int logCount(const QString &text) { return int(simLog().count(text)); }

    // The value of the next "key: value" line on the simulator's stdout; the event loop
    // keeps running meanwhile.
    QString nextValue(const QString &key, int ms) {
        QString value;
        waitUntil(
            [&] {
                while (sim.canReadLine()) {
                    const QString line = QString::fromLocal8Bit(sim.readLine()).trimmed();
                    if (line.startsWith(key + QStringLiteral(": "))) {
                        value = line.mid(key.size() + 2);
                        return true;
                    }
                }
                return sim.state() == QProcess::NotRunning;
            },
            ms);
        return value;
    }

    // What to look at when a test failed.
    void report() {
        const QStringList lines = simLog().split(u'\n');
        qInfo().noquote() << "chunk sizes:" << chunkSizes() << "\nstatus:" << statusTexts()
                          << "\nsimulator log (last lines):\n"
                          << lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join(u'\n');
    }

    QProcess sim;
    QString link;
    QString port;
    QString error;
    QList<Chunk> chunks;
    QList<Status> status;
    BoxCatcher boxes; // any message box is a fault here; it is answered and recorded

  private:
    bool fail(const QString &why) {
        error = why;
        return false;
    }
    QTemporaryDir m_dir;
    QElapsedTimer m_clock;
    QString m_log;
    bool m_forms = false;
};

QString shownText(QWidget *w) {
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    return QStringLiteral("<unknown control>");
}

void fillSource(QWidget *w, int kind, const QString &input) {
    if (kind == Edit) {
        qobject_cast<QLineEdit *>(w)->setText(input);
    } else if (kind == SelectIndex) {
        qobject_cast<QComboBox *>(w)->setCurrentIndex(input.toInt());
    } else {
        qobject_cast<QComboBox *>(w)->setEditText(input);
    }
}

QStringList moduleFields(const TForm_GPRS *g) {
    return {g->edt_APN->text(), g->edt_Host->text(), g->edt_Port->text()};
}

QStringList statusPanels(const TForm_Main *f) {
    QStringList p;
    for (int k = 0; k < 5; ++k)
        p << f->StatusBar1->panelText(k);
    return p;
}

// The number after a caption and before a unit, e.g. "蓄电池电压：12.57V"; NaN if the text
// has another form.
double panelValue(const QString &text, const QString &caption, const QString &unit) {
    const QRegularExpression re(QStringLiteral("^") + QRegularExpression::escape(caption) +
                                QStringLiteral("(\\d{2,}\\.\\d{2})") +
                                QRegularExpression::escape(unit) + QStringLiteral("$"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : qQNaN();
}

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }
} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
    std::unique_ptr<SimRig> rig;

  private slots:
    void init() { rig = std::make_unique<SimRig>(); }
    void cleanup() {
        if (QTest::currentTestFailed())
            rig->report();
        const QStringList boxes = rig->boxes.texts;
        rig.reset();
        // No handler may end in an error box along any of these roads.
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QStringLiteral(" | "))));
    }

    // The road of a system read: open the port, connect, and the page, the identity
    // labels, the clock label and the pictures show the logger; then polling starts.
    void connectShowsTheLogger() {
        QVERIFY2(rig->start({}), qPrintable(rig->error));
        TForm_Main *f = rig->w();
        QVERIFY(rig->openPort());
        QTest::mouseClick(f->btn_ConnectOstrel, Qt::LeftButton);
        const QDateTime readEnd = QDateTime::currentDateTime();

        QCOMPARE(rig->statusTexts(), QStringList({"Sending...", "Done"}));
        QCOMPARE(rig->chunkSizes(), QList<int>{kSystemReply});
        QVERIFY(f->GroupBox2->isEnabled());
        QVERIFY(f->Timer1->isActive());
        QCOMPARE(f->edt_EquAddr->text(), QStringLiteral("1"));
        QCOMPARE(f->edt_EquId->text(), kSimEquId);
        QCOMPARE(f->edt_INTE->text(), QStringLiteral("60"));
        QCOMPARE(f->edt_Time1->text(), QStringLiteral("30"));
        QCOMPARE(f->edt_Time2->text(), QStringLiteral("600"));
        QCOMPARE(f->cbb_RM->currentText(), QStringLiteral("GPRS"));
        QCOMPARE(f->cbb_DataPro->currentText(), QStringLiteral("1.0(新)"));
        QCOMPARE(f->cbb_SmsType->currentText(), QStringLiteral("PDU"));
        QCOMPARE(f->lbl_Company->text(), kSimCompany);
        QCOMPARE(f->lbl_HWVer->text(), QStringLiteral("12"));
        QCOMPARE(f->lbl_SFVer->text(), QStringLiteral("124"));
        QVERIFY(f->chk_UesSMSC->isChecked());
        QCOMPARE(f->edt_SMSC->text(), QStringLiteral("8613800100500"));
        QCOMPARE(f->edt_GSM_SETPH1->text(), QStringLiteral("13800138000"));
        QCOMPARE(f->edt_GSM_SEVPH1->text(), QStringLiteral("13912345678"));
        QCOMPARE(f->edt_GSM_SETPH2->text(), QString());
        QCOMPARE(f->edt_GSM_SEVPH4->text(), QString());
        QCOMPARE(f->edt_Ghost->text(), QStringLiteral("100"));

        // The logger's clock follows the PC's: the label read a moment ago is close to now.
        const QDateTime shown =
            QDateTime::fromString(f->lbl_DateTime->text(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(shown.isValid(), qPrintable(f->lbl_DateTime->text()));
        const qint64 lag = shown.secsTo(readEnd);
        QVERIFY2(lag >= -1 && lag <= 3, qPrintable(f->lbl_DateTime->text()));

        // Registered at home, GPRS attached; the signal band from the value the logger sent.
        const int signal = regOf(rig->chunks[0].bytes, 0, 98);
        QVERIFY2(signal >= 15 && signal <= 31, qPrintable(QString::number(signal)));
        QCOMPARE(pictureShown(f->img_Roaming, {"roaming00.png", "roaming01.png"}),
                 QStringLiteral("roaming00.png"));
        QCOMPARE(pictureShown(f->img_GPRS, {"G01.png", "G02.png"}), QStringLiteral("G01.png"));
        QCOMPARE(pictureShown(f->img_GSM, {"signal00.png", "signal01.png", "signal02.png",
                                           "signal03.png", "signal04.png", "signal05.png"}),
                 signalPictureFor(signal));

        // The first poll a second after "Done", decoded into the status bar.
        QVERIFY(waitUntil([&] { return rig->chunksOfSize(kSensorReply) > 0; }, 2500));
        QVERIFY(rig->chunks.last().ms - rig->status.last().ms >= 1000 - kSlack);
        QVERIFY2(f->StatusBar1->panelText(4).startsWith(QStringLiteral("主板温度：")),
                 qPrintable(f->StatusBar1->panelText(4)));
    }

    // Polled once a second, the status bar and the sensor page follow the logger: the
    // pulse count grows, and with a record every second (interval written as 1) so does the
    // record number.
    void sensorPageFollowsTheLogger() {
        QVERIFY2(rig->start({}), qPrintable(rig->error));
        TForm_Main *f = rig->w();
        QVERIFY(rig->openPort());
        rig->connectDevice(false);
        f->edt_INTE->setText(QStringLiteral("1"));
        QTest::mouseClick(f->btn_Write_Inte, Qt::LeftButton);
        QVERIFY(rig->waitForLog(QStringLiteral("write register 7 := 1\n"), 1000));

        struct Seen {
            qint64 ms;
            qint64 puls;
            qint64 records;
            QStringList panels;
            QStringList adc;
        };
        QList<Seen> seen;
        QObject::connect(f->Comm1, &TComm::OnReceiveData, f, [&](const QByteArray &c) {
            if (c.size() != kSensorReply)
                return;
            QStringList adc;
            for (QLabel *l : f->findChildren<QLabel *>(QRegularExpression("^lbl_ADC\\d\\d$")))
                adc << l->text();
            seen.append({rig->now(), f->lbl_Puls->text().toLongLong(),
                         f->lbl_RcdNum->text().toLongLong(), statusPanels(f), adc});
        });
        QTest::mouseClick(f->chk_AutoRead, Qt::LeftButton); // tick: polling on
        QVERIFY(f->Timer1->isActive());
        PauseMs(4600);
        f->chk_AutoRead->setChecked(false);
        PauseMs(200);

        QVERIFY2(seen.size() >= 4, qPrintable(QString::number(seen.size())));
        for (int i = 1; i < seen.size(); ++i) {
            const qint64 gap = seen[i].ms - seen[i - 1].ms;
            QVERIFY2(gap >= 900 && gap < 2000, qPrintable(QString::number(gap)));
            QVERIFY(seen[i].puls >= seen[i - 1].puls);
            QVERIFY(seen[i].records >= seen[i - 1].records);
        }
        QVERIFY(seen.first().puls >= 48213);
        QVERIFY2(seen.last().puls >= seen.first().puls + 2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(seen.first().puls).arg(seen.last().puls)));
        QVERIFY2(seen.last().records >= seen.first().records + 2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(seen.first().records).arg(seen.last().records)));
        QCOMPARE(seen.first().adc.size(), 16);
        QVERIFY(seen.first().adc != seen.last().adc);

        // The panels carry the logger's readings, in range, in the "00.00" form.
        const QStringList p = seen.last().panels;
        QVERIFY2(within(panelValue(p[0], "蓄电池电压：", "V"), 11.5, 13.85), qPrintable(p[0]));
        QVERIFY2(within(panelValue(p[1], "太阳能电压：", "V"), 15.0, 21.05), qPrintable(p[1]));
        QVERIFY2(within(panelValue(p[2], "实时功耗：", "mA"), 7.0, 25.5), qPrintable(p[2]));
        QVERIFY2(within(panelValue(p[3], "充电功率：", "mA"), 0.0, 400.5), qPrintable(p[3]));
        QVERIFY2(within(panelValue(p[4], "主板温度：", "℃"), 15.0, 40.0), qPrintable(p[4]));

        QVERIFY(within(f->lbl_VRef01->text().toInt(), 2499, 2501));
        QVERIFY(within(f->lbl_VRef02->text().toInt(), 1249, 1251));
        QVERIFY(within(f->lbl_VRef03->text().toInt(), 3299, 3301));
        QCOMPARE(f->cbb_DsType01->currentText(), QStringLiteral("50"));
        QCOMPARE(f->cbb_DsType02->currentText(), QStringLiteral("64"));
        QCOMPARE(f->cbb_DsType03->currentText(), QStringLiteral("0"));
        QCOMPARE(f->edt_DsCount->text(), QStringLiteral("8"));
        QVERIFY2(within(f->lbl_DS01->text().toInt(), 150, 350), qPrintable(f->lbl_DS01->text()));
        QVERIFY2(within(f->lbl_DS08->text().toInt(), 150, 350), qPrintable(f->lbl_DS08->text()));
        QCOMPARE(f->lbl_DS09->text(), QStringLiteral("0")); // only eight sensors fitted
    }

    // Each kind of write lands in the logger's image: the next read of its block shows it,
    // though the control was set to something else in between.
    void writesLandInTheLogger_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("decoy");
        QTest::addColumn<bool>("sensorBlock");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("simLog");
        QTest::addColumn<bool>("useSmsc");

        QTest::newRow("register: interval") << "btn_Write_Inte" << "edt_INTE" << int(Edit) << "75" << "9" << false << "75" << "write register 7 := 75\n" << true;
        QTest::newRow("register: identification") << "btn_Write_EquId" << "edt_EquId" << int(Edit) << "4321" << "9" << false << "4321" << "write register 1 := 4321\n" << true;
        QTest::newRow("register: TIME2 at 65535") << "btn_Write_Time2" << "edt_Time2" << int(Edit) << "65535" << "9" << false << "65535" << "write register 12 := 65535\n" << true;
        QTest::newRow("list: module type RF") << "btn_Write_RM" << "cbb_RM" << int(SelectIndex) << "3" << "0" << false << "RF" << "write register 14 := 3\n" << true;
        QTest::newRow("list: SMS mode TEXT") << "btn_Write_SMSType" << "cbb_SmsType" << int(SelectIndex) << "1" << "0" << false << "TEXT" << "write register 66 := 1\n" << true;
        QTest::newRow("phone: data centre 2") << "btn_Write_RDC2" << "edt_GSM_SEVPH2" << int(Edit) << "+8613900" << "9" << false << "+8613900" << "text field 74 := \"+8613900\"" << true;
        QTest::newRow("phone: super number 4, twelve characters") << "btn_Write_SETPH4" << "edt_GSM_SETPH4" << int(Edit) << "123456789012" << "9" << false << "123456789012" << "text field 58 := \"123456789012\"" << true;
        QTest::newRow("phone: data centre 1 emptied") << "btn_Write_RDC1" << "edt_GSM_SEVPH1" << int(Edit) << "" << "9" << false << "" << "text field 68 := \"\"" << true;
        QTest::newRow("SMS centre, not forced") << "btn_Write_SMSC" << "edt_SMSC" << int(Edit) << "8613912345678" << "8600000000000" << false << "8613912345678" << "write register 107 := 0\n" << false;
        QTest::newRow("sensor type 9~12 typed") << "btn_Write_DsType3" << "cbb_DsType03" << int(TypeText) << "64" << "0" << true << "64" << "write register 161 := 64\n" << true;
        QTest::newRow("digital sensor count") << "Button1" << "edt_DsCount" << int(Edit) << "3" << "9" << true << "3" << "write register 164 := 3\n" << true;
    }
    void writesLandInTheLogger() {
        QFETCH(QString, button);
        QFETCH(QString, source);
        QFETCH(int, kind);
        QFETCH(QString, input);
        QFETCH(QString, decoy);
        QFETCH(bool, sensorBlock);
        QFETCH(QString, expected);
        QFETCH(QString, simLog);
        QFETCH(bool, useSmsc);

        QVERIFY2(rig->start({}), qPrintable(rig->error));
        TForm_Main *f = rig->w();
        QVERIFY(rig->openPort());
        rig->connectDevice(false);
        QCOMPARE(f->edt_EquId->text(), kSimEquId);
        auto *control = f->findChild<QWidget *>(source);
        auto *write = f->findChild<QAbstractButton *>(button);
        QVERIFY(control && write);

        fillSource(control, kind, input);
        f->chk_UesSMSC->setChecked(useSmsc);
        QTest::mouseClick(write, Qt::LeftButton);
        QVERIFY(rig->waitForLog(simLog, 1500));
        // A "$SETP=" command has no wait of its own: let its answer pass before the read,
        // or both answers come back as one chunk.
        PauseMs(300);

        fillSource(control, kind, decoy);
        if (sensorBlock) {
            QVERIFY(rig->readSensor());
        } else {
            f->chk_UesSMSC->setChecked(!useSmsc);
            QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton);
            QCOMPARE(f->edt_EquId->text(), source == "edt_EquId" ? expected : kSimEquId);
            QCOMPARE(f->chk_UesSMSC->isChecked(), useSmsc);
        }
        QCOMPARE(shownText(control), expected);
    }

    // Counter resets: the next sensor read shows the counter near zero.
    void counterResets_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QStringList>("simLog");
        QTest::newRow("归零") << "btn_PulsTo0" << "lbl_Puls"
                              << QStringList{"write register 119 := 0\n", "write register 120 := 0\n"};
        QTest::newRow("pulse label double-click") << "lbl_Puls" << "lbl_Puls"
                                                  << QStringList{"write register 120 := 0\n"};
        QTest::newRow("record label double-click") << "lbl_RcdNum" << "lbl_RcdNum"
                                                   << QStringList{"write register 118 := 0\n"};
    }
    void counterResets() {
        QFETCH(QString, control);
        QFETCH(QString, counter);
        QFETCH(QStringList, simLog);
        QVERIFY2(rig->start({}), qPrintable(rig->error));
        TForm_Main *f = rig->w();
        QVERIFY(rig->openPort());
        rig->connectDevice(false);
        auto *shown = f->findChild<QLabel *>(counter);
        QVERIFY(rig->readSensor());
        const qint64 before = shown->text().toLongLong();
        QVERIFY2(before >= 1000, qPrintable(shown->text()));

        QWidget *w = f->findChild<QWidget *>(control);
        QuestionAnswer yes(true); // asked first, answered Yes
        if (qobject_cast<QAbstractButton *>(w))
            QTest::mouseClick(w, Qt::LeftButton);
        else
            QTest::mouseDClick(w, Qt::LeftButton);
        QCOMPARE(yes.texts.size(), 1);
        for (const QString &line : simLog)
            QVERIFY2(rig->waitForLog(line, 1500), qPrintable(line));
        QVERIFY(rig->readSensor());
        const qint64 after = shown->text().toLongLong();
        // A few seconds of counting since the reset at most.
        QVERIFY2(after >= 0 && after < 100, qPrintable(shown->text()));
    }

    // The clock set through the clock dialog, read back with the system block. The second
    // row goes from the 31st to a shorter month: its first write (year and month) forms the
    // 31st of February with the day still in the logger, which must not lose the month.
    void clockSetThroughDialog_data() {
        QTest::addColumn<QList<QDateTime>>("sets");
        QTest::newRow("15 March 2024")
            << QList<QDateTime>{QDateTime(QDate(2024, 3, 15), QTime(9, 45, 30))};
        QTest::newRow("31 January, then 10 February")
            << QList<QDateTime>{QDateTime(QDate(2024, 1, 31), QTime(10, 0, 0)),
                                QDateTime(QDate(2024, 2, 10), QTime(12, 0, 0))};
    }
    void clockSetThroughDialog() {
        QFETCH(QList<QDateTime>, sets);
        QVERIFY2(rig->start({}), qPrintable(rig->error));
        TForm_Main *f = rig->w();
        QVERIFY(rig->openPort());
        rig->connectDevice(false);
        TForm_SetDT *d = Form_SetDT;
        QString label;
        WhenModal open(d, [&] {
            for (const QDateTime &when : sets) {
                d->MonthCalendar1->setSelectedDate(when.date());
                d->DateTimePicker1->setTime(when.time());
                QTest::mouseClick(d->btn_UpdateDT, Qt::LeftButton);
            }
            label = d->Label1->text();
            d->close();
        });
        QTest::mouseDClick(f->lbl_DateTime, Qt::LeftButton);
        QVERIFY(open.seen);
        QCOMPARE(label, QStringLiteral("更新完毕，请在主窗口内再次读取验证"));
        QVERIFY(!d->isVisible());
        const QDateTime set = sets.last();

        QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton);
        const QString text = f->lbl_DateTime->text();
        QVERIFY2(text.startsWith(set.toString(QStringLiteral("yyyy-MM-dd HH:m"))), qPrintable(text));
        // The clock runs on from the time set: about two seconds to the read.
        const QDateTime shown = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(shown.isValid(), qPrintable(text));
        const qint64 ran = set.secsTo(shown);
        QVERIFY2(ran >= 1 && ran <= 10, qPrintable(text));
        QVERIFY(rig->simLog().contains(QStringLiteral("clock set to ") + set.toString(Qt::ISODate)));
    }

    // "透传-HN380" and "透传-RS485" stop the poll and switch the logger's pass-through on:
    // it answers no register frame then. "不透传" switches it off and reads work again.
    void passThroughModes_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("mode");
        QTest::newRow("透传-HN380") << "sbtn_U0ToU1" << 1;
        QTest::newRow("透传-RS485") << "sbtn_U0ToU2" << 2;
    }
    void passThroughModes() {
        QFETCH(QString, button);
        QFETCH(int, mode);
        QVERIFY2(rig->start({}), qPrintable(rig->error));
        TForm_Main *f = rig->w();
        QVERIFY(rig->openPort());
        rig->connectDevice(true);
        QVERIFY(f->Timer1->isActive());
        QTest::mouseClick(f->findChild<QAbstractButton *>(button), Qt::LeftButton);
        QVERIFY(!f->chk_AutoRead->isChecked());
        QVERIFY(!f->Timer1->isActive());
        QVERIFY(rig->waitForLog(QStringLiteral("pass-through %1\n").arg(mode), 500));

        const int before = rig->chunksOfSize(kSystemReply);
        QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton);
        QCOMPARE(rig->chunksOfSize(kSystemReply), before);
        QCOMPARE(f->edt_EquId->text(), QString());

        QTest::mouseClick(f->sbtn_U0ToU0, Qt::LeftButton);
        QVERIFY(rig->waitForLog(QStringLiteral("pass-through 0\n"), 500));
        QVERIFY(!f->Timer1->isActive()); // switching off leaves the poll as it was
        QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton);
        QCOMPARE(f->edt_EquId->text(), kSimEquId);
    }

    // "GPRS": pass-through to the module, the dialog reads the module's values, writes new
    // ones (saved in the module), reads them back; closing switches pass-through off, after
    // which register reads are answered again.
    void gprsDialogReadsAndWritesTheModule() {
        QVERIFY2(rig->start({}), qPrintable(rig->error));
        TForm_Main *f = rig->w();
        QVERIFY(rig->openPort());
        rig->connectDevice(true);
        TForm_GPRS *g = Form_GPRS;
        QStringList firstRead;
        QStringList secondRead;
        QString equIdInside = QStringLiteral("unset");
        const QStringList newValues = {"iot.example", "198.51.100.7", "6002"};
        WhenModal open(g, [&] {
            QTest::mouseClick(g->Button1, Qt::LeftButton); // 读取
            firstRead = moduleFields(g);
            // The logger passes a register frame on to the module: no reply.
            f->btn_ReadSysParsClick();
            equIdInside = f->edt_EquId->text();
            g->edt_APN->setText(newValues[0]);
            g->edt_Host->setText(newValues[1]);
            g->edt_Port->setText(newValues[2]);
            QTest::mouseClick(g->Button2, Qt::LeftButton); // 写入
            QTest::mouseClick(g->Button1, Qt::LeftButton);
            secondRead = moduleFields(g);
            g->close();
        });
        QTest::mouseClick(f->sbtn_GPRS, Qt::LeftButton);
        QVERIFY(open.seen);
        QVERIFY(!g->isVisible());

        QCOMPARE(firstRead, QStringList({"CMNET", "203.0.113.10", "5001"}));
        QCOMPARE(equIdInside, QString());
        QCOMPARE(secondRead, newValues);
        const QString log = rig->simLog();
        QVERIFY(log.contains(QStringLiteral("module parameter 158 := 198.51.100.7")));
        QVERIFY(log.contains(QStringLiteral("module parameters saved")));
        QVERIFY(rig->waitForLog(QStringLiteral("pass-through 0\n"), 500));
        QVERIFY(!f->chk_AutoRead->isChecked());
        QVERIFY(!f->Timer1->isActive());

        QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton);
        QCOMPARE(f->edt_EquId->text(), kSimEquId);
        QCOMPARE(f->lbl_Company->text(), kSimCompany);
    }

    // Each fault leaves the tool alive and correct: a reply that comes whole is decoded (the
    // CRC is not checked for that), anything else is ignored and the fields stay as the read
    // left them; the status says what came; polling goes on, and the tool is idle once it
    // stops.
    void faults_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QList<int>>("systemChunks");
        QTest::addColumn<QList<int>>("sensorChunks"); // of one poll
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("none") << "none" << QList<int>{245} << QList<int>{145} << true << "Done";
        QTest::newRow("badcrc") << "badcrc" << QList<int>{245} << QList<int>{145} << true
                                << "应答校验错误";
        QTest::newRow("silent") << "silent" << QList<int>{} << QList<int>{} << false << "无应答";
        QTest::newRow("split") << "split" << QList<int>{122, 123} << QList<int>{72, 73} << false
                               << "无应答";
        QTest::newRow("garbage") << "garbage" << QList<int>{252} << QList<int>{152} << false
                                 << "无应答";
        QTest::newRow("noise") << "noise" << QList<int>{245} << QList<int>{145} << false
                               << "无应答";
    }
    void faults() {
        QFETCH(QString, fault);
        QFETCH(QList<int>, systemChunks);
        QFETCH(QList<int>, sensorChunks);
        QFETCH(bool, decoded);
        QFETCH(QString, outcome);
        QVERIFY2(rig->start({"--fault", fault}), qPrintable(rig->error));
        TForm_Main *f = rig->w();
        QVERIFY(rig->openPort());
        f->edt_EquId->setText(QStringLiteral("7"));        // emptied by the read
        f->lbl_HWVer->setText(QStringLiteral("sentinel")); // not emptied: only a decode sets it

        QTest::mouseClick(f->btn_ConnectOstrel, Qt::LeftButton); // polling on from here
        QCOMPARE(rig->statusTexts(), QStringList({"Sending...", outcome}));
        QCOMPARE(rig->chunkSizes(), systemChunks);
        QCOMPARE(f->edt_EquId->text(), decoded ? kSimEquId : QString());
        QCOMPARE(f->lbl_HWVer->text(), decoded ? QStringLiteral("12") : QStringLiteral("sentinel"));
        QCOMPARE(f->lbl_Company->text() == kSimCompany, decoded);
        if (fault == "badcrc")
            QVERIFY(!crcMatches(rig->chunks[0].bytes));
        if (fault == "none")
            QVERIFY(crcMatches(rig->chunks[0].bytes));
        if (fault == "garbage")
            QCOMPARE(rig->chunks[0].bytes.mid(7, 3), QByteArray::fromHex("FF03F0"));

        const qsizetype afterSystem = rig->chunks.size();
        const int pollsBefore = rig->logCount(QStringLiteral("read 70 register(s) from 100"));
        PauseMs(3300);
        f->chk_AutoRead->setChecked(false);
        PauseMs(100);
        const int polls =
            rig->logCount(QStringLiteral("read 70 register(s) from 100")) - pollsBefore;
        QVERIFY2(polls >= 2, qPrintable(QString::number(polls)));
        QList<int> expected;
        for (int k = 0; k < polls; ++k)
            expected += sensorChunks;
        // The last poll's reply, or its second half, may still be on its way.
        waitUntil([&] { return rig->chunks.size() - afterSystem >= expected.size(); }, 1500);
        PauseMs(200);
        QCOMPARE(rig->chunkSizes().mid(afterSystem), expected);
        if (decoded) {
            const double volts = panelValue(f->StatusBar1->panelText(0), "蓄电池电压：", "V");
            QVERIFY2(within(volts, 11.5, 13.85), qPrintable(f->StatusBar1->panelText(0)));
        } else {
            QCOMPARE(statusPanels(f), kLayoutPanels);
        }
        // Alive and idle: no busy loop over what came in, and a new read still runs.
        const double cpu = cpuWhileWaiting(1000);
        QVERIFY2(cpu < 0.3, qPrintable(QStringLiteral("CPU %1 s in 1 s").arg(cpu)));
        QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton);
        QCOMPARE(rig->status.last().text, outcome);
        QCOMPARE(f->edt_EquId->text(), decoded ? kSimEquId : QString());
        // Readings are fresh only where good replies came.
        QCOMPARE(f->ReadingsStale(), fault != "none" && polls > TForm_Main::kStalePolls);
    }

    // A reply after the read's wait: with the system block still the last kind asked for,
    // it is decoded when it comes; after a sensor read in between, the 245-byte reply is
    // not taken for sensor data, and the sensor reply that follows it is.
    void lateReply_data() {
        QTest::addColumn<bool>("sensorReadBetween");
        QTest::newRow("system block still asked for") << false;
        QTest::newRow("sensor read in between") << true;
    }
    void lateReply() {
        QFETCH(bool, sensorReadBetween);
        QVERIFY2(rig->start({"--fault", "late:1500"}), qPrintable(rig->error));
        TForm_Main *f = rig->w();
        QVERIFY(rig->openPort());
        const QString company = f->lbl_Company->text();
        const qint64 click = rig->now();
        QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton); // always enabled; polling off
        QCOMPARE(rig->statusTexts(), QStringList({"Sending...", "无应答"}));
        const qint64 done = rig->status.last().ms;
        QVERIFY(done - click >= 1000 - kSlack);
        QVERIFY(rig->chunks.isEmpty());
        QCOMPARE(f->edt_EquId->text(), QString());
        if (sensorReadBetween) {
            f->btn_ReadSensorClick(); // the pages are not enabled yet: the handler itself
            QCOMPARE(ReadKind, 100);
        }

        QVERIFY(waitUntil([&] { return rig->chunksOfSize(kSystemReply) == 1; }, 3000));
        const SimRig::Chunk late = rig->chunks.first();
        QCOMPARE(late.bytes.size(), kSystemReply);
        QVERIFY2(late.ms - click >= 1500 - kSlack, qPrintable(QString::number(late.ms - click)));
        QVERIFY(late.ms > done);
        QCOMPARE(statusPanels(f), kLayoutPanels);
        if (!sensorReadBetween) {
            QCOMPARE(f->edt_EquId->text(), kSimEquId);
            QCOMPARE(f->lbl_Company->text(), kSimCompany);
            return;
        }
        QCOMPARE(f->edt_EquId->text(), QString());
        QCOMPARE(f->lbl_Company->text(), company);
        QVERIFY(waitUntil([&] { return rig->chunksOfSize(kSensorReply) == 1; }, 3000));
        QVERIFY(rig->chunks.last().ms - late.ms >= 900);
        QVERIFY2(f->StatusBar1->panelText(4).startsWith(QStringLiteral("主板温度：")),
                 qPrintable(f->StatusBar1->panelText(4)));
        QCOMPARE(f->edt_EquId->text(), QString());
    }

    // The port vanishes (the fault after some seconds, or the simulator's signal) and the
    // simulator opens a new one behind the same link: no crash, no busy loop; the user is
    // told once, with the reason, and the port shows closed; a read is refused; opening
    // again through the link works and the logger answers.
    void vanishingPort_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("bySignal");
        QTest::newRow("vanish:4") << QStringList{"--fault", "vanish:4", "--reopen"} << false;
        QTest::newRow("SIGUSR1") << QStringList{"--reopen"} << true;
    }
    void vanishingPort() {
        QFETCH(QStringList, args);
        QFETCH(bool, bySignal);
        QVERIFY2(rig->start(args), qPrintable(rig->error));
        TForm_Main *f = rig->w();
        QVERIFY(rig->openPort());
        rig->connectDevice(false);
        QCOMPARE(f->edt_EquId->text(), kSimEquId);
        if (bySignal)
            QCOMPARE(::kill(pid_t(rig->sim.processId()), SIGUSR1), 0);

        QVERIFY(waitUntil([&] { return !f->Comm1->isOpen(); }, 6000));
        QVERIFY(rig->simLog().contains(QStringLiteral("vanishes")));
        QVERIFY(waitUntil([&] { return !rig->boxes.texts.isEmpty(); }, 2000));
        const double cpu = cpuWhileWaiting(1000);
        QVERIFY2(cpu < 0.3, qPrintable(QStringLiteral("CPU %1 s in 1 s").arg(cpu)));
        QCOMPARE(rig->boxes.texts.size(), 1);
        QVERIFY2(rig->boxes.texts[0].contains(QStringLiteral("已断开")) &&
                     rig->boxes.texts[0].contains(QStringLiteral("原因：")),
                 qPrintable(rig->boxes.texts[0]));
        QCOMPARE(f->btn_Connect->text(), kDisconnected);
        QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
        QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton); // refused, nothing emptied
        QCOMPARE(rig->boxes.texts.size(), 2);
        QVERIFY(rig->boxes.texts[1].contains(QStringLiteral("端口没有打开")));
        QCOMPARE(rig->status.last().text, QStringLiteral("端口已关闭"));
        QCOMPARE(f->edt_EquId->text(), kSimEquId);
        rig->boxes.texts.clear();

        const QString newPort = rig->nextValue(QStringLiteral("port"), 4000);
        QVERIFY(!newPort.isEmpty());
        QCOMPARE(QFile::symLinkTarget(rig->link), newPort);
        QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
        QCOMPARE(f->btn_Connect->text(), kConnected);
        QVERIFY(f->Comm1->isOpen());
        QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton);
        QCOMPARE(rig->status.last().text, QStringLiteral("Done"));
        QCOMPARE(f->edt_EquId->text(), kSimEquId);
    }
};

QUORVEL_UI_TEST_MAIN(TestEndToEnd)
#include "tst_ui_e2e.moc"
