// The clock dialog, the pass-through buttons and the GPRS dialog over a pseudo-terminal,
// with the test as the logger and its wireless module: what goes on the line, in which
// order, the lower bounds of the waits, and what the windows show.
#include "UiHelpers.h"

#include "device/Quorvel.h"
#include "dialogs/ClockBcd.h"
#include "protocol/Frames.h"

#include <optional>

namespace {
constexpr int kSlack = 60; // timers may fire a little early on the peer's clock
// The peer may note a frame late on a busy machine, which shortens the gap it sees between
// two frames; a write without its pause would show a gap of a few ms.
constexpr int kPeerLate = 250;
const QString kClockPrompt = QStringLiteral("1.选择要设置的日期时间；2.点击设置");
const QString kClockWriting = QStringLiteral("正在写入新的日期时间...");
const QString kClockDone = QStringLiteral("更新完毕，请在主窗口内再次读取验证");
const QString kSyncNotConfirmed = QStringLiteral("记录仪没有确认写入，请检查连接后重试。");
const QColor kPainted(Qt::blue); // no button is ever painted blue by the program
const QStringList kModeButtons = {"sbtn_GPRS", "sbtn_U0ToU0", "sbtn_U0ToU1", "sbtn_U0ToU2"};

// Arrival time of the first byte of each line, found one after the other; -1 if missing.
QList<qint64> lineTimes(const QList<PtyPeer::Piece> &pieces, const QList<QByteArray> &lines) {
    QByteArray all;
    QList<qint64> byteTimes;
    for (const auto &p : pieces) {
        all += p.bytes;
        for (qsizetype i = 0; i < p.bytes.size(); ++i)
            byteTimes.append(p.ms);
    }
    QList<qint64> times;
    qsizetype from = 0;
    for (const QByteArray &line : lines) {
        const qsizetype at = all.indexOf(line, from);
        times.append(at < 0 ? -1 : byteTimes[at]);
        if (at >= 0)
            from = at + line.size();
    }
    return times;
}

TSpeedButton *modeButton(TForm_Main *f, const QString &name) {
    return f->findChild<TSpeedButton *>(name);
}

void paintModeButtons(TForm_Main *f) {
    for (const QString &name : kModeButtons)
        modeButton(f, name)->setFontColor(kPainted);
}

// Names of the buttons shown red; empty when any button is neither red nor window-text.
QStringList redModeButtons(TForm_Main *f) {
    const QColor text = f->palette().color(QPalette::WindowText);
    QStringList red;
    for (const QString &name : kModeButtons) {
        const QColor c = modeButton(f, name)->fontColor();
        if (c == QColor(0xFF, 0, 0))
            red << name;
        else if (c != text)
            return {"unexpected colour " + c.name() + " on " + name};
    }
    return red;
}

bool allPainted(TForm_Main *f) {
    for (const QString &name : kModeButtons)
        if (modeButton(f, name)->fontColor() != kPainted)
            return false;
    return true;
}

// Plays the wireless module behind the logger: answers each query as it arrives, in a
// chunk of its own.
struct ModuleAnswers {
    ModuleAnswers(PtyPeer &peer, QList<QPair<QByteArray, QByteArray>> answers)
        : answers(std::move(answers)) {
        QObject::connect(&peer, &PtyPeer::bytesReceived, &peer, [this, &peer](const QByteArray &b) {
            pending += b;
            for (const auto &[query, answer] : this->answers) {
                const qsizetype at = pending.indexOf(query);
                if (at >= 0) {
                    pending.remove(0, at + query.size());
                    peer.write(answer);
                }
            }
        });
    }
    QList<QPair<QByteArray, QByteArray>> answers;
    QByteArray pending;
};

const QList<QPair<QByteArray, QByteArray>> kModuleAnswers = {
    {"AT+GETP=125\r\n", "GPRS_APN=cmnet\r\n"},
    {"AT+GETP=158\r\n", "GPRS_SEV1ADDR=iot.quorvel.cn\r\n"},
    {"AT+GETP=174\r\n", "GPRS_SEV1PORT=5001\r\n"},
};
// The PC's clock as the sync reads it: it moves on by step seconds as each write frame goes
// out, so the value in a frame tells which send it was taken at. When the system read goes
// out, the logger's clock registers are set to the PC's time plus ahead seconds.
struct SteppingClock {
    SteppingClock(TForm_Main *f, Responder &logger, QDateTime start, int step, int ahead)
        : now(std::move(start)) {
        QObject::connect(f->Comm1, &TComm::BytesSent, f,
                         [this, &logger, step, ahead](const QByteArray &b) {
                             if (b.size() == 8 && b[1] == 6) {
                                 now = now.addSecs(step);
                             } else if (b == frames::readRequest(255, 0, 120)) {
                                 const QDateTime at = now.addSecs(ahead);
                                 const auto regs = quorvel::clockRegisters(at.date(), at.time());
                                 for (int k = 0; k < 3; ++k)
                                     logger.image[8 + k] = quint16(regs[k]);
                             }
                         });
        Form_SetDT->setClock([this] { return now; });
    }
    QDateTime now;
};

// "8:2403" for a write frame, "read 0+120" for a read.
QStringList frameNames(const QList<TimedFrame> &frames) {
    QStringList names;
    for (const TimedFrame &f : frames) {
        const auto b = [&](int i) { return int(quint8(f.bytes[i])); };
        const int reg = b(2) << 8 | b(3);
        const int value = b(4) << 8 | b(5);
        names << (b(1) == 6 ? QStringLiteral("%1:%2").arg(reg).arg(value, 4, 16, QChar(u'0'))
                            : QStringLiteral("read %1+%2").arg(reg).arg(value));
    }
    return names;
}
} // namespace

class TestDialogWindows : public QObject {
    Q_OBJECT
  private slots:
    void clockDialogAtStart() {
        WindowOnPty t;
        TForm_SetDT *d = Form_SetDT;
        QVERIFY(d);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("模块时间设置"));
        // The original 344 x 231, and one row below for 同步电脑时间.
        QCOMPARE(d->size(), QSize(344, 264));
        QCOMPARE(d->minimumSize(), d->maximumSize());
        QCOMPARE(d->MonthCalendar1->selectedDate(), QDate(2013, 12, 21));
        QCOMPARE(d->DateTimePicker1->time(), QTime(14, 9, 4));
        QCOMPARE(d->Label1->text(), kClockPrompt);
        QCOMPARE(d->Button1->text(), QStringLiteral("当前时间"));
        QCOMPARE(d->btn_UpdateDT->text(), QStringLiteral("设置"));
        QCOMPARE(d->btn_SyncPC->text(), QStringLiteral("同步电脑时间"));
        // The original controls where they were; the new button below them, clear of all.
        QCOMPARE(d->Button1->geometry(), QRect(152, 176, 75, 25));
        QCOMPARE(d->btn_UpdateDT->geometry(), QRect(248, 176, 75, 25));
        // The status where it was; one line of it, a pixel taller where the Chinese font's
        // line is (Noto Sans CJK's 18 px).
        QCOMPARE(d->Label1->geometry().topLeft(), QPoint(24, 208));
        QCOMPARE(d->Label1->width(), 273);
        QVERIFY2(d->Label1->height() >= 17 && d->Label1->height() < 24,
                 qPrintable(QString::number(d->Label1->height())));
        QCOMPARE(d->DateTimePicker1->geometry(), QRect(16, 176, 129, 21));
        QCOMPARE(d->MonthCalendar1->geometry(), QRect(16, 16, 309, 153));
        for (QWidget *other : d->findChildren<QWidget *>())
            if (other != d->btn_SyncPC && other->parentWidget() == d)
                QVERIFY2(!other->geometry().intersects(d->btn_SyncPC->geometry()),
                         qPrintable(other->objectName()));
        QVERIFY(d->rect().contains(d->btn_SyncPC->geometry()));
    }

    void gprsDialogAtStart() {
        WindowOnPty t;
        TForm_GPRS *g = Form_GPRS;
        QVERIFY(g);
        QVERIFY(!g->isVisible());
        QCOMPARE(g->windowTitle(), QStringLiteral("Form_GPRS"));
        QCOMPARE(g->size(), QSize(276, 102));
        QCOMPARE(g->minimumSize(), g->maximumSize());
        QCOMPARE(QStringList({g->edt_APN->text(), g->edt_Host->text(), g->edt_Port->text()}),
                 QStringList({"", "", ""}));
        QCOMPARE(g->Button1->text(), QStringLiteral("读取"));
        QCOMPARE(g->Button2->text(), QStringLiteral("写入"));
    }

    // The label is outside the parameter group, so the dialog opens before any connection;
    // every opening starts on the PC's date and time, not on what was picked before.
    void doubleClickOpensClockDialog() {
        WindowOnPty t;
        TForm_Main *f = t.w();
        QVERIFY(!f->Comm1->isOpen());
        QVERIFY(!f->GroupBox2->isEnabled());
        TForm_SetDT *d = Form_SetDT;
        bool modal = false;
        {
            WhenModal first(d, [&] {
                modal = d->isModal() || d->windowModality() != Qt::NonModal;
                d->MonthCalendar1->setSelectedDate(QDate(2031, 7, 9));
                d->DateTimePicker1->setTime(QTime(22, 5, 17));
                d->close();
            });
            QTest::mouseDClick(f->lbl_DateTime, Qt::LeftButton);
            QVERIFY(first.seen);
        }
        QVERIFY(modal);
        QVERIFY(!d->isVisible());
        QDate date;
        QTime time;
        QString label;
        WhenModal second(d, [&] {
            date = d->MonthCalendar1->selectedDate();
            time = d->DateTimePicker1->time();
            label = d->Label1->text();
        });
        const QDateTime before = QDateTime::currentDateTime();
        QTest::mouseDClick(f->lbl_DateTime, Qt::LeftButton);
        QVERIFY(second.seen);
        const QDateTime shown(date, time);
        QVERIFY2(shown >= before.addSecs(-1) && shown <= QDateTime::currentDateTime(),
                 qPrintable(shown.toString(Qt::ISODate)));
        QCOMPARE(label, kClockPrompt);
    }

    void currentTimeButton() {
        WindowOnPty t;
        TForm_SetDT *d = Form_SetDT;
        const QDateTime before = QDateTime::currentDateTime();
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        const QDateTime after = QDateTime::currentDateTime();
        const QDateTime picked(d->MonthCalendar1->selectedDate(), d->DateTimePicker1->time());
        // The picker may keep whole seconds only.
        QVERIFY2(picked >= before.addMSecs(-1000) && picked <= after,
                 qPrintable(picked.toString(Qt::ISODateWithMs)));
    }

    void clockWrite_data() {
        QTest::addColumn<bool>("pollingOn");
        QTest::newRow("polling off") << false;
        QTest::newRow("polling on") << true;
    }
    // Three register writes under one suspension: no poll falls between them, each a
    // second after the other, and the label tells the user to read the block again.
    void clockWrite() {
        QFETCH(bool, pollingOn);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        TForm_SetDT *d = Form_SetDT;
        Echoer logger(t.peer);
        d->MonthCalendar1->setSelectedDate(QDate(2024, 3, 15));
        d->DateTimePicker1->setTime(QTime(9, 45, 30));
        f->Timer1->setEnabled(pollingOn);
        StatusLog status(f, t.peer);
        QString labelDuring;
        bool timerDuring = true;
        QTimer::singleShot(300, [&] {
            labelDuring = d->Label1->text();
            timerDuring = f->Timer1->isActive();
        });
        const qint64 click = t.peer.elapsed();
        QTest::mouseClick(d->btn_UpdateDT, Qt::LeftButton);
        const qint64 end = t.peer.elapsed();

        QCOMPARE(labelDuring, kClockWriting);
        QVERIFY(!timerDuring);
        QCOMPARE(d->Label1->text(), kClockDone);
        QCOMPARE(f->Timer1->isActive(), pollingOn);
        const auto frames = requestFrames(t.peer.received());
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames[0].bytes, frames::writeRequest(255, 8, 0x2403));
        QCOMPARE(frames[1].bytes, frames::writeRequest(255, 9, 0x1509));
        QCOMPARE(frames[2].bytes, frames::writeRequest(255, 10, 0x4530));
        QCOMPARE(t.peer.receivedBytes().size(), 24);
        if (pollingOn) {
            QVERIFY(frames[0].ms - click >= 2000 - kSlack);
            QVERIFY(frames[0].ms - click < 3000);
        } else {
            QVERIFY(frames[0].ms - click < 500);
        }
        for (int i = 1; i < 3; ++i) {
            const qint64 gap = frames[i].ms - frames[i - 1].ms;
            QVERIFY2(gap >= 1000 - kPeerLate && gap < 1900, qPrintable(QString::number(gap)));
        }
        // The last write's own wait, then one more second; counted from the click, as the peer
        // may note the last frame late.
        QVERIFY(end - click >= (pollingOn ? 2000 : 0) + 2000 + 2000 - kSlack);
        QCOMPARE(status.texts(),
                 QStringList({"Writing...", "Done", "Writing...", "Done", "Writing...", "Done"}));
    }

    void clockYearOutOfRange_data() {
        QTest::addColumn<int>("year");
        QTest::newRow("1999") << 1999;
        QTest::newRow("2100") << 2100;
    }
    // Two BCD digits cannot hold it: refused before anything is sent or waited.
    void clockYearOutOfRange() {
        QFETCH(int, year);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        TForm_SetDT *d = Form_SetDT;
        d->MonthCalendar1->setSelectedDate(QDate(year, 6, 1));
        QCOMPARE(d->MonthCalendar1->selectedDate(), QDate(year, 6, 1));
        f->Timer1->setEnabled(true);
        StatusLog status(f, t.peer);
        BoxCatcher boxes;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(d->btn_UpdateDT, Qt::LeftButton);
        QVERIFY(clock.elapsed() < 1500);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QString::number(year)), qPrintable(boxes.texts[0]));
        QCOMPARE(d->Label1->text(), kClockPrompt);
        QVERIFY(f->Timer1->isActive());
        QVERIFY(status.entries.isEmpty());
        f->Timer1->setEnabled(false);
        PauseMs(300);
        QVERIFY(t.peer.received().isEmpty());
    }

    void syncToPcClock_data() {
        QTest::addColumn<QDateTime>("start"); // the PC's clock at the click
        QTest::addColumn<int>("step");        // seconds it moves on as each write goes out
        QTest::addColumn<bool>("pollingOn");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<int>("ahead"); // the logger's clock against the PC's at the read
        QTest::addColumn<QString>("label");
        const QDateTime march15(QDate(2024, 3, 15), QTime(9, 45, 30));
        const QString same = QStringLiteral("已同步，记录仪时钟与电脑相差 0 秒");
        QTest::newRow("clock standing still")
            << march15 << 0 << false << QStringList{"8:2403", "9:1509", "10:4530"} << 0 << same;
        // The seconds are those of the moment register 10 went out, not of the click.
        QTest::newRow("ten seconds per frame")
            << march15 << 10 << false << QStringList{"8:2403", "9:1509", "10:4550"} << 0 << same;
        QTest::newRow("polling on, logger a second slow")
            << march15 << 10 << true << QStringList{"8:2403", "9:1509", "10:4550"} << -1
            << QStringLiteral("已同步，记录仪时钟比电脑慢 1 秒");
        QTest::newRow("hour turns before register 9")
            << QDateTime(QDate(2024, 3, 15), QTime(9, 59, 55)) << 10 << false
            << QStringList{"8:2403", "9:1510", "10:0015"} << 1
            << QStringLiteral("已同步，记录仪时钟比电脑快 1 秒");
        // Register 9 still holds hour 9 when the minutes of hour 10 are due: it goes again.
        QTest::newRow("hour turns before register 10")
            << QDateTime(QDate(2024, 3, 15), QTime(9, 59, 45)) << 10 << false
            << QStringList{"8:2403", "9:1509", "9:1510", "10:0015"} << -5
            << QStringLiteral("未同步：记录仪时钟比电脑慢 5 秒");
        QTest::newRow("month turns before register 9")
            << QDateTime(QDate(2024, 3, 31), QTime(23, 59, 55)) << 10 << false
            << QStringList{"8:2403", "9:0100", "8:2404", "9:0100", "10:0035"} << 3
            << QStringLiteral("未同步：记录仪时钟比电脑快 3 秒");
        QTest::newRow("year turns, a second per frame")
            << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)) << 1 << false
            << QStringList{"8:2312", "9:0100", "8:2401", "9:0100", "10:0003"} << 0 << same;
    }
    // 同步电脑时间: each register is packed from the PC's clock as it goes out, seconds last,
    // with 设置's frames and waits under one suspension; then the system block is read back
    // and the label tells how far the logger's clock is from the PC's.
    void syncToPcClock() {
        QFETCH(QDateTime, start);
        QFETCH(int, step);
        QFETCH(bool, pollingOn);
        QFETCH(QStringList, writes);
        QFETCH(int, ahead);
        QFETCH(QString, label);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        TForm_SetDT *d = Form_SetDT;
        Echoer echo(t.peer);
        Responder logger(t.peer, QList<quint16>(170, 0));
        SteppingClock pc(f, logger, start, step, ahead);
        d->MonthCalendar1->setSelectedDate(QDate(2013, 12, 21));
        d->DateTimePicker1->setTime(QTime(14, 9, 4));
        f->Timer1->setEnabled(pollingOn);
        StatusLog status(f, t.peer);
        QString labelDuring;
        bool timerDuring = true;
        bool enabledDuring = true;
        QTimer::singleShot(300, [&] {
            labelDuring = d->Label1->text();
            timerDuring = f->Timer1->isActive();
            enabledDuring = d->btn_SyncPC->isEnabled();
        });
        const qint64 click = t.peer.elapsed();
        QTest::mouseClick(d->btn_SyncPC, Qt::LeftButton);
        const qint64 end = t.peer.elapsed();

        QCOMPARE(labelDuring, kClockWriting);
        QVERIFY(!timerDuring);
        QVERIFY(!enabledDuring);
        QVERIFY(d->btn_SyncPC->isEnabled());
        QCOMPARE(d->Label1->text(), label);
        QCOMPARE(f->Timer1->isActive(), pollingOn);
        const auto frames = requestFrames(t.peer.received());
        QCOMPARE(frameNames(frames), writes + QStringList{"read 0+120"});
        if (pollingOn) {
            QVERIFY(frames[0].ms - click >= 2000 - kSlack);
            QVERIFY(frames[0].ms - click < 3000);
        } else {
            QVERIFY(frames[0].ms - click < 500);
        }
        const int n = int(writes.size());
        for (int i = 1; i < n; ++i) {
            const qint64 gap = frames[i].ms - frames[i - 1].ms;
            QVERIFY2(gap >= 1000 - kPeerLate && gap < 1900, qPrintable(QString::number(gap)));
        }
        QStringList expected;
        for (int i = 0; i < n; ++i)
            expected += QStringList{"Writing...", "Done"};
        expected += QStringList{"Sending...", "Done"};
        QCOMPARE(status.texts(), expected);
        // The last write's own wait and 设置's one more second, then the read and its wait;
        // from the window's own status changes, as the peer may note a frame late.
        const auto &st = status.entries;
        QVERIFY(st[2 * n].ms - st[2 * n - 2].ms >= 2000 - kSlack);
        QVERIFY(st[2 * n + 1].ms - st[2 * n].ms >= 1000 - kSlack);
        QVERIFY(end >= st[2 * n + 1].ms);
        // The picked date and time are 设置's, and stay as they were.
        QCOMPARE(d->MonthCalendar1->selectedDate(), QDate(2013, 12, 21));
        QCOMPARE(d->DateTimePicker1->time(), QTime(14, 9, 4));
    }

    void syncToPcClockFails_data() {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("box"); // a part of its text; empty: no box
        const QDateTime march15(QDate(2024, 3, 15), QTime(9, 45, 30));
        const QStringList three{"8:2403", "9:1509", "10:4530"};
        QTest::newRow("port not open") << march15 << 0 << "closed" << QStringList() << kClockPrompt
                                       << QStringLiteral("端口没有打开");
        // Sent as 设置 sends them, but nothing read back and nothing claimed.
        QTest::newRow("writes not echoed")
            << march15 << 0 << "no echo" << three << kSyncNotConfirmed << QString();
        QTest::newRow("read not answered")
            << march15 << 0 << "no answer" << three + QStringList{"read 0+120"}
            << QStringLiteral("已写入，但没有读回记录仪时钟，无法核对。") << QString();
        QTest::newRow("clock read back is not BCD")
            << march15 << 0 << "bad clock" << three + QStringList{"read 0+120"}
            << QStringLiteral("已写入，但读回的记录仪时钟无效。") << QString();
        QTest::newRow("port lost after the first write")
            << march15 << 0 << "vanish" << QStringList{"8:2403"}
            << QStringLiteral("端口已关闭，时间没有全部写入。") << QString();
        QTest::newRow("PC's year beyond 2099 at the click")
            << QDateTime(QDate(2100, 1, 1), QTime(0, 0, 5)) << 0 << "" << QStringList()
            << kClockPrompt << QStringLiteral("2100");
        QTest::newRow("PC's year turns to 2100 during the writes")
            << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)) << 1 << "" << QStringList{"8:9912"}
            << QStringLiteral("年份超出 2000..2099，时间没有全部写入。") << QString();
    }
    void syncToPcClockFails() {
        QFETCH(QDateTime, start);
        QFETCH(int, step);
        QFETCH(QString, fault);
        QFETCH(QStringList, sent);
        QFETCH(QString, label);
        QFETCH(QString, box);
        WindowOnPty t;
        if (fault != "closed")
            QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        TForm_SetDT *d = Form_SetDT;
        Echoer echo(t.peer);
        echo.enabled = fault != "no echo";
        Responder logger(t.peer, QList<quint16>(170, 0));
        logger.enabled = fault != "no answer";
        SteppingClock pc(f, logger, start, step, 0);
        if (fault == "bad clock")
            QObject::connect(f->Comm1, &TComm::BytesSent, f, [&](const QByteArray &b) {
                if (b.size() == 8 && b[1] == 3)
                    logger.image[10] = 0x45AA;
            });
        if (fault == "vanish")
            QObject::connect(f->Comm1, &TComm::BytesSent, f,
                             [&](const QByteArray &) { later(200, [&] { t.peer.vanish(); }); });
        f->Timer1->setEnabled(true);
        BoxCatcher boxes;
        QTest::mouseClick(d->btn_SyncPC, Qt::LeftButton);

        QCOMPARE(d->Label1->text(), label);
        QCOMPARE(frameNames(requestFrames(t.peer.received())), sent);
        if (box.isEmpty()) {
            QVERIFY(fault == "vanish" || boxes.texts.isEmpty());
        } else {
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY2(boxes.texts[0].contains(box), qPrintable(boxes.texts[0]));
        }
        QVERIFY(d->btn_SyncPC->isEnabled());
        // Polling as it was, where there was still a port to poll.
        if (fault != "vanish")
            QVERIFY(f->Timer1->isActive());
        f->Timer1->setEnabled(false);
    }

    void passThroughButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("timerOn");
        QTest::addColumn<bool>("boxTicked");
        QTest::addColumn<QStringList>("red");
        QTest::addColumn<bool>("boxAfter");
        QTest::addColumn<bool>("timerAfter");
        // Off leaves the box alone, so the exchange suspends the running poll.
        QTest::newRow("不透传, polling on") << "sbtn_U0ToU0" << QByteArray("@STTN=0\r") << true
                                            << true << QStringList{"sbtn_U0ToU0"} << true << true;
        QTest::newRow("不透传, polling off")
            << "sbtn_U0ToU0" << QByteArray("@STTN=0\r") << false << false
            << QStringList{"sbtn_U0ToU0"} << false << false;
        // On unticks the box, which stops the poll at once: no suspension wait.
        QTest::newRow("透传-HN380, polling on")
            << "sbtn_U0ToU1" << QByteArray("@STTN=1\r") << true << true
            << QStringList{"sbtn_GPRS", "sbtn_U0ToU1"} << false << false;
        QTest::newRow("透传-RS485, polling on")
            << "sbtn_U0ToU2" << QByteArray("@STTN=2\r") << true << true
            << QStringList{"sbtn_U0ToU2"} << false << false;
        // Box already unticked: nothing stops the timer, the exchange suspends it.
        QTest::newRow("透传-RS485, timer on, box unticked")
            << "sbtn_U0ToU2" << QByteArray("@STTN=2\r") << true << false
            << QStringList{"sbtn_U0ToU2"} << false << true;
    }
    void passThroughButtons() {
        QFETCH(QString, button);
        QFETCH(QByteArray, command);
        QFETCH(bool, timerOn);
        QFETCH(bool, boxTicked);
        QFETCH(QStringList, red);
        QFETCH(bool, boxAfter);
        QFETCH(bool, timerAfter);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        f->chk_AutoRead->setChecked(boxTicked);
        f->Timer1->setEnabled(timerOn);
        // Every button's colour must then be set by the click itself.
        paintModeButtons(f);
        StatusLog status(f, t.peer);
        const bool suspends = timerOn && (!boxTicked || button == "sbtn_U0ToU0");
        bool paintedDuringWait = false;
        QTimer::singleShot(suspends ? 2400 : 400, [&] { paintedDuringWait = allPainted(f); });
        const qint64 click = t.peer.elapsed();
        QTest::mouseClick(modeButton(f, button), Qt::LeftButton);

        QVERIFY(paintedDuringWait);
        QCOMPARE(redModeButtons(f), red);
        QCOMPARE(f->chk_AutoRead->isChecked(), boxAfter);
        QCOMPARE(f->Timer1->isActive(), timerAfter);
        QCOMPARE(t.peer.receivedBytes(), command);
        const qint64 sent = t.peer.received().first().ms;
        if (suspends) {
            QVERIFY(sent - click >= 2000 - kSlack);
            QVERIFY(sent - click < 3000);
        } else {
            QVERIFY(sent - click < 500);
        }
        // A text command has no defined answer: sent, not confirmed.
        QCOMPARE(status.texts(), QStringList({"Sending...", "已发送"}));
        // The wait after the write, from the window's own "Sending...": the peer may note
        // the frame late on a loaded machine.
        QVERIFY(status.entries[1].ms - status.entries[0].ms >= 1000 - kSlack);
    }

    void gprsButton_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("close box") << false;
        QTest::newRow("escape key first, then close box") << true;
    }
    // Pass-through on and the module mode shown before the dialog appears; closing it
    // switches pass-through off again.
    void gprsButton() {
        QFETCH(bool, byEscape);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        f->Timer1->setEnabled(true);
        QVERIFY(f->chk_AutoRead->isChecked());
        paintModeButtons(f);
        StatusLog status(f, t.peer);
        QByteArray sentWhileOpen;
        QStringList redWhileOpen;
        QStringList statusWhileOpen;
        bool boxWhileOpen = true;
        bool timerWhileOpen = true;
        bool openAfterEscape = false;
        QByteArray sentAfterEscape;
        WhenModal open(Form_GPRS, [&] {
            sentWhileOpen = t.peer.receivedBytes();
            redWhileOpen = redModeButtons(f);
            statusWhileOpen = status.texts();
            boxWhileOpen = f->chk_AutoRead->isChecked();
            timerWhileOpen = f->Timer1->isActive();
            if (byEscape) {
                // Escape is not a way to close it: closing switches pass-through off.
                QTest::keyClick(Form_GPRS->edt_APN, Qt::Key_Escape);
                QTest::keyClick(Form_GPRS, Qt::Key_Escape);
                PauseMs(300);
                openAfterEscape = Form_GPRS->isVisible();
                sentAfterEscape = t.peer.receivedBytes();
            }
            Form_GPRS->close();
        });
        const qint64 click = t.peer.elapsed();
        QTest::mouseClick(f->sbtn_GPRS, Qt::LeftButton);

        QVERIFY(open.seen);
        if (byEscape) {
            QVERIFY(openAfterEscape);
            QCOMPARE(sentAfterEscape, QByteArray("@STTN=1\r"));
        }
        QCOMPARE(sentWhileOpen, QByteArray("@STTN=1\r"));
        QCOMPARE(redWhileOpen, QStringList({"sbtn_GPRS", "sbtn_U0ToU1"}));
        QCOMPARE(statusWhileOpen, QStringList({"Sending...", "已发送"}));
        QVERIFY(!boxWhileOpen);
        QVERIFY(!timerWhileOpen);
        QVERIFY(!Form_GPRS->isVisible());
        QCOMPARE(t.peer.receivedBytes(), QByteArray("@STTN=1\r@STTN=0\r"));
        QCOMPARE(redModeButtons(f), QStringList{"sbtn_U0ToU0"});
        QCOMPARE(status.texts(), QStringList({"Sending...", "已发送", "Sending...", "已发送"}));
        const auto times = lineTimes(t.peer.received(), {"@STTN=1\r", "@STTN=0\r"});
        QVERIFY(times[0] - click < 500);
        QVERIFY(status.entries[1].ms - times[0] >= 1000 - kSlack);
        QVERIFY(status.entries[3].ms - times[1] >= 1000 - kSlack);
        QVERIFY(!f->chk_AutoRead->isChecked());
        QVERIFY(!f->Timer1->isActive());
    }

    void gprsRead_data() {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("pollingOn");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("module answers")
            << true << false << QStringList{"cmnet", "iot.quorvel.cn", "5001"};
        QTest::newRow("no answer") << false << false << QStringList{"", "", ""};
        QTest::newRow("no answer, polling on") << false << true << QStringList{"", "", ""};
    }
    // Three queries half a second apart inside the open dialog; each answer fills its
    // field as it comes, and stale texts never survive.
    void gprsRead() {
        QFETCH(bool, answered);
        QFETCH(bool, pollingOn);
        QFETCH(QStringList, fields);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        TForm_GPRS *g = Form_GPRS;
        g->edt_APN->setText("old apn");
        g->edt_Host->setText("old host");
        g->edt_Port->setText("old port");
        std::optional<ModuleAnswers> module;
        if (answered)
            module.emplace(t.peer, kModuleAnswers);
        StatusLog status(f, t.peer);
        qint64 click = 0;
        qint64 end = 0;
        QList<PtyPeer::Piece> sent;
        QList<StatusLog::Entry> statusDuring;
        QStringList shown;
        bool timerAfter = !pollingOn;
        WhenModal open(g, [&] {
            t.peer.clearReceived();
            status.entries.clear();
            f->Timer1->setEnabled(pollingOn);
            click = t.peer.elapsed();
            QTest::mouseClick(g->Button1, Qt::LeftButton);
            end = t.peer.elapsed();
            sent = t.peer.received();
            statusDuring = status.entries;
            timerAfter = f->Timer1->isActive();
            PauseMs(200); // a late last answer would still land
            shown = QStringList{g->edt_APN->text(), g->edt_Host->text(), g->edt_Port->text()};
            f->Timer1->setEnabled(false);
            g->reject();
        });
        QTest::mouseClick(f->sbtn_GPRS, Qt::LeftButton);
        QVERIFY(open.seen);

        QCOMPARE(shown, fields);
        QCOMPARE(timerAfter, pollingOn);
        QList<QByteArray> queries = {"AT+GETP=125\r\n", "AT+GETP=158\r\n", "AT+GETP=174\r\n"};
        QByteArray all;
        for (const auto &p : sent)
            all += p.bytes;
        QCOMPARE(all, queries.join());
        const auto times = lineTimes(sent, queries);
        if (pollingOn) {
            QVERIFY(times[0] - click >= 2000 - kSlack);
            QVERIFY(times[0] - click < 3000);
        } else {
            QVERIFY(times[0] - click < 500);
        }
        for (int i = 1; i < 3; ++i) {
            const qint64 gap = times[i] - times[i - 1];
            QVERIFY2(gap >= 500 - kSlack && gap < 1000, qPrintable(QString::number(gap)));
        }
        QCOMPARE(statusDuring.size(), 2);
        QCOMPARE(statusDuring[0].text, QStringLiteral("Sending..."));
        // Done only when the module answered.
        QCOMPARE(statusDuring[1].text, answered ? QStringLiteral("Done") : QStringLiteral("无应答"));
        QVERIFY(statusDuring[0].ms - click < 200);
        QVERIFY(statusDuring[1].ms - times[2] >= 500 - kSlack);
        QVERIFY(end - click < (pollingOn ? 5000 : 3000));
    }

    // Values go out as typed, in GBK, once the module's values were read; the save command
    // closes the sequence.
    void gprsWrite() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        TForm_GPRS *g = Form_GPRS;
        StatusLog status(f, t.peer);
        qint64 click = 0;
        QList<PtyPeer::Piece> sent;
        QList<StatusLog::Entry> statusDuring;
        g->ReadAnswerLine("GPRS_APN=old\r\n");
        g->ReadAnswerLine("GPRS_SEV1ADDR=old.cn\r\n");
        g->ReadAnswerLine("GPRS_SEV1PORT=5001\r\n");
        WhenModal open(g, [&] {
            g->edt_APN->setText("cmnet");
            g->edt_Host->setText(QStringLiteral("主机.cn"));
            t.peer.clearReceived();
            status.entries.clear();
            click = t.peer.elapsed();
            QTest::mouseClick(g->Button2, Qt::LeftButton);
            sent = t.peer.received();
            statusDuring = status.entries;
        });
        QTest::mouseClick(f->sbtn_GPRS, Qt::LeftButton);
        QVERIFY(open.seen);

        const QList<QByteArray> lines = {"AT+SETP=125,cmnet\r\n",
                                         "AT+SETP=158,\xD6\xF7\xBB\xFA.cn\r\n",
                                         "AT+SETP=174,5001\r\n", "AT+SAVE\r\n"};
        QByteArray all;
        for (const auto &p : sent)
            all += p.bytes;
        QCOMPARE(all, lines.join());
        const auto times = lineTimes(sent, lines);
        QVERIFY(times[0] - click < 500);
        for (int i = 1; i < 4; ++i) {
            const qint64 gap = times[i] - times[i - 1];
            QVERIFY2(gap >= 500 - kSlack && gap < 1000, qPrintable(QString::number(gap)));
        }
        QCOMPARE(statusDuring.size(), 2);
        QCOMPARE(statusDuring[0].text, QStringLiteral("Sending..."));
        QCOMPARE(statusDuring[1].text, QStringLiteral("已发送"));
        QVERIFY(statusDuring[1].ms - times[3] >= 500 - kSlack);
    }

    void enterInDialogField_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("GPRS APN") << "edt_APN";
        QTest::newRow("GPRS host") << "edt_Host";
        QTest::newRow("GPRS port") << "edt_Port";
        QTest::newRow("clock time picker") << "DateTimePicker1";
        QTest::newRow("clock calendar") << "MonthCalendar1";
    }
    // No button of the two dialogs is a default button: Enter in a field neither reads
    // the module nor takes the PC's clock, and nothing is sent.
    void enterInDialogField() {
        QFETCH(QString, field);
        WindowOnPty t;
        QVERIFY(t.openPort());
        const bool gprs = field.startsWith("edt_");
        QDialog *dialog = gprs ? static_cast<QDialog *>(Form_GPRS) : Form_SetDT;
        TForm_GPRS *g = Form_GPRS;
        TForm_SetDT *d = Form_SetDT;
        g->edt_APN->setText("typed apn");
        g->edt_Host->setText("typed.host");
        g->edt_Port->setText("6001");
        d->MonthCalendar1->setSelectedDate(QDate(2022, 2, 3));
        d->DateTimePicker1->setTime(QTime(4, 5, 6));
        QStringList after;
        QByteArray sent;
        bool stillOpen = false;
        WhenModal open(dialog, [&] {
            auto *w = dialog->findChild<QWidget *>(field);
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Return);
            QTest::keyClick(w, Qt::Key_Enter);
            PauseMs(700);
            stillOpen = dialog->isVisible();
            sent = t.peer.receivedBytes();
            after = QStringList{g->edt_APN->text(), g->edt_Host->text(), g->edt_Port->text(),
                                d->MonthCalendar1->selectedDate().toString(Qt::ISODate),
                                d->DateTimePicker1->time().toString(Qt::ISODate)};
            if (!gprs)
                d->reject();
        });
        if (gprs)
            g->exec();
        else
            d->exec();
        QVERIFY(open.seen);
        QVERIFY(stillOpen);
        QCOMPARE(sent, QByteArray());
        QCOMPARE(after, QStringList({"typed apn", "typed.host", "6001", "2022-02-03", "04:05:06"}));
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->objectName()));
    }

    // Each field is read as its line goes out: what changes during the waits is what is
    // written.
    void gprsWriteTakesEachFieldAtItsStep() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        TForm_GPRS *g = Form_GPRS;
        g->ReadAnswerLine("GPRS_APN=cmnet\r\n");
        g->ReadAnswerLine("GPRS_SEV1ADDR=old.host\r\n");
        g->ReadAnswerLine("GPRS_SEV1PORT=5001\r\n");
        QObject::connect(f->Comm1, &TComm::BytesSent, g, [g](const QByteArray &bytes) {
            if (bytes.startsWith("AT+SETP=125,")) {
                g->edt_Host->setText("new.host");
                g->edt_Port->setText("6002");
            }
        });
        WhenModal open(g, [&] { QTest::mouseClick(g->Button2, Qt::LeftButton); });
        g->exec();
        QVERIFY(open.seen);
        QVERIFY(t.peer.waitForBytes(64, 2000));
        PauseMs(100);
        const QByteArray all = t.peer.receivedBytes();
        QVERIFY2(all.startsWith("AT+SETP=125,cmnet\r\nAT+SETP=158,new.host\r\n"
                                "AT+SETP=174,6002\r\nAT+SAVE\r\n"),
                 all.constData());
    }

    // The dialog is still up, and modal, while "@STTN=0\r" goes out and its exchange
    // waits, so the main window takes no input meanwhile.
    void gprsModalUntilClosed() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        f->show();
        TForm_GPRS *g = Form_GPRS;
        bool modalAtSend = false;
        QObject::connect(f->Comm1, &TComm::BytesSent, g, [&](const QByteArray &bytes) {
            if (bytes == "@STTN=0\r")
                modalAtSend = g->isVisible() && QApplication::activeModalWidget() == g;
        });
        bool modalDuringWait = false;
        WhenModal open(g, WhenModal::Leave, [&] {
            later(500, [&] {
                modalDuringWait = g->isVisible() && QApplication::activeModalWidget() == g;
            });
            g->close();
        });
        QTest::mouseClick(f->sbtn_GPRS, Qt::LeftButton);
        QVERIFY(open.seen);
        QVERIFY(modalAtSend);
        QVERIFY(modalDuringWait);
        QVERIFY(!g->isVisible());
        PauseMs(300);
        QCOMPARE(t.peer.receivedBytes(), QByteArray("@STTN=1\r@STTN=0\r"));
        QCOMPARE(redModeButtons(f), QStringList{"sbtn_U0ToU0"});
    }

    void answerLinesWithDialogClosed_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("APN line") << QList<QByteArray>{"GPRS_APN=cmnet\r\n"}
                                  << QStringList{"cmnet", "h", "p"};
        // The part with the key has no CR: the field is emptied, the rest is dropped.
        QTest::newRow("APN line split over two chunks")
            << QList<QByteArray>{"GPRS_APN=cm", "net\r\n"} << QStringList{"", "h", "p"};
        QTest::newRow("port without CR")
            << QList<QByteArray>{"GPRS_SEV1PORT=5001"} << QStringList{"a", "h", ""};
        QTest::newRow("two lines, two chunks")
            << QList<QByteArray>{"GPRS_SEV1ADDR=iot.cn\r\n", "GPRS_SEV1PORT=5001\r\n"}
            << QStringList{"a", "iot.cn", "5001"};
        // One chunk, one field: the first key found wins.
        QTest::newRow("two lines, one chunk")
            << QList<QByteArray>{"GPRS_SEV1ADDR=iot.cn\r\nGPRS_SEV1PORT=5001\r\n"}
            << QStringList{"a", "iot.cn", "p"};
    }
    // The receive handler hands every chunk to the reader, whether the dialog is open or not.
    void answerLinesWithDialogClosed() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, fields);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_GPRS *g = Form_GPRS;
        g->edt_APN->setText("a");
        g->edt_Host->setText("h");
        g->edt_Port->setText("p");
        for (const QByteArray &chunk : chunks) {
            t.peer.write(chunk);
            PauseMs(400); // more than the 100 ms of silence that ends a chunk
        }
        QVERIFY(!g->isVisible());
        QCOMPARE(QStringList({g->edt_APN->text(), g->edt_Host->text(), g->edt_Port->text()}),
                 fields);
    }

    // A sensor reply whose data bytes hold an answer line: the reader fills its field and
    // the dispatch still decodes the block.
    void answerLineInsideRegisterReply() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        QByteArray data(2 * quorvel::kSensorCount, '\0');
        data[2 * (112 - 100) + 1] = 25; // board temperature
        const QByteArray line = "GPRS_APN=xy\r";
        data.replace(2 * (130 - 100), line.size(), line);
        QList<quint16> regs;
        for (int i = 0; i < data.size(); i += 2)
            regs << quint16(quint8(data[i]) << 8 | quint8(data[i + 1]));
        Form_GPRS->edt_APN->setText("old");
        ReadKind = 100;
        t.peer.write(makeReply(regs));
        QVERIFY(waitUntil([&] { return Form_GPRS->edt_APN->text() != "old"; }, 2000));
        QCOMPARE(Form_GPRS->edt_APN->text(), QStringLiteral("xy"));
        QVERIFY(waitUntil([&] { return f->StatusBar1->panelText(4) != QStringLiteral("温度："); },
                          1000));
        QCOMPARE(f->StatusBar1->panelText(4), QStringLiteral("主板温度：25.00℃"));
    }
};

QUORVEL_UI_TEST_MAIN(TestDialogWindows)
#include "tst_ui_dialogs.moc"
