// What the window tells the user about the link and the logger, over a pseudo-terminal:
// requests refused while the port is closed, answered or not, a port lost under the
// window, why an open failed, the guards before what cannot be undone, and the field
// named when a typed value is refused.
#include "UiHelpers.h"

#include "device/Format.h"
#include "device/Quorvel.h"
#include "protocol/Frames.h"

#include <cerrno>
#include <cstring>
#include <functional>

namespace {
// Checks what the main window and its GPRS and clock dialogs tell the user about the link, over a
// pseudo-terminal. Logger plays the device on the peer side: it answers reads from a register
// image and echoes writes, either faithfully, silently or with a damaged last byte. BoxAnswer
// answers message boxes from inside their nested loops and records them. framesOf picks the
// requests of one function out of what the peer received. Each test builds its own window, opens
// the port where needed and acts through clicks, then compares boxes, status texts, lamps, focus
// and frames.
const QString kConnect = QStringLiteral("连接端口");
const QString kDisconnect = QStringLiteral("断开端口");
// The status colours compared against: green after an answered exchange, blue after a text command
// was sent, red on failure or a closed port.
const QColor kGreen(0, 128, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QString kNotOpen = QStringLiteral("端口没有打开");
const QString kPortClosed = QStringLiteral("端口已关闭");
const QString kNoReply = QStringLiteral("无应答");
const QString kBadReply = QStringLiteral("应答校验错误");
const QString kSent = QStringLiteral("已发送");
// The fixed words of an open failure; the port name goes before them and the system's reason
// after.
const QString kOpenWords = QStringLiteral("打开错误\n请确认存在此端口或未被其它程序占用");

// The logger as far as these tests need it: reads answered from an image, writes echoed,
// each either faithfully, not at all, or with a damaged CRC.
struct Logger {
    // Answer replies normally, Silent reads and then drops every request, and BadCrc replies with
    // the last byte altered.
    enum Mode { Answer, Silent, BadCrc };
    Logger(PtyPeer &peer, QList<quint16> image) : image(std::move(image)) {
        // bytesReceived may deliver a frame in pieces or several frames at once, so bytes collect
        // in pending and are taken eight at a time.
        QObject::connect(&peer, &PtyPeer::bytesReceived, &peer, [this, &peer](const QByteArray &b) {
            pending += b;
            while (pending.size() >= 8) {
                const auto *f = reinterpret_cast<const quint8 *>(pending.constData());
                const quint16 crc = crc16Modbus(f, 6);
                // A request counts only if it has address 255, function 3 or 6, and a
                // CRC-16/Modbus over the first six bytes, stored low byte first. Anything else
                // drops one byte, so the scan can find the next frame start.
                if (f[0] != 255 || (f[1] != 3 && f[1] != 6) || f[6] != (crc & 0xFF) ||
                    f[7] != (crc >> 8)) {
                    pending.remove(0, 1);
                    continue;
                }
                // Both fields are big-endian; field is the register count for a read and the value
                // for a write.
                const int first = f[2] << 8 | f[3];
                const int field = f[4] << 8 | f[5];
                QByteArray answer;
                // A read is answered only when it fits the image: 0 + 120 fits the 170 registers,
                // but 100 + 80 does not and gets no answer.
                if (f[1] == 3 && first + field <= this->image.size())
                    answer = makeReply(this->image.mid(first, field));
                else if (f[1] == 6 && first < this->image.size()) {
                    this->image[first] = quint16(field);
                    // A write echoes its own eight request bytes after storing the value.
                    answer = pending.left(8);
                }
                pending.remove(0, 8);
                // Requests outside the image leave answer empty and, as in Silent mode, get
                // nothing back.
                if (mode == Silent || answer.isEmpty())
                    continue;
                if (mode == BadCrc)
                    answer[answer.size() - 1] = char(answer.at(answer.size() - 1) ^ 0x5A);
                peer.write(answer);
            }
        });
    }
    QList<quint16> image;
    QByteArray pending;
    Mode mode = Answer;
};

QList<quint16> sampleImage() {
    // With 170 registers, reads up to register 169 are answered; every register is zero except the
    // few set below.
    QList<quint16> image(170, 0);
    image[1] = 2024; // identity code
    image[7] = 300;  // interval
    image[112] = 25; // board temperature
    image[118] = 42; // record number, low half
    return image;
}

// Answers the next message box (Yes/No or OK) with a key or a button, recording its text.
struct BoxAnswer {
    enum How { Enter, Yes, No, Ok };
    // Polls every 20 ms because a message box runs its own nested loop, and the timer still fires
    // inside it.
    explicit BoxAnswer(How how) {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, how] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (seen)
                seen();
            texts << box->text();
            // Records whether the box was a question, so tests can tell a refusal from a yes/no
            // guard.
            yesNo << (box->button(QMessageBox::Yes) != nullptr);
            // If the requested button is absent, OK is pressed, and failing that the box is
            // rejected; so Yes on an OK-only box presses OK.
            if (how == Enter)
                QTest::keyClick(box, Qt::Key_Return);
            else if (how == Yes && box->button(QMessageBox::Yes))
                box->button(QMessageBox::Yes)->click();
            else if (how == No && box->button(QMessageBox::No))
                box->button(QMessageBox::No)->click();
            else if (box->button(QMessageBox::Ok))
                box->button(QMessageBox::Ok)->click();
            else
                box->reject();
        });
        timer.start();
    }
    QTimer timer;
    QStringList texts;
    QList<bool> yesNo;
    std::function<void()> seen; // runs while the box is still up
};

// Passing function 6 gives the writes, since Logger treats 6 as a register write.
QList<QByteArray> framesOf(const PtyPeer &peer, int function) {
    QList<QByteArray> out;
    for (const TimedFrame &f : requestFrames(peer.received()))
        if (f.bytes.at(1) == char(function))
            out << f.bytes;
    return out;
}
} // namespace

class TestLinkState : public QObject {
    Q_OBJECT
  private slots:
    void refusedWhilePortClosed_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("连接Quorvel") << "connectDevice";
        QTest::newRow("读取系统参数") << "readSystem";
        QTest::newRow("sensor 读取") << "readSensor";
        QTest::newRow("保存参数") << "save";
        QTest::newRow("更新 of an edit") << "writeEdit";
        QTest::newRow("SMS centre") << "writeSmsc";
        QTest::newRow("phone number") << "writePhone";
        QTest::newRow("归零") << "pulsesToZero";
        QTest::newRow("double-click on the record number") << "recordToZero";
        QTest::newRow("透传-RS485") << "passRs485";
        QTest::newRow("GPRS button") << "passGprs";
        QTest::newRow("port-debug send") << "debugSend";
        QTest::newRow("clock 设置") << "clockWrite";
        QTest::newRow("GPRS 读取") << "moduleRead";
    }
    // Every request with the port closed (here: opened, then closed again) is refused with
    // one message before anything else happens; nothing reaches the line, the status says
    // the port is closed, and nothing claims success.
    void refusedWhilePortClosed() {
        QFETCH(QString, action);
        WindowOnPty t;
        TForm_Main *f = t.w();
        QVERIFY(t.openPort());
        // The port is opened and then closed by the button, so the window has been through a full
        // connect before the refusal.
        QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
        QVERIFY(!f->Comm1->isOpen());
        // Only the device connect row starts with GroupBox2 disabled; the check after the click
        // shows the refusal left it as it was.
        f->GroupBox2->setEnabled(action != "connectDevice");
        f->chk_AutoRead->setChecked(false);
        f->edt_INTE->setText("300");
        f->edt_SMSC->setText("8613800100500");
        // The inputs are filled so that no request stops at an empty field before reaching the
        // port check.
        f->mmo_TX->setPlainText("AT");
        // Kept to prove that the refused clock write and pass-through click changed nothing.
        const QString clockLabel = Form_SetDT->Label1->text();
        const QColor before = f->sbtn_U0ToU0->fontColor();
        StatusLog status(f, t.peer);
        BoxAnswer boxes(BoxAnswer::Ok);
        QElapsedTimer clock;
        clock.start();
        if (action == "connectDevice")
            QTest::mouseClick(f->btn_ConnectOstrel, Qt::LeftButton);
        else if (action == "readSystem")
            QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton);
        else if (action == "readSensor")
            QTest::mouseClick(f->btn_ReadSensor, Qt::LeftButton);
        else if (action == "save")
            QTest::mouseClick(f->btn_SavePars, Qt::LeftButton);
        else if (action == "writeEdit")
            QTest::mouseClick(f->btn_Write_Inte, Qt::LeftButton);
        else if (action == "writeSmsc")
            QTest::mouseClick(f->btn_Write_SMSC, Qt::LeftButton);
        else if (action == "writePhone")
            QTest::mouseClick(f->btn_Write_RDC1, Qt::LeftButton);
        else if (action == "pulsesToZero")
            QTest::mouseClick(f->btn_PulsTo0, Qt::LeftButton);
        else if (action == "recordToZero")
            QTest::mouseDClick(f->lbl_RcdNum, Qt::LeftButton);
        else if (action == "passRs485")
            QTest::mouseClick(f->sbtn_U0ToU2, Qt::LeftButton);
        else if (action == "passGprs")
            QTest::mouseClick(f->sbtn_GPRS, Qt::LeftButton);
        else if (action == "debugSend")
            QTest::mouseClick(f->btn_Send, Qt::LeftButton);
        else if (action == "clockWrite")
            Guard([] { Form_SetDT->btn_UpdateDTClick(); });
        else if (action == "moduleRead")
            Guard([] { Form_GPRS->Button1Click(); });
        else
            QFAIL("unknown action");
        // A reply wait lasts about 1000 ms, as answeredOrNot shows, so under 900 ms means no
        // exchange was started.
        QVERIFY(clock.elapsed() < 900); // refused before any wait
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(kNotOpen), qPrintable(boxes.texts[0]));
        // yesNo is false: the one box is the refusal, not a guard question asked first.
        QVERIFY(!boxes.yesNo[0]); // refused before any question
        QCOMPARE(status.texts(), QStringList{kPortClosed});
        QCOMPARE(f->StatusColor(), kRed);
        QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
        QCOMPARE(f->btn_Connect->text(), kConnect);
        QCOMPARE(f->GroupBox2->isEnabled(), action != "connectDevice");
        QCOMPARE(f->sbtn_U0ToU0->fontColor(), before);
        QCOMPARE(Form_SetDT->Label1->text(), clockLabel);
        QVERIFY(!Form_GPRS->isVisible());
        PauseMs(200);
        // After 200 ms the peer has still received nothing at all.
        QVERIFY(t.peer.received().isEmpty());
    }

    void answeredOrNot_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QColor>("colour");
        // Reads end green with Done when the block comes, and red with kNoReply or kBadReply
        // otherwise; writes go the same way by their echo. Save is a text command and ends blue
        // with kSent.
        QTest::newRow("system read answered")
            << "readSystem" << int(Logger::Answer) << "Done" << kGreen;
        QTest::newRow("system read, no reply")
            << "readSystem" << int(Logger::Silent) << kNoReply << kRed;
        QTest::newRow("system read, bad CRC")
            << "readSystem" << int(Logger::BadCrc) << kBadReply << kRed;
        QTest::newRow("write echoed") << "writeEdit" << int(Logger::Answer) << "Done" << kGreen;
        QTest::newRow("write, no echo") << "writeEdit" << int(Logger::Silent) << kNoReply << kRed;
        QTest::newRow("write, echo with bad CRC")
            << "writeEdit" << int(Logger::BadCrc) << kBadReply << kRed;
        QTest::newRow("save, a text command") << "save" << int(Logger::Answer) << kSent << kBlue;
    }
    // The exchange's last word is what happened: the block or the echo came, did not come,
    // or came damaged; a text command was sent, which is all that can be known.
    void answeredOrNot() {
        QFETCH(QString, action);
        QFETCH(int, mode);
        QFETCH(QString, outcome);
        QFETCH(QColor, colour);
        WindowOnPty t;
        TForm_Main *f = t.w();
        QVERIFY(t.openPort());
        Logger logger(t.peer, sampleImage());
        logger.mode = Logger::Mode(mode);
        f->GroupBox2->setEnabled(true);
        // 600 differs from the 300 in the image, and it is the value the write frame must carry.
        f->edt_INTE->setText("600");
        StatusLog status(f, t.peer);
        BoxCatcher boxes;
        QElapsedTimer clock;
        clock.start();
        if (action == "readSystem")
            QTest::mouseClick(f->btn_ReadSysPars, Qt::LeftButton);
        else if (action == "writeEdit")
            QTest::mouseClick(f->btn_Write_Inte, Qt::LeftButton);
        else
            QTest::mouseClick(f->btn_SavePars, Qt::LeftButton);
        // Every row, answered or not, takes at least 1000 - 60 = 940 ms.
        QVERIFY(clock.elapsed() >= 1000 - 60); // the wait is the one it always was
        QVERIFY(boxes.texts.isEmpty());
        // Exactly two status texts: the start, then the outcome.
        QCOMPARE(status.texts().size(), 2);
        // A write starts with Writing..., while the read and the text command start with
        // Sending....
        QCOMPARE(status.texts()[0], QString(action == "writeEdit" ? "Writing..." : "Sending..."));
        QCOMPARE(status.texts()[1], outcome);
        QCOMPARE(f->StatusColor(), colour);
        // A damaged block is still shown, as it always was.
        if (action == "readSystem" && mode != Logger::Silent)
            QCOMPARE(f->edt_EquId->text(), QStringLiteral("2024"));
        // The write frame carries 600 to register 7, whatever happened to the echo.
        if (action == "writeEdit")
            QCOMPARE(framesOf(t.peer, 6), QList<QByteArray>{frames::writeRequest(255, 7, 600)});
    }

    // Readings older than a few missed polls are greyed, and normal again with the next
    // reply.
    void staleReadings() {
        WindowOnPty t;
        TForm_Main *f = t.w();
        QVERIFY(t.openPort());
        Logger logger(t.peer, sampleImage());
        // Stale readings show grey in the ADC label, the record number and the first status panel
        // together.
        const auto grey = [&] {
            return f->lbl_ADC01->palette().color(QPalette::WindowText) == QColor(Qt::gray) &&
                   f->lbl_RcdNum->palette().color(QPalette::WindowText) == QColor(Qt::gray) &&
                   f->StatusBar1->panelTextColor(0) == QColor(Qt::gray);
        };
        // Timer1Timer is called directly rather than waiting for the timer, and the 250 ms pause
        // gives Logger's reply time to come back.
        const auto poll = [&] {
            f->Timer1Timer();
            PauseMs(250);
        };
        poll();
        // 42 comes from register 118 of sampleImage.
        QCOMPARE(f->lbl_RcdNum->text(), QStringLiteral("42"));
        QVERIFY(!f->ReadingsStale());
        QVERIFY(!grey());
        logger.mode = Logger::Silent;
        // kStalePolls silent polls still leave the readings fresh.
        for (int k = 0; k < TForm_Main::kStalePolls; ++k)
            poll();
        QVERIFY(!f->ReadingsStale()); // a few polls may go unanswered
        // The next silent poll crosses the limit, and the readings become stale and greyed.
        poll();
        QVERIFY(f->ReadingsStale());
        QVERIFY(grey());
        // A damaged reply is shown but does not make the readings fresh.
        logger.mode = Logger::BadCrc;
        poll();
        QVERIFY(f->ReadingsStale());
        logger.mode = Logger::Answer;
        // One good answer is enough to clear the grey.
        poll();
        QVERIFY(!f->ReadingsStale());
        QVERIFY(!grey());
    }

    void portLost_data() {
        QTest::addColumn<bool>("duringWrite");
        QTest::newRow("idle") << false;
        QTest::newRow("during a write's wait") << true;
    }
    // The port vanishes: one message with the system's reason, the lamp black and the
    // caption 连接端口 at once, nothing further sent, and the next request refused.
    void portLost() {
        QFETCH(bool, duringWrite);
        WindowOnPty t;
        TForm_Main *f = t.w();
        QVERIFY(t.openPort());
        f->GroupBox2->setEnabled(true);
        f->edt_INTE->setText("300");
        f->edt_SMSC->setText("8613800100500");
        Logger logger(t.peer, sampleImage());
        StatusLog status(f, t.peer);
        BoxAnswer boxes(BoxAnswer::Ok);
        QString captionAtBox;
        QColor lampAtBox;
        // Samples the caption and lamp when the first box appears, proving they changed before the
        // message was shown rather than after it closed.
        boxes.seen = [&] {
            if (captionAtBox.isEmpty()) {
                captionAtBox = f->btn_Connect->text();
                lampAtBox = f->shp_led->brushColor();
            }
        };
        if (duringWrite) {
            // Each write waits about 1000 ms, as answeredOrNot shows, so the loss at 1500 ms falls
            // during the second write.
            later(1500, [&] { t.peer.vanish(); });
            QTest::mouseClick(f->btn_Write_SMSC, Qt::LeftButton); // four writes, lost in the 2nd
        } else {
            t.peer.vanish();
        }
        QVERIFY(waitUntil([&] { return !boxes.texts.isEmpty(); }, 3000));
        // A further 1500 ms shows that no second box appears.
        PauseMs(1500);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("已断开")), qPrintable(boxes.texts[0]));
        // The system's reason follows "原因：".
        const qsizetype why = boxes.texts[0].indexOf(QStringLiteral("原因："));
        QVERIFY(why >= 0);
        // mid(why + 3) skips the three-character marker; the first line after it, trimmed, must be
        // longer than two characters.
        QVERIFY(boxes.texts[0].mid(why + 3).section(u'\n', 0, 0).trimmed().size() > 2);
        QCOMPARE(captionAtBox, kConnect);
        QCOMPARE(lampAtBox, QColor(Qt::black));
        QCOMPARE(f->btn_Connect->text(), kConnect);
        QVERIFY(!f->Comm1->isOpen());
        // A lost port also marks the readings stale.
        QVERIFY(f->ReadingsStale());
        if (duringWrite) {
            // The 2nd write ended as "port closed", and the 3rd and 4th never started.
            QCOMPARE(status.texts(),
                     QStringList({"Writing...", "Done", "Writing...", kPortClosed}));
        }
        // Refused now, with the usual message; a click on 连接端口 opens again.
        boxes.texts.clear();
        // Save is a text command, and it is refused by the port check before anything is sent.
        QTest::mouseClick(f->btn_SavePars, Qt::LeftButton);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].contains(kNotOpen));
        PtyPeer back;
        f->cbb_Port->setEditText(back.slavePath());
        QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
        QVERIFY(f->Comm1->isOpen());
        QCOMPARE(f->btn_Connect->text(), kDisconnect);
    }

    // The caption is not what decides: a translated caption still opens and closes.
    void connectDecidesByState() {
        WindowOnPty t;
        TForm_Main *f = t.w();
        // With a caption matching neither constant, the click must still open the port, and the
        // next click close it.
        f->btn_Connect->setText("Connect");
        f->cbb_Port->setEditText(t.peer.slavePath());
        QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
        QVERIFY(f->Comm1->isOpen());
        f->btn_Connect->setText("Disconnect");
        QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
        QVERIFY(!f->Comm1->isOpen());
        QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
    }

    void openFailures_data() {
        QTest::addColumn<QString>("port"); // empty: the test's own pty
        QTest::addColumn<QString>("speed");
        QTest::addColumn<bool>("holdIt"); // another program has the port
        QTest::addColumn<QString>("message");
        QTest::newRow("absent") << "/dev/quorvel-no-such-port"
                                << "9600" << false
                                << "/dev/quorvel-no-such-port" + kOpenWords + "\n原因：" +
                                       QString::fromLocal8Bit(std::strerror(ENOENT));
        // <pty> stands for the test's own pty path, which is known only in the test body and put
        // in at the comparison.
        QTest::newRow("held by another program")
            << ""
            << "9600" << true
            << "<pty>" + kOpenWords + "\n原因：" + QString::fromLocal8Bit(std::strerror(EBUSY));
        // 0 and -9600 parse as integers but are not speeds, so they get the speed message instead
        // of the open-failure words.
        QTest::newRow("speed 0")
            << ""
            << "0" << false << "波特率“0”不是串口能用的速度，请从列表中选择一个速度（例如 9600）。";
        QTest::newRow("speed -9600")
            << ""
            << "-9600" << false
            << "波特率“-9600”不是串口能用的速度，请从列表中选择一个速度（例如 9600）。";
    }
    // The words of the message stay; the system's reason follows; a speed that is no speed
    // is blamed on the speed, with the speed box marked.
    void openFailures() {
        QFETCH(QString, port);
        QFETCH(QString, speed);
        QFETCH(bool, holdIt);
        QFETCH(QString, message);
        WindowOnPty t;
        TForm_Main *f = t.w();
        f->show();
        const QString path = port.isEmpty() ? t.peer.slavePath() : port;
        TComm other;
        // A second TComm holds the port, so the window's own open fails with EBUSY.
        if (holdIt) {
            other.CommName = path;
            other.OpenPort();
        }
        f->cbb_Port->setEditText(path);
        f->cbb_Baud->setEditText(speed);
        BoxCatcher boxes;
        QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
        // Exactly one box, with exactly this text.
        QCOMPARE(boxes.texts, QStringList{QString(message).replace("<pty>", path)});
        QVERIFY(!f->Comm1->isOpen());
        QCOMPARE(f->btn_Connect->text(), kConnect);
        QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
        // Only the speed rows, 0 and -9600, parse to 0 or below; 9600 does not.
        if (speed.toInt() <= 0) {
            QWidget *focused = f->focusWidget();
            QVERIFY(focused == f->cbb_Baud || focused == f->cbb_Baud->lineEdit());
            // The speed box has the focus, with the whole typed speed selected.
            QCOMPARE(f->cbb_Baud->lineEdit()->selectedText(), speed);
        }
    }

    void openFailureText_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("denied");
        QTest::addColumn<QString>("text");
        // OpenFailureText joins its lines with LF CR.
        const QString words = QStringLiteral("COM3打开错误\n\r请确认存在此端口或未被其它程序占用");
        // With no reason, nothing follows the words.
        QTest::newRow("no reason") << "" << false << words;
        // A reason is added after the marker on a line of its own; a denied open adds one more
        // line that tells the user a command to run.
        QTest::newRow("busy") << "Device or resource busy" << false
                              << words + "\n\r原因：Device or resource busy";
        QTest::newRow("permission denied")
            << "Permission denied" << true
            << words +
                   "\n\r原因：Permission denied\n\r当前用户没有使用串口的权限：请执行 sudo usermod "
                   "-aG dialout $USER 把用户加入 dialout 组，然后注销并重新登录。";
    }
    // A port the user may not open gets the one line that fixes it (testable only here:
    // the tests run with rights that open any device).
    void openFailureText() {
        QFETCH(QString, reason);
        QFETCH(bool, denied);
        QFETCH(QString, text);
        QCOMPARE(TForm_Main::OpenFailureText("COM3", reason, denied), text);
    }

    void counterGuards_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<QByteArray>>("frames");
        const QList<QByteArray> none;
        // Zeroing the record number writes 0 to register 118, and the pulse count writes 0 to
        // register 120. The zero button writes both 119 and 120, in that order.
        const QList<QByteArray> record = {frames::writeRequest(255, 118, 0)};
        const QList<QByteArray> pulse = {frames::writeRequest(255, 120, 0)};
        const QList<QByteArray> both = {frames::writeRequest(255, 119, 0),
                                        frames::writeRequest(255, 120, 0)};
        // Enter writes nothing, so No is the box's default button.
        QTest::newRow("record number, Enter") << "lbl_RcdNum" << int(BoxAnswer::Enter) << none;
        QTest::newRow("record number, No") << "lbl_RcdNum" << int(BoxAnswer::No) << none;
        QTest::newRow("record number, Yes") << "lbl_RcdNum" << int(BoxAnswer::Yes) << record;
        QTest::newRow("pulse count, Enter") << "lbl_Puls" << int(BoxAnswer::Enter) << none;
        QTest::newRow("pulse count, Yes") << "lbl_Puls" << int(BoxAnswer::Yes) << pulse;
        QTest::newRow("归零, Enter") << "btn_PulsTo0" << int(BoxAnswer::Enter) << none;
        QTest::newRow("归零, Yes") << "btn_PulsTo0" << int(BoxAnswer::Yes) << both;
    }
    // One yes/no box before a counter is zeroed; Enter means No.
    void counterGuards() {
        QFETCH(QString, control);
        QFETCH(int, answer);
        QFETCH(QList<QByteArray>, frames);
        WindowOnPty t;
        TForm_Main *f = t.w();
        QVERIFY(t.openPort());
        Logger logger(t.peer, sampleImage());
        f->GroupBox2->setEnabled(true);
        // The record number is on the first page, and the other two controls are on the second.
        f->PageControl1->setCurrentIndex(control == "lbl_RcdNum" ? 0 : 1);
        f->show();
        BoxAnswer boxes{BoxAnswer::How(answer)};
        auto *w = f->findChild<QWidget *>(control);
        // The labels respond to a double-click, the button to a single click.
        if (control.startsWith("lbl_"))
            QTest::mouseDClick(w, Qt::LeftButton);
        else
            QTest::mouseClick(w, Qt::LeftButton);
        // 200 ms lets any write go out and be echoed before the frames are compared.
        PauseMs(200);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.yesNo[0]);
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("清零")), qPrintable(boxes.texts[0]));
        QCOMPARE(framesOf(t.peer, 6), frames);
    }

    void gprsWriteGuard_data() {
        QTest::addColumn<QStringList>("answered"); // answer lines read before 写入
        QTest::addColumn<QString>("emptied");      // a field the user then emptied
        QTest::addColumn<QString>("marked");       // the field named; empty: written
        // Each answer line fills one field: APN fills edt_APN, SEV1ADDR fills edt_Host and
        // SEV1PORT fills edt_Port, as the marked fields of the rows show. When all three are
        // empty, edt_APN is the one named.
        QTest::newRow("never read") << QStringList{} << ""
                                    << "edt_APN";
        QTest::newRow("port never answered")
            << QStringList{"GPRS_APN=cmnet\r", "GPRS_SEV1ADDR=iot.cn\r"} << ""
            << "edt_Port";
        QTest::newRow("host emptied after reading")
            << QStringList{"GPRS_APN=cmnet\r", "GPRS_SEV1ADDR=iot.cn\r", "GPRS_SEV1PORT=5001\r"}
            << "edt_Host"
            << "edt_Host";
        QTest::newRow("all read") << QStringList{"GPRS_APN=cmnet\r", "GPRS_SEV1ADDR=iot.cn\r",
                                                 "GPRS_SEV1PORT=5001\r"}
                                  << ""
                                  << "";
    }
    // 写入 with values never read, or empty, would erase the module's settings: refused,
    // with the field named, until 读取 has filled all three.
    void gprsWriteGuard() {
        QFETCH(QStringList, answered);
        QFETCH(QString, emptied);
        QFETCH(QString, marked);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_GPRS *g = Form_GPRS;
        // The lines are fed to ReadAnswerLine directly, as if the module had answered a read.
        for (const QString &line : answered)
            g->ReadAnswerLine(line.toLatin1());
        if (!emptied.isEmpty())
            g->findChild<QLineEdit *>(emptied)->clear();
        QStringList boxTexts;
        QWidget *focused = nullptr;
        QString selected;
        // The checks run from this callback because g->exec() below blocks the test until the
        // dialog closes.
        WhenModal open(g, [&] {
            BoxCatcher boxes;
            QTest::mouseClick(g->Button2, Qt::LeftButton);
            boxTexts = boxes.texts;
            focused = g->focusWidget();
            // selectedText is later compared with the full text, so the whole field must be
            // selected.
            if (auto *e = qobject_cast<QLineEdit *>(focused))
                selected = e->selectedText();
        });
        // Opened without the pass-through exchange; closing sends "@STTN=0\r".
        g->exec();
        // open.seen confirms the callback ran while the dialog was up.
        QVERIFY(open.seen);
        const QByteArray sent = t.peer.receivedBytes();
        if (marked.isEmpty()) {
            QVERIFY(boxTexts.isEmpty());
            // When written, the three values go out in the order APN, host, port, followed by the
            // save command.
            QVERIFY2(sent.startsWith("AT+SETP=125,cmnet\r\nAT+SETP=158,iot.cn\r\n"
                                     "AT+SETP=174,5001\r\nAT+SAVE\r\n"),
                     sent.constData());
        } else {
            QCOMPARE(boxTexts.size(), 1);
            QVERIFY2(boxTexts[0].contains(QStringLiteral("读取")), qPrintable(boxTexts[0]));
            // The named field holds the focus, with its whole text selected.
            QCOMPARE(focused, g->findChild<QWidget *>(marked));
            QCOMPARE(selected, qobject_cast<QLineEdit *>(focused)->text());
            // When refused, nothing is sent except the line that closing the dialog sends.
            QCOMPARE(sent, QByteArray("@STTN=0\r"));
        }
    }

    // The clock dialog opens on the PC's date and time, every time.
    void clockDialogOpensOnNow() {
        WindowOnPty t;
        TForm_Main *f = t.w();
        TForm_SetDT *d = Form_SetDT;
        // An old date and time are set first, so a dialog that kept its last values would fail.
        d->MonthCalendar1->setSelectedDate(QDate(2013, 12, 21));
        d->DateTimePicker1->setTime(QTime(14, 9, 4));
        QDateTime shown;
        const QDateTime before = QDateTime::currentDateTime();
        WhenModal open(d, [&] {
            shown = QDateTime(d->MonthCalendar1->selectedDate(), d->DateTimePicker1->time());
        });
        // A double-click on the date label opens the clock dialog.
        QTest::mouseDClick(f->lbl_DateTime, Qt::LeftButton);
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(open.seen);
        // The shown time must fall between one second before the double-click and just after it.
        QVERIFY2(shown >= before.addSecs(-1) && shown <= after,
                 qPrintable(shown.toString(Qt::ISODate)));
    }

    void smsCentre_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // empty: refused
        QTest::addColumn<QString>("boxHas");
        // The leading + and the blanks are removed, so +86 138 0010 0500 is written as
        // 8613800100500.
        QTest::newRow("with + and blanks") << "+86 138 0010 0500"
                                           << "8613800100500"
                                           << "";
        QTest::newRow("as read") << "8613800100500"
                                 << "8613800100500"
                                 << "";
        // Eleven digits without the country code are refused, and so are fourteen digits; the box
        // shows the expected form.
        QTest::newRow("without country code") << "13800100500"
                                              << ""
                                              << "+8613800100500";
        QTest::newRow("too long") << "+86138001005001"
                                  << ""
                                  << "+8613800100500";
    }
    // The number written is the one shown: accepted forms are shown as the logger holds them
    // before they go out; one without country code is refused, with the expected form.
    void smsCentre() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, boxHas);
        WindowOnPty t;
        TForm_Main *f = t.w();
        QVERIFY(t.openPort());
        Logger logger(t.peer, sampleImage());
        f->GroupBox2->setEnabled(true);
        f->show();
        f->edt_SMSC->setText(typed);
        // With chk_UesSMSC unchecked, the fourth write, to register 107, carries 0.
        f->chk_UesSMSC->setChecked(false);
        BoxCatcher boxes;
        QWidget *focusAtBox = nullptr;
        boxes.seen = [&] {
            if (!focusAtBox)
                focusAtBox = f->focusWidget();
        };
        QTest::mouseClick(f->btn_Write_SMSC, Qt::LeftButton);
        if (shown.isEmpty()) {
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY2(boxes.texts[0].contains(boxHas), qPrintable(boxes.texts[0]));
            QCOMPARE(focusAtBox, f->edt_SMSC);
            QCOMPARE(f->focusWidget(), f->edt_SMSC);
            // The typed text stays as typed and is selected.
            QCOMPARE(f->edt_SMSC->selectedText(), typed);
            QCOMPARE(f->edt_SMSC->text(), typed);
            PauseMs(200);
            QVERIFY(t.peer.received().isEmpty());
        } else {
            QVERIFY(boxes.texts.isEmpty());
            QCOMPARE(f->edt_SMSC->text(), shown);
            // The expected register values come from packSmsCentre applied to the shown number, so
            // the test does not restate the packing.
            const auto regs = quorvel::packSmsCentre(shown);
            QCOMPARE(framesOf(t.peer, 6),
                     QList<QByteArray>({frames::writeRequest(255, 104, regs[0]),
                                        frames::writeRequest(255, 105, regs[1]),
                                        frames::writeRequest(255, 106, regs[2]),
                                        frames::writeRequest(255, 107, 0)}));
            // Read back, the logger holds the number shown.
            QCOMPARE(
                quorvel::smsCentreText(logger.image[104], logger.image[105], logger.image[106]),
                shown);
        }
    }

    void refusedValueNamesItsField_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // as it always was
        QTest::newRow("interval, letters") << "edt_INTE"
                                           << "btn_Write_Inte"
                                           << "abc"
                                           << "'abc' is not a valid integer value";
        // 70000 is a number but above 65535, so it gets the range message rather than the integer
        // message.
        QTest::newRow("TIME2, out of range") << "edt_Time2"
                                             << "btn_Write_Time2"
                                             << "70000"
                                             << "70000 超出寄存器范围 0..65535，未发送";
        QTest::newRow("sensor type list") << "cbb_DsType02"
                                          << "btn_Write_DsType2"
                                          << "x7"
                                          << "'x7' is not a valid integer value";
        QTest::newRow("speed on connect") << "cbb_Baud"
                                          << "btn_Connect"
                                          << "96 00"
                                          << "'96 00' is not a valid integer value";
    }
    // The message keeps its words; the offending field gets the focus with its text
    // selected, so the user sees which one it was.
    void refusedValueNamesItsField() {
        QFETCH(QString, field);
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        WindowOnPty t;
        TForm_Main *f = t.w();
        // Only the connect row leaves the port closed, since its click is what opens the port.
        if (button != "btn_Connect")
            QVERIFY(t.openPort());
        f->GroupBox2->setEnabled(true);
        // The sensor type list is on the second page, and the other fields are on the first.
        f->PageControl1->setCurrentIndex(field.startsWith("cbb_Ds") ? 1 : 0);
        f->show();
        // The window is activated so that the focus can move to the field.
        f->activateWindow();
        QWidget *w = f->findChild<QWidget *>(field);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setText(typed);
        else
            qobject_cast<QComboBox *>(w)->setEditText(typed);
        // For a combo box, the selection is checked in its line edit.
        QLineEdit *text = qobject_cast<QLineEdit *>(w) ? qobject_cast<QLineEdit *>(w)
                                                       : qobject_cast<QComboBox *>(w)->lineEdit();
        BoxCatcher boxes;
        QWidget *focusAtBox = nullptr;
        boxes.seen = [&] {
            if (!focusAtBox)
                focusAtBox = f->focusWidget();
        };
        QTest::mouseClick(f->findChild<QAbstractButton *>(button), Qt::LeftButton);
        QCOMPARE(boxes.texts, QStringList{message});
        // The field already had the focus while the box was up.
        QVERIFY(focusAtBox == w || focusAtBox == text);
        // Back from the box, the field has the focus and its text is selected.
        QVERIFY(f->focusWidget() == w || f->focusWidget() == text);
        QCOMPARE(text->selectedText(), typed);
        PauseMs(100);
        // No write frame went out for the refused value.
        QVERIFY(framesOf(t.peer, 6).isEmpty());
    }
};

QUORVEL_UI_TEST_MAIN(TestLinkState)
#include "tst_ui_linkstate.moc"
