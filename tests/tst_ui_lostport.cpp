// The serial port vanishes (adapter pulled, far end of the pty closed) while the window is
// in each of its states: idle, inside an exchange's waits, inside the GPRS dialog's query
// sequence and the clock dialog's writes, under an open message box, while polling, while
// a chunk is arriving. The window
// must go on: the running handler ends normally with its waits, no error storm eats a core,
// the user is told once and the port shows closed, nothing more is sent, and a connect
// click brings a new port into use.
#include "UiHelpers.h"

#include "protocol/Frames.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTemporaryDir>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
constexpr int kSlack = 60;       // timers may fire a little early on the peer's clock
constexpr double kIdleCpu = 0.3; // seconds of CPU allowed in the second after the loss
constexpr int kFewErrors = 10;   // a storm reports errors by the million
const QString kOpenCaption = QStringLiteral("断开端口");
const QString kClosedCaption = QStringLiteral("连接端口");
const QByteArray kSensorRead = frames::readRequest(255, 100, 70);
constexpr int kRegBoardTemp = 112;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// A register image whose sensor block shows the board temperature given.
QList<quint16> imageWithTemp(quint16 celsius) {
    QList<quint16> image(170, 0);
    image[kRegBoardTemp] = celsius;
    return image;
}

QString tempPanel(int celsius) {
    return QStringLiteral("主板温度：%1.00℃").arg(celsius);
}

// What happens from the moment the port is lost: when the tool let the device go, how many
// errors the serial port reported, and the process CPU from 100 ms to 1100 ms after it.
class LossProbe : public QObject {
  public:
    explicit LossProbe(TComm *comm) : m_comm(comm) {
        auto *port = comm->findChild<QSerialPort *>();
        Q_ASSERT(port);
        connect(port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            if (m_clock.isValid() && e != QSerialPort::NoError)
                ++errors;
        });
        m_watch.setInterval(5);
        connect(&m_watch, &QTimer::timeout, this, [this] {
            if (closedAfterMs < 0 && !m_comm->isOpen())
                closedAfterMs = m_clock.elapsed();
        });
    }
    void lost() {
        m_clock.start();
        m_watch.start();
        openAtLoss = m_comm->isOpen();
        QTimer::singleShot(100, this, [this] { m_cpu0 = cpuSeconds(); });
        QTimer::singleShot(1100, this, [this] {
            cpuSecond = cpuSeconds() - m_cpu0;
            m_watch.stop();
            done = true;
        });
    }
    bool openAtLoss = false;
    qint64 closedAfterMs = -1;
    int errors = 0;
    double cpuSecond = -1;
    bool done = false;

  private:
    TComm *m_comm;
    QElapsedTimer m_clock;
    QTimer m_watch;
    double m_cpu0 = 0;
};

// Records every message box that opens; presses OK unless told to hold them open.
class BoxWatch : public QObject {
  public:
    BoxWatch() {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!m_seen.contains(box)) {
                m_seen.append(box);
                texts.append(box->text());
            }
            if (!hold)
                box->button(QMessageBox::Ok)->click();
        });
        m_timer.start();
    }
    void release() { hold = false; }
    bool hold = false;
    QStringList texts;

  private:
    QTimer m_timer;
    QList<QPointer<QMessageBox>> m_seen;
};

// A fresh port for the same window: the port shows closed, the user types the new port,
// connects, and a sensor read is answered and decoded. Also checks that nothing queued
// before the loss leaks onto the new line.
void reconnectAndRead(TForm_Main *f, bool pollingOn) {
    PtyPeer back;
    Responder logger(back, imageWithTemp(37));
    BoxCatcher boxes;
    QCOMPARE(f->btn_Connect->text(), kClosedCaption);
    QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
    f->cbb_Port->setEditText(back.slavePath());
    QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(f->btn_Connect->text(), kOpenCaption);
    QCOMPARE(f->shp_led->brushColor(), QColor(Qt::red));
    QVERIFY(f->Comm1->isOpen());
    if (!pollingOn)
        QTest::mouseClick(f->btn_ReadSensor, Qt::LeftButton);
    QVERIFY2(waitUntil([&] { return f->StatusBar1->panelText(4) == tempPanel(37); }, 4000),
             qPrintable(f->StatusBar1->panelText(4)));
    QVERIFY(back.receivedBytes().startsWith(kSensorRead));
    back.clearReceived();
    logger.enabled = false;
    f->SendText("$SAVE\r");
    QVERIFY(back.waitForBytes(6, 3000));
    QVERIFY(back.receivedBytes().contains("$SAVE\r"));
}

enum class Busy {
    Idle,
    SystemRead,    // in the 1000 ms reply wait of the system read
    SystemReadSus, // the same, polling on: in the 2000 ms suspension
    WriteTime1Sus, // a register write from its button, polling on, in the suspension
    SaveText,      // the "$SAVE" text exchange, in its reply wait
    GprsRead,      // GPRS dialog open, between two of its three queries
    ClockWrite,    // clock dialog writing, between two of its three register writes
    AboutBox,      // the About box open
    Polling,       // nothing but the poll running
    Receiving,     // bytes arriving with no 100 ms pause: a chunk half gathered
    WriteAtLoss,   // a text handed to the port in the same instant it goes
};

} // namespace

Q_DECLARE_METATYPE(Busy)

class TestLostPort : public QObject {
    Q_OBJECT
  private slots:
    void lostInState_data() {
        QTest::addColumn<Busy>("busy");
        QTest::addColumn<bool>("pollingOn");
        QTest::addColumn<int>("lossAtMs"); // after the handler starts
        QTest::addColumn<int>("minMs");    // lower bound of the handler's run
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<int>("refusals"); // "port not open" boxes after the loss
        // A request whose port went away in its waits ends as "port closed", never "Done".
        const QStringList exchange = {"Sending...", "端口已关闭"};
        QTest::newRow("idle") << Busy::Idle << false << 0 << 0 << QStringList() << 0;
        QTest::newRow("system read, reply wait")
            << Busy::SystemRead << false << 400 << 1000 << exchange << 0;
        QTest::newRow("system read, suspension")
            << Busy::SystemReadSus << true << 800 << 3000 << exchange << 0;
        QTest::newRow("register write, suspension")
            << Busy::WriteTime1Sus << true << 800 << 3000 << QStringList{"Writing...", "端口已关闭"}
            << 0;
        QTest::newRow("text exchange, reply wait")
            << Busy::SaveText << false << 300 << 1000 << exchange << 0;
        // The read ends as "port closed"; closing the dialog cannot send "@STTN=0\r" and
        // says so.
        QTest::newRow("GPRS dialog reading")
            << Busy::GprsRead << false << 700 << 2500
            << QStringList{"Sending...", "已发送", "Sending...", "端口已关闭", "端口已关闭"} << 1;
        // The first write ends as "port closed" and the other two never start.
        QTest::newRow("clock dialog writing")
            << Busy::ClockWrite << false << 500 << 1000 << QStringList{"Writing...", "端口已关闭"}
            << 0;
        QTest::newRow("About box open") << Busy::AboutBox << false << 300 << 1300 << QStringList()
                                        << 0;
        QTest::newRow("polling") << Busy::Polling << true << 0 << 0 << QStringList() << 0;
        QTest::newRow("chunk arriving") << Busy::Receiving << false << 250 << 0 << QStringList()
                                        << 0;
        QTest::newRow("write as it goes") << Busy::WriteAtLoss << false << 0 << 0 << QStringList()
                                          << 0;
    }

    void lostInState() {
        QFETCH(Busy, busy);
        QFETCH(bool, pollingOn);
        QFETCH(int, lossAtMs);
        QFETCH(int, minMs);
        QFETCH(QStringList, status);
        QFETCH(int, refusals);

        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        f->chk_AutoRead->setChecked(true);
        Responder logger(t.peer, imageWithTemp(25));
        if (pollingOn) {
            f->Timer1->setEnabled(true);
            // The link works before the loss.
            QVERIFY(waitUntil([&] { return f->StatusBar1->panelText(4) == tempPanel(25); }, 3000));
        } else {
            f->Timer1->setEnabled(false);
        }
        TForm_GPRS *g = Form_GPRS;
        TForm_SetDT *clock = Form_SetDT;
        BoxWatch boxes;
        boxes.hold = busy == Busy::AboutBox;
        LossProbe probe(f->Comm1);
        StatusLog statusLog(f, t.peer);
        QByteArray sentBeforeLoss;
        // Timers of this run die with it, even when a check fails half-way.
        QObject scope;
        const auto after = [&scope](int ms, std::function<void()> fn) {
            QTimer::singleShot(ms, &scope, [fn = std::move(fn)] { Guard(fn); });
        };
        const auto loseAt = [&](int ms) {
            after(ms, [&] {
                sentBeforeLoss = t.peer.receivedBytes();
                t.peer.vanish();
                probe.lost();
                // Still open for QSerialPort: these bytes are queued on a dead line and
                // must never reach the next port.
                if (busy == Busy::WriteAtLoss)
                    f->SendText("AT+GETP=125\r\n");
            });
        };

        // The handler runs from the event loop so that its waits nest inside the test's.
        QElapsedTimer run;
        qint64 ranMs = -1;
        bool handlerRan = false;
        std::optional<WhenModal> dialog;
        QStringList statusAfterRead;
        QString clockLabel;
        QTimer feed;
        const auto handler = [&]() -> std::function<void()> {
            switch (busy) {
            case Busy::Idle:
            case Busy::Polling:
            case Busy::WriteAtLoss:
                return {};
            case Busy::SystemRead:
            case Busy::SystemReadSus:
                return [&] { QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton); };
            case Busy::WriteTime1Sus:
                return [&] {
                    f->edt_Time1->setText("30");
                    QTest::mouseClick(f->btn_Write_Time1, Qt::LeftButton);
                };
            case Busy::SaveText:
                return [&] { QTest::mouseClick(f->btn_SavePars, Qt::LeftButton); };
            case Busy::GprsRead:
                dialog.emplace(g, WhenModal::Leave, [&] {
                    loseAt(lossAtMs);
                    QTest::mouseClick(g->Button1, Qt::LeftButton);
                    statusAfterRead = statusLog.texts();
                    g->reject();
                });
                return [&] { QTest::mouseClick(f->sbtn_GPRS, Qt::LeftButton); };
            case Busy::ClockWrite:
                dialog.emplace(clock, WhenModal::Leave, [&] {
                    loseAt(lossAtMs);
                    QTest::mouseClick(clock->btn_UpdateDT, Qt::LeftButton);
                    clockLabel = clock->Label1->text();
                    clock->reject();
                });
                return [&] { QTest::mouseDClick(f->lbl_DateTime, Qt::LeftButton); };
            case Busy::AboutBox:
                after(lossAtMs + 1300, [&] { boxes.release(); });
                return [&] { QTest::mouseClick(f->lbl_About, Qt::LeftButton); };
            case Busy::Receiving:
                feed.setInterval(20);
                QObject::connect(&feed, &QTimer::timeout,
                                 [&] { t.peer.write(QByteArray(64, 'r')); });
                feed.start();
                return {};
            }
            return {};
        }();
        if (busy != Busy::GprsRead && busy != Busy::ClockWrite)
            loseAt(lossAtMs);
        run.start();
        if (handler) {
            after(0, [&] {
                handler();
                ranMs = run.elapsed();
                handlerRan = true;
            });
        }
        QVERIFY(waitUntil([&] { return probe.done && (!handler || handlerRan); }, 20000));
        feed.stop();

        // The tool let the device go once, soon, without a storm, and sits idle.
        QVERIFY(probe.openAtLoss);
        QVERIFY2(probe.cpuSecond < kIdleCpu,
                 qPrintable(QString("CPU %1 s in the second after the loss").arg(probe.cpuSecond)));
        QVERIFY2(probe.errors >= 1 && probe.errors <= kFewErrors,
                 qPrintable(QString("%1 errors").arg(probe.errors)));
        QVERIFY2(probe.closedAfterMs >= 0 && probe.closedAfterMs < 1000,
                 qPrintable(QString::number(probe.closedAfterMs)));

        // The handler ran to its end, with its waits, and reported as usual.
        if (handler) {
            QVERIFY(handlerRan);
            QVERIFY2(ranMs >= minMs - kSlack, qPrintable(QString::number(ranMs)));
            QVERIFY(ranMs < minMs + 5000);
        }
        QCOMPARE(statusLog.texts(), status);
        QCOMPARE(f->Timer1->isActive(), pollingOn);
        if (busy == Busy::GprsRead) {
            QVERIFY(dialog->seen);
            QVERIFY(!g->isVisible());
            QCOMPARE(statusAfterRead.mid(2), QStringList({"Sending...", "端口已关闭"}));
            QVERIFY(sentBeforeLoss.contains("AT+GETP=125\r\n"));
            QVERIFY(!sentBeforeLoss.contains("AT+GETP=174\r\n"));
        }
        if (busy == Busy::ClockWrite) {
            QVERIFY(dialog->seen);
            QVERIFY(!clock->isVisible());
            QCOMPARE(clockLabel, QStringLiteral("端口已关闭，时间没有全部写入。"));
            QVERIFY(sentBeforeLoss.contains(QByteArray::fromHex("FF060008")));
            QVERIFY(!sentBeforeLoss.contains(QByteArray::fromHex("FF060009")));
        }
        // Told once, with the system's reason; the About box, when open, came first.
        QStringList lossBoxes;
        int notOpen = 0;
        for (const QString &text : boxes.texts) {
            if (text.contains(QStringLiteral("已断开")))
                lossBoxes << text;
            notOpen += text.contains(QStringLiteral("端口没有打开"));
        }
        QCOMPARE(lossBoxes.size(), 1);
        QVERIFY2(lossBoxes[0].contains(QStringLiteral("原因：")), qPrintable(lossBoxes[0]));
        QCOMPARE(notOpen, refusals);
        QCOMPARE(boxes.texts.size(), 1 + refusals + (busy == Busy::AboutBox ? 1 : 0));
        if (busy == Busy::AboutBox)
            QCOMPARE(boxes.texts[0], TForm_Main::AboutText().replace("\r\n", "\n"));

        // The port shows closed; nothing more goes out, and a read is refused.
        QCOMPARE(f->btn_Connect->text(), kClosedCaption);
        QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
        QVERIFY(!f->Comm1->isOpen());
        QVERIFY(!f->Comm1->WriteBytes("x", 1));
        QTest::mouseClick(f->btn_ReadSensor, Qt::LeftButton);
        PauseMs(200);
        QCOMPARE(boxes.texts.size(), 2 + refusals + (busy == Busy::AboutBox ? 1 : 0));
        QVERIFY(boxes.texts.last().contains(QStringLiteral("端口没有打开")));
        QVERIFY(probe.errors <= kFewErrors);

        reconnectAndRead(f, pollingOn);
    }

    // The loss is told and the port shown closed; connect on the vanished path fails with
    // the usual message and its reason; once the simulated logger is back on the same
    // path, connect works and polling is answered again.
    void samePathComesBack() {
        const QString sim = QCoreApplication::applicationDirPath() + "/quorvel-sim";
        if (!QFileInfo::exists(sim))
            QSKIP("quorvel-sim is not built beside the test");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath("logger");
        QProcess proc;
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        proc.start(sim, {"--link", link, "--reopen", "--seed", "7"});
        QVERIFY(proc.waitForStarted(5000));
        const auto portLine = [&] {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 10000) {
                while (proc.canReadLine()) {
                    const QString line = QString::fromLocal8Bit(proc.readLine()).trimmed();
                    if (line.startsWith("port: "))
                        return line.mid(6);
                }
                proc.waitForReadyRead(100);
            }
            return QString();
        };
        const auto linkExists = [&] {
            struct stat st {};
            return ::lstat(QFile::encodeName(link).constData(), &st) == 0;
        };
        const QString first = portLine();
        QVERIFY(!first.isEmpty());
        QVERIFY(linkExists());

        CreateForms();
        const auto cleanup = qScopeGuard([&] {
            DestroyForms();
            proc.terminate();
            proc.waitForFinished(3000);
        });
        TForm_Main *f = Form_Main;
        int sensorReplies = 0;
        QObject::connect(f->Comm1, &TComm::OnReceiveData, f, [&](const QByteArray &c) {
            if (c.size() == 3 + 2 * 70 + 2 && frames::isRegisterReply(c, DevAddr))
                ++sensorReplies;
        });
        f->cbb_Port->setEditText(link);
        QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
        QVERIFY(f->Comm1->isOpen());
        QTest::mouseClick(f->btn_ConnectOstrel, Qt::LeftButton);
        QVERIFY(f->Timer1->isActive());
        QVERIFY(waitUntil([&] { return sensorReplies >= 2; }, 5000));

        LossProbe probe(f->Comm1);
        {
            BoxCatcher boxes;
            ::kill(pid_t(proc.processId()), SIGUSR1);
            probe.lost();
            QVERIFY(waitUntil([&] { return !linkExists(); }, 2000));
            QVERIFY(waitUntil([&] { return !f->Comm1->isOpen(); }, 1000));
            QVERIFY(waitUntil([&] { return !boxes.texts.isEmpty(); }, 1000));
            QVERIFY(boxes.texts[0].contains(QStringLiteral("已断开")));
            QCOMPARE(f->btn_Connect->text(), kClosedCaption);
            QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
            QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
            QCOMPARE(boxes.texts.size(), 2);
            QVERIFY2(boxes.texts[1].startsWith(link + "打开错误\n请确认存在此端口或未被其它程序占用\n原因："),
                     qPrintable(boxes.texts[1]));
            QCOMPARE(f->btn_Connect->text(), kClosedCaption);
            QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
        }
        QVERIFY(waitUntil([&] { return probe.done; }, 3000));
        QVERIFY2(probe.cpuSecond < kIdleCpu, qPrintable(QString::number(probe.cpuSecond)));
        QVERIFY2(probe.errors >= 1 && probe.errors <= kFewErrors,
                 qPrintable(QString("%1 errors").arg(probe.errors)));
        QVERIFY2(probe.closedAfterMs >= 0 && probe.closedAfterMs < 1000,
                 qPrintable(QString::number(probe.closedAfterMs)));
        // Polling went on ticking into nothing.
        QVERIFY(f->Timer1->isActive());

        const QString second = portLine();
        QVERIFY(!second.isEmpty());
        QVERIFY(waitUntil(linkExists, 2000));
        const int before = sensorReplies;
        QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
        QCOMPARE(f->btn_Connect->text(), kOpenCaption);
        QVERIFY(f->Comm1->isOpen());
        QVERIFY(waitUntil([&] { return sensorReplies >= before + 2; }, 5000));
    }
};

QUORVEL_UI_TEST_MAIN(TestLostPort)
#include "tst_ui_lostport.moc"
