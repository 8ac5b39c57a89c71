// The window with a logger behind a network serial server, played by quorvel-sim --tcp:
// a typed address connects, the system block reads, a value writes, a connection closed by
// the far end is said once and a click connects again; bad addresses say why and touch
// nothing; the box offers the addresses that opened before.
#include "SimProcess.h"
#include "UiHelpers.h"
#include "ports/PortBox.h"
#include "ports/PortMemory.h"

#include <QSettings>
#include <QTcpServer>

#include <csignal>
#include <memory>

namespace {

constexpr int kSystemReply = 245;
const QString kConnected = QStringLiteral("断开端口");
const QString kDisconnected = QStringLiteral("连接端口");
const QString kSimEquId = QStringLiteral("2024");

// quorvel-sim listening on the loopback at a port the system chose, and the window.
class NetRig {
  public:
    ~NetRig() {
        if (m_forms)
            DestroyForms();
    }

    bool start(const QStringList &extra) {
        if (!sim.startTcp(extra))
            return false;
        openForms();
        return true;
    }
    void openForms() {
        CreateForms();
        m_forms = true;
        QObject::connect(Form_Main->Comm1, &TComm::OnReceiveData, Form_Main,
                         [this](const QByteArray &c) { chunkSizes.append(int(c.size())); });
    }
    void closeForms() {
        DestroyForms();
        m_forms = false;
    }
    TForm_Main *w() const { return Form_Main; }

    bool openPort(const QString &text) {
        w()->cbb_Port->setEditText(text);
        QTest::mouseClick(w()->btn_Connect, Qt::LeftButton);
        return w()->Comm1->isOpen() && w()->btn_Connect->text() == kConnected;
    }

    bool waitForLog(const QString &text, int ms) {
        return waitUntil([&] { return sim.log().contains(text); }, ms);
    }

    SimProcess sim;
    QList<int> chunkSizes;
    BoxCatcher boxes;

  private:
    bool m_forms = false;
};

} // namespace

class TestNetWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_settings;

  private slots:
    void initTestCase() {
        QVERIFY(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        ports::PortWatcher::Options o;
        o.devDir = m_settings.filePath("dev");
        o.byIdDir = m_settings.filePath("by-id");
        o.simLink = m_settings.filePath("sim-link");
        ports::PortBox::defaultOptions() = o;
        ports::PortBox::defaultSource() = [] { return QList<ports::PortDescription>{}; };
    }
    void init() {
        ports::saveLastPort({});
        QSettings(QStringLiteral("Quorvel"), QStringLiteral("quorvel-config")).clear();
    }

    void readWriteLoseReconnect_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("raw TCP") << QStringList{};
        QTest::newRow("RFC 2217") << QStringList{"--rfc2217"};
    }
    void readWriteLoseReconnect() {
        QFETCH(QStringList, args);
        NetRig rig;
        QVERIFY2(rig.start(args), qPrintable(rig.sim.error));
        TForm_Main *f = rig.w();
        f->cbb_Baud->setEditText(QStringLiteral("19200"));
        QVERIFY(rig.openPort(rig.sim.address));
        if (!args.isEmpty())
            QCOMPARE(rig.sim.value(QStringLiteral("line"), 3000),
                     QStringLiteral("19200 8N1, flow none"));

        QTest::mouseClick(f->btn_ConnectOstrel, Qt::LeftButton);
        f->chk_AutoRead->setChecked(false);
        QCOMPARE(f->edt_EquId->text(), kSimEquId);
        QCOMPARE(f->edt_INTE->text(), QStringLiteral("60"));
        // The same chunk as over a serial line: the whole reply, once.
        QCOMPARE(rig.chunkSizes, QList<int>{kSystemReply});

        f->edt_INTE->setText(QStringLiteral("75"));
        QTest::mouseClick(f->btn_Write_Inte, Qt::LeftButton);
        QVERIFY(rig.waitForLog(QStringLiteral("write register 7 := 75"), 1500));

        // The far end closes: said once, the port shown closed, nothing more sent.
        QCOMPARE(::kill(pid_t(rig.sim.process.processId()), SIGUSR1), 0);
        QVERIFY(waitUntil([&] { return !f->Comm1->isOpen(); }, 5000));
        QVERIFY(waitUntil([&] { return !rig.boxes.texts.isEmpty(); }, 2000));
        PauseMs(300);
        QCOMPARE(rig.boxes.texts.size(), 1);
        QVERIFY2(rig.boxes.texts[0].contains(QStringLiteral("已断开")) &&
                     rig.boxes.texts[0].contains(rig.sim.address) &&
                     rig.boxes.texts[0].contains(QStringLiteral("连接已被对方关闭")),
                 qPrintable(rig.boxes.texts[0]));
        QCOMPARE(f->btn_Connect->text(), kDisconnected);
        QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
        QVERIFY(!f->Comm1->WriteBytes(QByteArray("x")));
        rig.boxes.texts.clear();

        // A click connects again; the logger kept what was written.
        QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
        QVERIFY(f->Comm1->isOpen());
        QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton);
        QCOMPARE(f->edt_INTE->text(), QStringLiteral("75"));
        QVERIFY2(rig.boxes.texts.isEmpty(), qPrintable(rig.boxes.texts.join(u'|')));

        // Remembered: the next window starts with it, offered and present.
        rig.closeForms();
        QCOMPARE(ports::loadNetAddresses(), QStringList{rig.sim.address});
        rig.openForms();
        QCOMPARE(rig.w()->cbb_Port->currentText(), rig.sim.address);
        QCOMPARE(rig.w()->cbb_Port->currentData(ports::PortBox::kPresentRole).toBool(), true);
        QCOMPARE(rig.w()->cbb_Baud->currentText(), QStringLiteral("19200"));
    }

    void badAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not host:port") << "tcp://127.0.0.1"
                                       << "主机:端口";
        QTest::newRow("port 0") << "rfc2217://127.0.0.1:0"
                                << "1 到 65535";
        QTest::newRow("name that does not resolve") << "tcp://quorvel-test.invalid:4001"
                                                    << "无法解析";
        QTest::newRow("refused") << QStringLiteral("tcp://127.0.0.1:%1").arg(freePort())
                                 << "连接被拒绝";
    }
    // One message naming the address and the reason; nothing opened, nothing remembered.
    void badAddress() {
        QFETCH(QString, address);
        QFETCH(QString, reason);
        NetRig rig;
        rig.openForms();
        TForm_Main *f = rig.w();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!rig.openPort(address));
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(rig.boxes.texts.size(), 1);
        QVERIFY2(rig.boxes.texts[0].contains(address) && rig.boxes.texts[0].contains(reason),
                 qPrintable(rig.boxes.texts[0]));
        QCOMPARE(f->btn_Connect->text(), kDisconnected);
        QCOMPARE(ports::loadLastPort(), ports::LastPort{});
        QCOMPARE(ports::loadNetAddresses(), QStringList());
    }

    // The window keeps painting and handling events while it waits for the connection.
    void connectWaitKeepsEventsFlowing() {
        QTcpServer silent; // accepts (the system does) and never answers the negotiation
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        NetRig rig;
        rig.openForms();
        int ticks = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(100);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!rig.openPort(QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort())));
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= 4900 && took < 15000, qPrintable(QString::number(took)));
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QCOMPARE(rig.boxes.texts.size(), 1);
        QVERIFY2(rig.boxes.texts[0].contains(QStringLiteral("RFC 2217")),
                 qPrintable(rig.boxes.texts[0]));
    }
};

QUORVEL_UI_TEST_MAIN(TestNetWindow)
#include "tst_net_window.moc"
