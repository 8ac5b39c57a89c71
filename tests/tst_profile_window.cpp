// 保存配置 / 载入配置 on the system page, with the real window against quorvel-sim.
#include "UiHelpers.h"

#include "profile/Profile.h"
#include "profile/ProfileWindow.h"
#include "sim/SimLogger.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// quorvel-sim with its link in a temporary folder, logging what it receives.
class Sim {
  public:
    QProcess process;
    QString link;

    bool start(const QString &dir, const QStringList &extra = {}) {
        link = dir + QStringLiteral("/quorvel-profile-window");
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-sim"),
                      QStringList{"--link", link, "--seed", "7", "--log"} + extra);
        if (!process.waitForStarted(5000))
            return false;
        QByteArray printed;
        waitUntil(
            [&] {
                printed += process.readAllStandardOutput();
                return printed.contains("link: ") || process.state() != QProcess::Running;
            },
            5000);
        return printed.contains("link: ");
    }
    QString log() {
        m_log += QString::fromLocal8Bit(process.readAllStandardError());
        return m_log;
    }
    ~Sim() {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }

  private:
    QString m_log;
};

QString write(const QTemporaryDir &dir, const char *name, const QByteArray &text) {
    const QString path = dir.filePath(QLatin1StringView(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

QByteArray profileText(const QByteArray &parameters) {
    return "{\n  \"format\": \"quorvel-profile\",\n  \"version\": 1,\n  \"parameters\": {\n" +
           parameters + "\n  }\n}\n";
}

} // namespace

class TestProfileWindow : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void buttonsFitTheSystemPage();
    void saveWritesTheLastRead();
    void loadShowsDifferencesThenWritesAndReadsBack();
    void loadCancelledStopsBetweenWrites();
    void declinedOrBadFilesSendNothing_data();
    void declinedOrBadFilesSendNothing();
    void resultNamesWhatDidNotTake_data();
    void resultNamesWhatDidNotTake();

  private:
    bool connectToSim(bool polling);
    ProfileButtons *buttons() const {
        return Form_Main->findChild<ProfileButtons *>(QStringLiteral("ProfileButtons"));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Sim> m_sim;
};

void TestProfileWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sim = std::make_unique<Sim>();
    QVERIFY2(m_sim->start(m_dir->path()), "quorvel-sim did not start");
    CreateForms();
}

void TestProfileWindow::cleanup() {
    DestroyForms();
    m_sim.reset();
    m_dir.reset();
}

// Opens the port on the simulator's link, then "连接Quorvel": one system read. Without
// polling, "连续读取" is unticked so that writes do not wait the 2 s suspension.
bool TestProfileWindow::connectToSim(bool polling) {
    TForm_Main *f = Form_Main;
    f->cbb_Port->setEditText(m_sim->link);
    QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
    if (!f->Comm1->isOpen())
        return false;
    QSignalSpy shown(f, &TForm_Main::systemBlockShown);
    QTest::mouseClick(f->btn_ConnectOstrel, Qt::LeftButton);
    if (!polling)
        f->chk_AutoRead->setChecked(false);
    return shown.count() > 0 || shown.wait(3000);
}

void TestProfileWindow::buttonsFitTheSystemPage() {
    ProfileButtons *b = buttons();
    QVERIFY(b);
    QPushButton *save = Form_Main->findChild<QPushButton *>(QStringLiteral("btn_SaveProfile"));
    QPushButton *load = Form_Main->findChild<QPushButton *>(QStringLiteral("btn_LoadProfile"));
    QVERIFY(save && load);
    QCOMPARE(save->parentWidget(), Form_Main->TabSheet1);
    QCOMPARE(load->parentWidget(), Form_Main->TabSheet1);
    Form_Main->show();
    Form_Main->PageControl1->setCurrentWidget(Form_Main->TabSheet1);
    QVERIFY(QTest::qWaitForWindowExposed(Form_Main));
    // Inside the page, and over no control the page shows.
    for (QPushButton *mine : {save, load}) {
        QVERIFY2(Form_Main->TabSheet1->rect().contains(mine->geometry()),
                 qPrintable(QStringLiteral("%1 leaves the page").arg(mine->objectName())));
        for (QWidget *other :
             Form_Main->TabSheet1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other == save || other == load || !other->isVisible())
                continue;
            QVERIFY2(
                !other->geometry().intersects(mine->geometry()),
                qPrintable(mine->objectName() + QStringLiteral(" covers ") + other->objectName()));
        }
    }
    // Nothing to save or compare before a read.
    QVERIFY(!save->isEnabled());
    QVERIFY(!load->isEnabled());
    QVERIFY(connectToSim(false));
    QVERIFY(save->isEnabled());
    QVERIFY(load->isEnabled());
}

void TestProfileWindow::saveWritesTheLastRead() {
    QVERIFY(connectToSim(false));
    const QString path = m_dir->filePath(QStringLiteral("saved.json"));
    {
        BoxCatcher boxes;
        Guard([&] { buttons()->SaveProfileTo(path); });
        QCOMPARE(boxes.texts.size(), 1);
        // No sensor read yet: the sensor fields are left out, and the box says so.
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("传感器")), qPrintable(boxes.texts[0]));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    profile::ParseError err;
    const auto p = profile::parseProfile(f.readAll(), &err);
    QVERIFY2(p, qPrintable(err.reason));
    QCOMPARE(p->params.size(), 16);
    QCOMPARE(p->find(u"interval")->value.number, 60);
    QCOMPARE(p->find(u"data_centre_1")->value.text, QByteArray("13912345678"));
    QVERIFY(!p->find(u"sensor_count"));
    QVERIFY(!p->find(u"id_code"));

    // After a sensor read the sensor fields come too.
    QSignalSpy sensors(Form_Main, &TForm_Main::sensorBlockShown);
    QTest::mouseClick(Form_Main->btn_ReadSensor, Qt::LeftButton);
    QVERIFY(sensors.wait(3000));
    BoxCatcher boxes;
    Guard([&] { buttons()->SaveProfileTo(path); });
    QFile g(path);
    QVERIFY(g.open(QIODevice::ReadOnly));
    const auto q = profile::parseProfile(g.readAll(), &err);
    QVERIFY(q);
    QCOMPARE(q->params.size(), 21);
    QCOMPARE(q->find(u"sensor_type_2")->value.number, 64);
}

void TestProfileWindow::loadShowsDifferencesThenWritesAndReadsBack() {
    QVERIFY(connectToSim(true)); // polling on: the writes go under one suspension
    const QString path =
        write(*m_dir, "apply.json",
              profileText("    \"sms_centre_forced\": false,\n    \"interval\": 90,\n"
                          "    \"super_number_2\": \"10086\",\n    \"time1\": 30"));
    QStringList rows;
    WhenModal agree(buttons()->Form_ProfileDiff, WhenModal::Leave, [&] {
        QTableWidget *grid = buttons()->Form_ProfileDiff->grd_Diff;
        for (int r = 0; r < grid->rowCount(); ++r)
            rows << grid->item(r, 0)->text() + u':' + grid->item(r, 1)->text() + u'>' +
                        grid->item(r, 2)->text();
        buttons()->Form_ProfileDiff->btns->button(QDialogButtonBox::Ok)->click();
    });
    BoxCatcher boxes;
    const int before = int(m_sim->log().size());
    Guard([&] { buttons()->LoadProfileFrom(path); });
    QVERIFY(agree.seen);
    // Field by field, in the order they will be written; time1 is the same and not listed.
    QCOMPARE(rows, QStringList({"interval:60>90", "super_number_2:>10086",
                                "sms_centre_forced:true>false"}));
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(QStringLiteral("已写入 3 项")) &&
                 boxes.texts[0].contains(QStringLiteral("读回核对无误")),
             qPrintable(boxes.texts[0]));
    // The window's own exchanges, in order, then the read back.
    const QString log = m_sim->log().mid(before);
    const qsizetype w7 = log.indexOf(QStringLiteral("write register 7 := 90"));
    const qsizetype setp = log.indexOf(QStringLiteral("text \"$SETP=46,10086.\""));
    const qsizetype w107 = log.indexOf(QStringLiteral("write register 107 := 0"));
    const qsizetype read = log.indexOf(QStringLiteral("read 120 register(s) from 0"), w107);
    QVERIFY2(w7 >= 0 && setp > w7 && w107 > setp && read > w107, qPrintable(log));
    QCOMPARE(log.count(QStringLiteral("write register")), 2);
    // The window shows what was read back, and polling runs again.
    QCOMPARE(Form_Main->edt_INTE->text(), QStringLiteral("90"));
    QCOMPARE(Form_Main->edt_GSM_SETPH2->text(), QStringLiteral("10086"));
    QVERIFY(Form_Main->Timer1->Enabled());
    QVERIFY(buttons()->btn_LoadProfile->isEnabled());
}

void TestProfileWindow::loadCancelledStopsBetweenWrites() {
    QVERIFY(connectToSim(false));
    const QString path = write(*m_dir, "cancel.json",
                               profileText("\"interval\": 91, \"time1\": 31, \"time2\": 601, "
                                           "\"data_protocol\": 0, \"sms_mode\": 1"));
    WhenModal agree(buttons()->Form_ProfileDiff, WhenModal::Leave, [&] {
        buttons()->Form_ProfileDiff->btns->button(QDialogButtonBox::Ok)->click();
        // Cancel as soon as the first write is done.
        auto *poll = new QTimer(Form_Main);
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            auto *p =
                Form_Main->findChild<QProgressDialog *>(QStringLiteral("dlg_ProfileProgress"));
            if (p && p->value() >= 1) {
                p->cancel();
                poll->deleteLater();
            }
        });
        poll->start(20);
    });
    BoxCatcher boxes;
    const int before = int(m_sim->log().size());
    Guard([&] { buttons()->LoadProfileFrom(path); });
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(QStringLiteral("已取消")), qPrintable(boxes.texts[0]));
    const QString log = m_sim->log().mid(before);
    const int writes = int(log.count(QStringLiteral("write register")));
    QVERIFY2(writes >= 1 && writes < 5, qPrintable(log));
    // Read back after all: the box names the fields left as they were.
    QVERIFY(log.contains(QStringLiteral("read 120 register(s) from 0")));
    QVERIFY2(boxes.texts[0].contains(QStringLiteral("sms_mode")), qPrintable(boxes.texts[0]));
}

void TestProfileWindow::declinedOrBadFilesSendNothing_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("decline");
    QTest::addColumn<QString>("box"); // a part of the message; empty: no box

    QTest::newRow("declined at the differences")
        << profileText("\"interval\": 90") << true << QString();
    QTest::newRow("nothing differs")
        << profileText("\"interval\": 60") << false << QStringLiteral("无需写入");
    QTest::newRow("unknown version") << QByteArray("{\n  \"format\": \"quorvel-profile\",\n  "
                                                   "\"version\": 3,\n  \"parameters\": {}\n}\n")
                                     << false << QStringLiteral("第 3 行");
    QTest::newRow("value the window would refuse")
        << profileText("    \"module_type\": 9") << false << QStringLiteral("第 5 行");
    QTest::newRow("not JSON") << QByteArray("interval=90\n") << false << QStringLiteral("第 1 行");
}

void TestProfileWindow::declinedOrBadFilesSendNothing() {
    QFETCH(QByteArray, text);
    QFETCH(bool, decline);
    QFETCH(QString, box);
    QVERIFY(connectToSim(false));
    const QString path = write(*m_dir, "file.json", text);
    WhenModal no(buttons()->Form_ProfileDiff, [] {}); // closes the dialog: declined
    BoxCatcher boxes;
    QTest::qWait(200); // the connect read's traffic is logged before we look
    const int before = int(m_sim->log().size());
    Guard([&] { buttons()->LoadProfileFrom(path); });
    QCOMPARE(no.seen, decline);
    QCOMPARE(boxes.texts.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty())
        QVERIFY2(boxes.texts[0].contains(box), qPrintable(boxes.texts[0]));
    QTest::qWait(200);
    QVERIFY2(!m_sim->log().mid(before).contains(QStringLiteral(" rx ")),
             qPrintable(m_sim->log().mid(before)));
}

void TestProfileWindow::resultNamesWhatDidNotTake_data() {
    QTest::addColumn<bool>("silentAfterWrite");
    QTest::addColumn<QString>("box");
    QTest::newRow("the logger keeps its interval")
        << false
        << QStringLiteral("读回后以下 1 项与文件不同：\ninterval：记录仪为“60”，文件中为“90”");
    QTest::newRow("no answer to the read-back") << true << QStringLiteral("无法核对");
}

// The test plays a logger that echoes every write but keeps its interval, or that stops
// answering once written to: the result box says which field did not take, or that nothing
// could be checked, instead of reporting success.
void TestProfileWindow::resultNamesWhatDidNotTake() {
    QFETCH(bool, silentAfterWrite);
    QFETCH(QString, box);
    PtyPeer peer;
    QVERIFY(peer.isOpen());
    quorvelsim::SimLogger logger;
    bool written = false;
    connect(&peer, &PtyPeer::bytesReceived, this, [&](const QByteArray &bytes) {
        const auto bursts = logger.feed(bytes);
        if (silentAfterWrite && written)
            return;
        for (const auto &b : bursts)
            peer.write(b.bytes);
        written = written || bytes.contains(QByteArray::fromHex("ff0600"));
        logger.setReg(7, 60);
    });
    m_sim->link = peer.slavePath();
    QVERIFY(connectToSim(false));
    const QString path = write(*m_dir, "keep.json", profileText("\"interval\": 90, \"time1\": 31"));
    WhenModal agree(buttons()->Form_ProfileDiff, WhenModal::Leave, [&] {
        buttons()->Form_ProfileDiff->btns->button(QDialogButtonBox::Ok)->click();
    });
    BoxCatcher boxes;
    Guard([&] { buttons()->LoadProfileFrom(path); });
    QVERIFY(agree.seen);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(box), qPrintable(boxes.texts[0]));
    QVERIFY2(!boxes.texts[0].contains(QStringLiteral("核对无误")), qPrintable(boxes.texts[0]));
}

QUORVEL_UI_TEST_MAIN(TestProfileWindow)
#include "tst_profile_window.moc"
