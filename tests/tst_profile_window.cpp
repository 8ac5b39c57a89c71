// 保存配置 / 载入配置 on the system page, with the real window against quorvel-sim.
#include "FailingDisk.h"
#include "UiHelpers.h"

#include "device/Quorvel.h"
#include "i18n/LanguageSwitch.h"
#include "profile/Profile.h"
#include "profile/ProfileWindow.h"
#include "protocol/Frames.h"
#include "sim/SimLogger.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

#include <sys/stat.h>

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

// The logger played in-process by the simulator's core over a pty, with faults chosen per
// register. It never answers a text command ("$SETP=", "$SAVE"): the logger's documentation
// defines no answer to them; answerSave turns an "OK" to "$SAVE" on.
class FakeLogger : public QObject {
  public:
    enum class Write {
        Echo,   // applied and echoed
        Lost,   // neither applied nor echoed
        Mute,   // applied, no echo
        Damage, // applied, the echo's CRC damaged
        Vanish, // the port disappears as the frame arrives
    };
    PtyPeer peer;
    quorvelsim::SimLogger logger;
    QHash<int, Write> writes; // by register; Echo when absent
    bool ignoreText = false;  // text commands are lost
    bool answerSave = false;
    bool damageSystemReads = false;
    // Replies to reads, by first register, held back this many ms; -1: never sent.
    QHash<int, int> readDelayMs;
    qint64 delayedReplyAt = -1; // when the last held-back reply went, on the peer's clock

    FakeLogger() {
        // The core's "OK" is there to be passed on for "$SAVE" when answerSave asks for it.
        logger.setTextAnswers(true);
        connect(&peer, &PtyPeer::bytesReceived, this, [this](const QByteArray &bytes) {
            if (bytes.size() >= 8 && bytes.startsWith("\xFF\x03")) {
                const int first = quint8(bytes[2]) << 8 | quint8(bytes[3]);
                if (const int delay = readDelayMs.value(first); delay != 0) {
                    const auto bursts = logger.feed(bytes);
                    if (delay > 0)
                        QTimer::singleShot(delay, this, [this, bursts] {
                            delayedReplyAt = peer.elapsed();
                            for (const auto &b : bursts)
                                peer.write(b.bytes);
                        });
                    return;
                }
            }
            if (bytes.size() >= 8 && bytes.startsWith("\xFF\x06")) {
                const int reg = quint8(bytes[2]) << 8 | quint8(bytes[3]);
                switch (writes.value(reg, Write::Echo)) {
                case Write::Echo:
                    break;
                case Write::Lost:
                    return;
                case Write::Mute:
                    logger.feed(bytes);
                    return;
                case Write::Damage: {
                    logger.feed(bytes);
                    QByteArray echo = bytes.left(8);
                    echo[7] = char(echo[7] ^ 0x5A);
                    peer.write(echo);
                    return;
                }
                case Write::Vanish:
                    QTimer::singleShot(0, this, [this] { peer.vanish(); });
                    return;
                }
            }
            if (ignoreText && !bytes.startsWith('\xFF'))
                return;
            const bool save = bytes.contains("$SAVE");
            for (const auto &burst : logger.feed(bytes)) {
                QByteArray b = burst.bytes;
                if (!b.startsWith('\xFF') && !(save && answerSave))
                    continue;
                if (damageSystemReads && b.size() == 3 + 2 * 120 + 2)
                    b[b.size() - 1] = char(b[b.size() - 1] ^ 0x5A);
                peer.write(b);
            }
        });
    }
    // Registers the tool wrote, in order (function-6 frames on the line).
    QList<int> writtenRegisters() const {
        QList<int> regs;
        for (const auto &f : requestFrames(peer.received()))
            if (quint8(f.bytes[1]) == 6)
                regs << (quint8(f.bytes[2]) << 8 | quint8(f.bytes[3]));
        return regs;
    }
};

// The request frames the tool wrote from `after` on (peer's clock) that start with head.
QList<qint64> framesAt(const PtyPeer &peer, const QByteArray &head, qint64 after) {
    QList<qint64> at;
    for (const auto &f : requestFrames(peer.received()))
        if (f.ms >= after && f.bytes.startsWith(head))
            at << f.ms;
    return at;
}

// The lines of a result box for the named fields, without the read-back's verdict.
QStringList fieldLines(const QString &box, const QStringList &fields) {
    QStringList out;
    for (const QString &line : box.split(u'\n'))
        for (const QString &f : fields)
            if (line.startsWith(f + u'：'))
                out << line.section(QStringLiteral("，读回"), 0, 0);
    return out;
}

} // namespace

class TestProfileWindow : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void buttonsFitTheSystemPage();
    void saveWritesTheLastRead();
    void differencesInTheWindowsWords_data();
    void differencesInTheWindowsWords();
    void loadShowsDifferencesThenWritesAndReadsBack();
    void loadCancelledStopsBetweenWrites();
    void declinedOrBadFilesSendNothing_data();
    void declinedOrBadFilesSendNothing();
    void resultNamesWhatDidNotTake_data();
    void resultNamesWhatDidNotTake();
    void writesStopAtTheFirstUnprovenField_data();
    void writesStopAtTheFirstUnprovenField();
    void portLostMidway_data();
    void portLostMidway();
    void savedOnlyAfterAFullyConfirmedRun_data();
    void savedOnlyAfterAFullyConfirmedRun();
    void pollingSuspensionEndsWithThePollUnderWay_data();
    void pollingSuspensionEndsWithThePollUnderWay();
    void systemReadBackEndsAtItsBlock_data();
    void systemReadBackEndsAtItsBlock();
    void phoneNumberReadBackEndsWhenItAgrees_data();
    void phoneNumberReadBackEndsWhenItAgrees();
    void damagedReadBackChecksNothing();
    void damagedReadIsNotSaved();
    void saveRefusesWhatItMustNotWrite_data();
    void saveRefusesWhatItMustNotWrite();

  private:
    bool connectToSim(bool polling);
    // Connects to the fake logger, loads a profile of these parameters and agrees to write;
    // returns the boxes' texts, the result last.
    QStringList applyOnFake(FakeLogger &fake, const QByteArray &parameters, bool polling,
                            bool save = true);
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

void TestProfileWindow::differencesInTheWindowsWords_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("current"); // as in a file
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("shown"); // label: current > wanted
    QTest::addColumn<QString>("tips");  // of the three cells; empty where the text says it all
    const QString zh = QStringLiteral("zh_CN"), en = QStringLiteral("en");
    QTest::newRow("module type") << zh << "module_type"
                                 << "2"
                                 << "4"
                                 << "无线模块类型:GPRS>GPRS&GSM"
                                 << "module_type|2|4";
    QTest::newRow("module type, English") << en << "module_type"
                                          << "0"
                                          << "1"
                                          << "Wireless module type:Local storage>GSM"
                                          << "module_type|0|1";
    QTest::newRow("held beyond the list") << zh << "module_type"
                                          << "7"
                                          << "1"
                                          << "无线模块类型:7>GSM"
                                          << "module_type||1";
    QTest::newRow("data protocol, English") << en << "data_protocol"
                                            << "0"
                                            << "1"
                                            << "Data protocol:0.0 (old)>1.0 (new)"
                                            << "data_protocol|0|1";
    QTest::newRow("sms mode") << zh << "sms_mode"
                              << "0"
                              << "1"
                              << "短信发送方式:PDU>TEXT"
                              << "sms_mode|0|1";
    QTest::newRow("switch") << zh << "sms_centre_forced"
                            << "1"
                            << "0"
                            << "强制短信中心:是>否"
                            << "sms_centre_forced|true|false";
    QTest::newRow("number with unit, English") << en << "interval"
                                               << "60"
                                               << "90"
                                               << "Send interval (s):60>90"
                                               << "interval||";
    QTest::newRow("phone number") << zh << "super_number_2"
                                  << ""
                                  << "10086"
                                  << "远程超级号码2:>10086"
                                  << "super_number_2||";
}

// The differences name the fields as the system page does and show values as its lists
// do; the key and the value as the file holds it are in the tooltips.
void TestProfileWindow::differencesInTheWindowsWords() {
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, current);
    QFETCH(QString, wanted);
    QFETCH(QString, shown);
    QFETCH(QString, tips);
    const profile::ParamDef *def = profile::findParam(key);
    QVERIFY(def);
    const auto value = [def](const QString &text) {
        profile::Value v;
        if (def->kind == profile::Kind::Phone)
            v.text = text.toLatin1();
        else
            v.number = text.toLongLong();
        return v;
    };
    LanguageSwitch::apply(language);
    TForm_ProfileDiff *dialog = buttons()->ProfileDiff();
    dialog->ShowDifferences(QStringLiteral("/tmp/p.json"), {{def, value(current), value(wanted)}});
    LanguageSwitch::apply(QStringLiteral("zh_CN"));
    QTableWidget *grid = dialog->grd_Diff;
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->item(0, 0)->text() + u':' + grid->item(0, 1)->text() + u'>' +
                 grid->item(0, 2)->text(),
             shown);
    QCOMPARE(grid->item(0, 0)->toolTip() + u'|' + grid->item(0, 1)->toolTip() + u'|' +
                 grid->item(0, 2)->toolTip(),
             tips);
}

void TestProfileWindow::loadShowsDifferencesThenWritesAndReadsBack() {
    QVERIFY(connectToSim(true)); // polling on: the writes go under one suspension
    const QString path =
        write(*m_dir, "apply.json",
              profileText("    \"sms_centre_forced\": false,\n    \"interval\": 90,\n"
                          "    \"super_number_2\": \"10086\",\n    \"time1\": 30"));
    QStringList rows;
    WhenModal agree(buttons()->ProfileDiff(), WhenModal::Leave, [&] {
        QTableWidget *grid = buttons()->ProfileDiff()->grd_Diff;
        for (int r = 0; r < grid->rowCount(); ++r)
            rows << grid->item(r, 0)->text() + u':' + grid->item(r, 1)->text() + u'>' +
                        grid->item(r, 2)->text();
        buttons()->ProfileDiff()->btns->button(QDialogButtonBox::Ok)->click();
    });
    // The progress names each field as the system page does.
    QStringList progress;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&progress] {
        if (auto *p =
                Form_Main->findChild<QProgressDialog *>(QStringLiteral("dlg_ProfileProgress"));
            p && !progress.contains(p->labelText()))
            progress << p->labelText();
    });
    look.start(5);
    BoxCatcher boxes;
    const int before = int(m_sim->log().size());
    Guard([&] { buttons()->LoadProfileFrom(path); });
    look.stop();
    QVERIFY(agree.seen);
    // Field by field, in the order they will be written; time1 is the same and not listed.
    QCOMPARE(rows, QStringList({"定时采发时间间隔 (s):60>90", "远程超级号码2:>10086",
                                "强制短信中心:是>否"}));
    QVERIFY2(progress.contains(QStringLiteral("正在写入 远程超级号码2 (2/3)...")),
             qPrintable(progress.join(u'|')));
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
    WhenModal agree(buttons()->ProfileDiff(), WhenModal::Leave, [&] {
        buttons()->ProfileDiff()->btns->button(QDialogButtonBox::Ok)->click();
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
    WhenModal no(buttons()->ProfileDiff(), [] {}); // closes the dialog: declined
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
        << QStringLiteral("interval：已确认（记录仪回显），读回后记录仪为“60”，文件中为“90”");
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
    WhenModal agree(buttons()->ProfileDiff(), WhenModal::Leave, [&] {
        buttons()->ProfileDiff()->btns->button(QDialogButtonBox::Ok)->click();
    });
    BoxCatcher boxes;
    Guard([&] { buttons()->LoadProfileFrom(path); });
    QVERIFY(agree.seen);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(box), qPrintable(boxes.texts[0]));
    QVERIFY2(!boxes.texts[0].contains(QStringLiteral("核对无误")), qPrintable(boxes.texts[0]));
}

QStringList TestProfileWindow::applyOnFake(FakeLogger &fake, const QByteArray &parameters,
                                           bool polling, bool save) {
    m_sim->link = fake.peer.slavePath();
    if (!connectToSim(polling))
        return {QStringLiteral("no first read")};
    const QString path = write(*m_dir, "apply.json", profileText(parameters));
    WhenModal agree(buttons()->ProfileDiff(), WhenModal::Leave, [&] {
        TForm_ProfileDiff *d = buttons()->ProfileDiff();
        if (!d->chk_SaveAfter->isChecked())
            return; // ticked by default; left open, the test fails on "not agreed"
        d->chk_SaveAfter->setChecked(save);
        d->btns->button(QDialogButtonBox::Ok)->click();
    });
    BoxCatcher boxes;
    fake.peer.clearReceived();
    Guard([&] { buttons()->LoadProfileFrom(path); });
    if (!agree.seen)
        return {QStringLiteral("not agreed")};
    return boxes.texts;
}

void TestProfileWindow::writesStopAtTheFirstUnprovenField_data() {
    QTest::addColumn<QByteArray>("parameters");
    QTest::addColumn<int>("faultReg"); // -1: the "$SETP=" line is lost
    QTest::addColumn<int>("fault");    // FakeLogger::Write
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QList<int>>("onTheLine"); // registers written, in order

    const QByteArray three = "\"interval\": 90, \"time1\": 31, \"time2\": 601";
    QTest::newRow("no echo at all, nothing lands")
        << three << 7 << int(FakeLogger::Write::Lost)
        << QStringList{"interval：未确认（已发送，无法证明已生效）", "time1：未发送",
                       "time2：未发送"}
        << QStringLiteral("写入 interval 时停止（无应答）") << QList<int>{7};
    QTest::newRow("no echo, but the value landed: proven by the read-back")
        << three << 7 << int(FakeLogger::Write::Mute)
        << QStringList{"interval：已确认（读回相同）", "time1：未发送", "time2：未发送"}
        << QStringLiteral("写入 interval 时停止（无应答）") << QList<int>{7};
    QTest::newRow("a damaged echo on the second field")
        << three << 11 << int(FakeLogger::Write::Damage)
        << QStringList{"interval：已确认（记录仪回显）", "time1：已确认（读回相同）",
                       "time2：未发送"}
        << QStringLiteral("写入 time1 时停止（应答校验错误）") << QList<int>{7, 11};
    // The switch forces the SMS centre number into use: never after the number failed.
    QTest::newRow("SMS centre number unproven, its switch not sent")
        << QByteArray("\"sms_centre\": \"8613900000000\", \"sms_centre_forced\": false") << 105
        << int(FakeLogger::Write::Lost)
        << QStringList{"sms_centre：未确认（已发送，无法证明已生效）", "sms_centre_forced：未发送"}
        << QStringLiteral("写入 sms_centre 时停止（无应答）") << QList<int>{104, 105};
    QTest::newRow("a phone number that never shows in its registers")
        << QByteArray("\"super_number_2\": \"10086\", \"sms_centre_forced\": false") << -1
        << int(FakeLogger::Write::Lost)
        << QStringList{"super_number_2：未确认（已发送，无法证明已生效）",
                       "sms_centre_forced：未发送"}
        << QStringLiteral("写入 super_number_2 时停止（无应答）") << QList<int>{};
}

// The run stops at the first write it cannot prove; the box gives every field of the plan
// its state and the read-back's verdict, and never "已写入 N 项".
void TestProfileWindow::writesStopAtTheFirstUnprovenField() {
    QFETCH(QByteArray, parameters);
    QFETCH(int, faultReg);
    QFETCH(int, fault);
    QFETCH(QStringList, fields);
    QFETCH(QString, stop);
    QFETCH(QList<int>, onTheLine);
    FakeLogger fake;
    QVERIFY(fake.peer.isOpen());
    if (faultReg < 0)
        fake.ignoreText = true;
    else
        fake.writes[faultReg] = FakeLogger::Write(fault);
    QStringList names;
    for (const QString &f : fields)
        names << f.section(u'：', 0, 0);
    const QStringList boxes = applyOnFake(fake, parameters, false);
    QCOMPARE(boxes.size(), 1);
    const QString &box = boxes[0];
    QCOMPARE(fieldLines(box, names), fields);
    QVERIFY2(box.contains(stop), qPrintable(box));
    QVERIFY2(!box.contains(QStringLiteral("已写入")), qPrintable(box));
    // Read back all the same, and nothing saved.
    QVERIFY2(box.contains(QStringLiteral("读回后")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("未保存到记录仪")), qPrintable(box));
    QCOMPARE(fake.writtenRegisters(), onTheLine);
    QVERIFY(!fake.peer.receivedBytes().contains("$SAVE"));
    QCOMPARE(fake.logger.savedReg(7), quint16(60));
}

void TestProfileWindow::portLostMidway_data() {
    QTest::addColumn<bool>("polling");
    QTest::newRow("polling on") << true;
    QTest::newRow("polling off") << false;
}

// The port disappears while time1 is on the line: interval is proven, time1 not, time2 never
// leaves; no "端口没有打开" although writes landed. Polling comes back as it was and runs
// again once a port is opened.
void TestProfileWindow::portLostMidway() {
    QFETCH(bool, polling);
    FakeLogger fake;
    fake.writes[11] = FakeLogger::Write::Vanish;
    const QStringList boxes =
        applyOnFake(fake, "\"interval\": 90, \"time1\": 31, \"time2\": 601", polling);
    QCOMPARE(boxes.size(), 2); // the loss, then the result
    QVERIFY2(boxes[0].contains(QStringLiteral("已断开")), qPrintable(boxes[0]));
    const QString &box = boxes[1];
    QCOMPARE(fieldLines(box, {"interval", "time1", "time2"}),
             QStringList({"interval：已确认（记录仪回显）",
                          "time1：未确认（已发送，无法证明已生效）", "time2：未发送"}));
    QVERIFY2(box.contains(QStringLiteral("写入 time1 时停止（端口已关闭）")), qPrintable(box));
    QVERIFY2(!box.contains(QStringLiteral("没有发送任何内容")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("无法读回核对")), qPrintable(box));
    QCOMPARE(fake.writtenRegisters(), QList<int>({7, 11}));
    QCOMPARE(Form_Main->Timer1->Enabled(), polling);
    QVERIFY(buttons()->btn_LoadProfile->isEnabled());

    // 连续读取 is still ticked (or not): a port opened again is polled (or not).
    FakeLogger again;
    Form_Main->cbb_Port->setEditText(again.peer.slavePath());
    QTest::mouseClick(Form_Main->btn_Connect, Qt::LeftButton);
    QVERIFY(Form_Main->Comm1->isOpen());
    const auto polled = [&] {
        for (const auto &f : requestFrames(again.peer.received()))
            if (f.bytes.startsWith(QByteArray::fromHex("ff030064")))
                return true;
        return false;
    };
    if (polling)
        QVERIFY(waitUntil(polled, 3000));
    else
        QVERIFY(!waitUntil(polled, 2500));
}

void TestProfileWindow::savedOnlyAfterAFullyConfirmedRun_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("answerSave");
    QTest::addColumn<QString>("said");
    QTest::newRow("save ticked, the logger silent")
        << true << false << QStringLiteral("已发送保存命令 $SAVE");
    QTest::newRow("save ticked, the logger answers OK")
        << true << true << QStringLiteral("已保存到记录仪");
    QTest::newRow("save unticked") << false << false << QStringLiteral("未保存到记录仪");
}

// A fully confirmed run, the phone number proven by its registers although the logger does
// not answer "$SETP=": "$SAVE" follows the read-back when asked for, and the box says
// whether the values were saved.
void TestProfileWindow::savedOnlyAfterAFullyConfirmedRun() {
    QFETCH(bool, save);
    QFETCH(bool, answerSave);
    QFETCH(QString, said);
    FakeLogger fake;
    fake.answerSave = answerSave;
    const QStringList boxes =
        applyOnFake(fake, "\"interval\": 90, \"super_number_2\": \"10086\"", false, save);
    QCOMPARE(boxes.size(), 1);
    const QString &box = boxes[0];
    QVERIFY2(box.startsWith(QStringLiteral("已写入 2 项，读回核对无误")), qPrintable(box));
    QCOMPARE(fieldLines(box, {"interval", "super_number_2"}),
             QStringList({"interval：已确认（记录仪回显）", "super_number_2：已确认（读回相同）"}));
    QVERIFY2(box.contains(said), qPrintable(box));
    const QByteArray line = fake.peer.receivedBytes();
    QCOMPARE(line.count("$SAVE\r"), save ? 1 : 0);
    if (save) // after the read-back
        QVERIFY(line.indexOf("$SAVE\r") > line.lastIndexOf(QByteArray::fromHex("ff030000")));
    QCOMPARE(fake.logger.savedReg(7), quint16(save ? 90 : 60));
}

void TestProfileWindow::pollingSuspensionEndsWithThePollUnderWay_data() {
    QTest::addColumn<int>("replyDelay"); // ms after the poll; -1: never answered
    QTest::newRow("the poll answered late") << 300;
    QTest::newRow("the poll never answered") << -1;
}

// Agreed to just after a poll went out: the first write waits for that poll's reply and the
// silence that ends its chunk, and no longer; a poll that is never answered is waited for
// as long as 连续读取's own suspension waits (two intervals), no longer either.
void TestProfileWindow::pollingSuspensionEndsWithThePollUnderWay() {
    QFETCH(int, replyDelay);
    FakeLogger fake;
    m_sim->link = fake.peer.slavePath();
    QVERIFY(connectToSim(true));
    const QString path = write(*m_dir, "apply.json", profileText("\"interval\": 90"));
    const QByteArray poll = QByteArray::fromHex("ff030064");
    qint64 pollAt = -1;
    qint64 agreedAt = -1;
    WhenModal agree(buttons()->ProfileDiff(), WhenModal::Leave, [&] {
        fake.readDelayMs[quorvel::kSensorFirst] = replyDelay;
        const qint64 since = fake.peer.elapsed();
        waitUntil([&] { return !framesAt(fake.peer, poll, since).isEmpty(); }, 3000);
        if (const auto polls = framesAt(fake.peer, poll, since); !polls.isEmpty())
            pollAt = polls.first();
        buttons()->ProfileDiff()->chk_SaveAfter->setChecked(false);
        agreedAt = fake.peer.elapsed();
        buttons()->ProfileDiff()->btns->button(QDialogButtonBox::Ok)->click();
    });
    BoxCatcher boxes;
    Guard([&] { buttons()->LoadProfileFrom(path); });
    QVERIFY(agree.seen);
    QVERIFY2(pollAt >= 0, "no poll while the differences were shown");
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(QStringLiteral("读回核对无误")), qPrintable(boxes.texts[0]));
    const auto writes = framesAt(fake.peer, QByteArray::fromHex("ff06"), agreedAt);
    QVERIFY(!writes.isEmpty());
    const qint64 waited = writes.first() - agreedAt;
    if (replyDelay > 0) {
        QVERIFY(fake.delayedReplyAt > pollAt);
        QVERIFY2(writes.first() >= fake.delayedReplyAt + 100,
                 qPrintable(QStringLiteral("write %1 ms after the poll's reply")
                                .arg(writes.first() - fake.delayedReplyAt)));
        QVERIFY2(waited < 1500, qPrintable(QStringLiteral("first write after %1 ms").arg(waited)));
    } else {
        QVERIFY2(waited >= 2 * Form_Main->Timer1->interval() && waited < 5000,
                 qPrintable(QStringLiteral("first write after %1 ms").arg(waited)));
    }
    QVERIFY(Form_Main->Timer1->Enabled());
}

void TestProfileWindow::systemReadBackEndsAtItsBlock_data() {
    QTest::addColumn<QString>("reply"); // good, damaged or none
    QTest::addColumn<QString>("said");
    QTest::newRow("a good block") << "good" << QStringLiteral("读回核对无误");
    QTest::newRow("a damaged block") << "damaged" << QStringLiteral("校验错误，无法核对");
    QTest::newRow("no answer") << "none" << QStringLiteral("记录仪无应答，无法核对");
}

// The read-back ends as soon as its block is shown, good or damaged; without one it lasts
// the window's second.
void TestProfileWindow::systemReadBackEndsAtItsBlock() {
    QFETCH(QString, reply);
    QFETCH(QString, said);
    FakeLogger fake;
    m_sim->link = fake.peer.slavePath();
    QVERIFY(connectToSim(false));
    const QString path = write(*m_dir, "apply.json", profileText("\"interval\": 90"));
    qint64 agreedAt = -1;
    WhenModal agree(buttons()->ProfileDiff(), WhenModal::Leave, [&] {
        fake.damageSystemReads = reply == u"damaged";
        if (reply == u"none")
            fake.readDelayMs[quorvel::kSystemFirst] = -1;
        buttons()->ProfileDiff()->chk_SaveAfter->setChecked(false);
        agreedAt = fake.peer.elapsed();
        buttons()->ProfileDiff()->btns->button(QDialogButtonBox::Ok)->click();
    });
    qint64 boxAt = -1;
    BoxCatcher boxes;
    boxes.seen = [&] { boxAt = fake.peer.elapsed(); };
    Guard([&] { buttons()->LoadProfileFrom(path); });
    QVERIFY(agree.seen);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(said), qPrintable(boxes.texts[0]));
    const auto reads = framesAt(fake.peer, QByteArray::fromHex("ff030000"), agreedAt);
    QCOMPARE(reads.size(), 1);
    if (reply == u"none") {
        QVERIFY2(boxAt - agreedAt >= 1000 && boxAt - agreedAt < 4000,
                 qPrintable(QStringLiteral("result %1 ms after agreeing").arg(boxAt - agreedAt)));
    } else {
        QVERIFY2(
            boxAt - reads.first() < 700,
            qPrintable(QStringLiteral("result %1 ms after the read").arg(boxAt - reads.first())));
    }
}

void TestProfileWindow::phoneNumberReadBackEndsWhenItAgrees_data() {
    QTest::addColumn<bool>("lands");
    QTest::newRow("the number lands") << true;
    QTest::newRow("the number never lands") << false;
}

// "$SETP=" has no answer: its registers are read once the text is through the line, and no
// more once they hold it; a number that never shows is read for about the window's second.
void TestProfileWindow::phoneNumberReadBackEndsWhenItAgrees() {
    QFETCH(bool, lands);
    FakeLogger fake;
    fake.ignoreText = !lands;
    m_sim->link = fake.peer.slavePath();
    QVERIFY(connectToSim(false));
    const QString path = write(*m_dir, "apply.json", profileText("\"super_number_2\": \"10086\""));
    qint64 agreedAt = -1;
    WhenModal agree(buttons()->ProfileDiff(), WhenModal::Leave, [&] {
        buttons()->ProfileDiff()->chk_SaveAfter->setChecked(false);
        agreedAt = fake.peer.elapsed();
        fake.peer.clearReceived();
        buttons()->ProfileDiff()->btns->button(QDialogButtonBox::Ok)->click();
    });
    BoxCatcher boxes;
    Guard([&] { buttons()->LoadProfileFrom(path); });
    QVERIFY(agree.seen);
    QCOMPARE(boxes.texts.size(), 1);
    const QByteArray line = fake.peer.receivedBytes();
    const QByteArray fieldRead = frames::readRequest(255, 46, 6);
    const qsizetype textEnd = line.indexOf("$SETP=46,10086.\r");
    QVERIFY2(textEnd >= 0, line.constData());
    QVERIFY(line.indexOf(fieldRead) > textEnd);
    const auto fieldReads = framesAt(fake.peer, fieldRead, agreedAt);
    const auto readBack = framesAt(fake.peer, QByteArray::fromHex("ff030000"), agreedAt);
    QCOMPARE(readBack.size(), 1);
    if (lands) {
        QCOMPARE(fieldReads.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("super_number_2：已确认（读回相同）")),
                 qPrintable(boxes.texts[0]));
        QVERIFY2(
            readBack.first() - agreedAt < 600,
            qPrintable(
                QStringLiteral("read-back %1 ms after agreeing").arg(readBack.first() - agreedAt)));
    } else {
        QVERIFY2(fieldReads.size() >= 2, qPrintable(QString::number(fieldReads.size())));
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("写入 super_number_2 时停止")),
                 qPrintable(boxes.texts[0]));
        // No try starts unless its pause ends within the second.
        QVERIFY2(
            readBack.first() - agreedAt >= 900 && readBack.first() - agreedAt < 4000,
            qPrintable(
                QStringLiteral("read-back %1 ms after agreeing").arg(readBack.first() - agreedAt)));
    }
}

// The logger echoes every write, but the line damages the read-back: its values prove
// nothing, though they are the wanted ones.
void TestProfileWindow::damagedReadBackChecksNothing() {
    FakeLogger fake;
    QSignalSpy shown(Form_Main, &TForm_Main::systemBlockShown);
    m_sim->link = fake.peer.slavePath();
    QVERIFY(connectToSim(false));
    const QString path = write(*m_dir, "apply.json", profileText("\"interval\": 90"));
    WhenModal agree(buttons()->ProfileDiff(), WhenModal::Leave, [&] {
        fake.damageSystemReads = true;
        buttons()->ProfileDiff()->btns->button(QDialogButtonBox::Ok)->click();
    });
    BoxCatcher boxes;
    const int before = int(shown.count());
    Guard([&] { buttons()->LoadProfileFrom(path); });
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(shown.count(), before + 1); // shown as the window always shows it
    QCOMPARE(Form_Main->edt_INTE->text(), QStringLiteral("90"));
    QVERIFY2(boxes.texts[0].contains(QStringLiteral("校验错误，无法核对")),
             qPrintable(boxes.texts[0]));
    QVERIFY2(!boxes.texts[0].contains(QStringLiteral("核对无误")), qPrintable(boxes.texts[0]));
    QVERIFY2(!boxes.texts[0].contains(QStringLiteral("读回相同")), qPrintable(boxes.texts[0]));
}

// A system block with a wrong CRC after a good one: the window shows it, 保存配置 refuses to
// make a profile of it.
void TestProfileWindow::damagedReadIsNotSaved() {
    FakeLogger fake;
    m_sim->link = fake.peer.slavePath();
    QVERIFY(connectToSim(false));
    fake.logger.setReg(7, 999);
    fake.damageSystemReads = true;
    QTest::mouseClick(Form_Main->btn_ReadSysPars, Qt::LeftButton);
    QCOMPARE(Form_Main->edt_INTE->text(), QStringLiteral("999"));
    const QString path = m_dir->filePath(QStringLiteral("noisy.json"));
    BoxCatcher boxes;
    Guard([&] { buttons()->SaveProfileTo(path); });
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(QStringLiteral("校验错误")), qPrintable(boxes.texts[0]));
    QVERIFY(!QFileInfo::exists(path));
    // A good read again, and it saves.
    fake.damageSystemReads = false;
    QTest::mouseClick(Form_Main->btn_ReadSysPars, Qt::LeftButton);
    Guard([&] { buttons()->SaveProfileTo(path); });
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    profile::ParseError err;
    const auto p = profile::parseProfile(f.readAll(), &err);
    QVERIFY2(p, qPrintable(err.reason));
    QCOMPARE(p->find(u"interval")->value.number, 999);
}

void TestProfileWindow::saveRefusesWhatItMustNotWrite_data() {
    QTest::addColumn<QString>("target"); // fifo, folder, or full (a file under a size limit)
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a full disk") << "full";
}

// Nothing is renamed over a FIFO or a folder, and a write that does not reach the disk is
// an error box with the earlier file left as it was, never "已保存".
void TestProfileWindow::saveRefusesWhatItMustNotWrite() {
    QFETCH(QString, target);
    QVERIFY(connectToSim(false));
    const QString path = m_dir->filePath(QStringLiteral("target.json"));
    const QByteArray earlier = "{\"earlier\": true}\n";
    if (target == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (target == u"folder")
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("target.json")));
    else
        write(*m_dir, "target.json", earlier);
    BoxCatcher boxes;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (target == u"full") {
            limit = std::make_unique<FileSizeLimit>(64);
            QVERIFY(limit->active());
        }
        Guard([&] { buttons()->SaveProfileTo(path); });
    }
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(QStringLiteral("无法写入")), qPrintable(boxes.texts[0]));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    if (target == u"fifo") {
        QVERIFY(S_ISFIFO(st.st_mode));
    } else if (target == u"folder") {
        QVERIFY(S_ISDIR(st.st_mode));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), earlier);
    }
    // No temporary file left beside it.
    QCOMPARE(QDir(m_dir->path())
                 .entryList({QStringLiteral("target.json?*")},
                            QDir::AllEntries | QDir::System | QDir::Hidden),
             QStringList());
}

QUORVEL_UI_TEST_MAIN(TestProfileWindow)
#include "tst_profile_window.moc"
