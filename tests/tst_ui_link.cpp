// The serial link over a pseudo-terminal: connect toggle, chunks, log, lamps, lost port.
#include "UiHelpers.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QStringDecoder>

#include <sys/resource.h>

namespace {
// Records the colours a lamp shows, sampled from the event loop (a flash holds its colour
// inside a nested wait, where the test's own loop does not run).
struct LampWatch {
    // Drives the main window's serial link against a pseudo-terminal peer: opening and closing,
    // port names, open errors, how received bytes are cut into chunks, how chunks become
    // time-stamped GBK text in the receive log, the lamps, a vanished port, and PauseMs itself.
    // Most tests open the port, write from the peer side and poll with waitUntil, because delivery
    // happens in the event loop. LampWatch samples a lamp every 5 ms and keeps only changes, so a
    // brief flash shows up as a colour sequence. cpuSeconds lets tests prove that waiting does not
    // spin.
    explicit LampWatch(TShape *lamp) {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, lamp] {
            // A colour is appended only when it differs from the last one kept, so black, black,
            // blue, blue, black is recorded as black, blue, black.
            if (seen.isEmpty() || seen.last() != lamp->brushColor())
                seen.append(lamp->brushColor());
        });
        timer.start();
    }
    QTimer timer;
    QList<QColor> seen;
};

// Adds user and system seconds and microseconds: 1 s + 250000 us of user time and 0 s + 500000 us
// of system time give 1.75.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}
} // namespace

class TestLink : public QObject {
    Q_OBJECT
private slots:
    void portNames_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened");
        // COMn opens /dev/ttyS(n-1), so COM1 is ttyS0 and COM16 is ttyS15; a bare name gets /dev/
        // in front and a full path stays as it is. COM0 is not mapped and is treated as a bare
        // name.
        QTest::newRow("COM1") << "COM1" << "/dev/ttyS0";
        QTest::newRow("COM16") << "COM16" << "/dev/ttyS15";
        QTest::newRow("bare") << "ttyUSB0" << "/dev/ttyUSB0";
        QTest::newRow("path") << "/dev/serial/by-id/usb-x" << "/dev/serial/by-id/usb-x";
        QTest::newRow("COM0 is a name") << "COM0" << "/dev/COM0";
    }
    void portNames() {
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        QCOMPARE(TComm::systemPortName(typed), opened);
    }

    void connectAndDisconnect() {
        WindowOnPty t;
        TForm_Main *f = t.w();
        QVERIFY(t.openPort());
        // While open, the button shows the disconnect caption and the lamp is red; the click then
        // closes the port, bringing back the connect caption and a black lamp.
        QCOMPARE(f->btn_Connect->text(), QStringLiteral("断开端口"));
        QCOMPARE(f->shp_led->brushColor(), QColor(Qt::red));
        QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
        QCOMPARE(f->btn_Connect->text(), QStringLiteral("连接端口"));
        QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
        // Reopening after this proves that the close released the device.
        QVERIFY(!f->Comm1->isOpen());
        // Released: it opens again.
        QVERIFY(t.openPort());
    }

    // Ending the program with the port open releases it for another program.
    void exitReleasesPort() {
        PtyPeer peer;
        CreateForms();
        Form_Main->cbb_Port->setEditText(peer.slavePath());
        Form_Main->btn_ConnectClick();
        QVERIFY(Form_Main->Comm1->isOpen());
        Form_Main->show();
        Form_Main->lbl_ExitClick();
        QVERIFY(!Form_Main->isVisible());
        DestroyForms();
        // portHeldByAnother shows that a second open of a held port throws, so this open
        // succeeding means DestroyForms let the port go.
        TComm other;
        other.CommName = peer.slavePath();
        other.OpenPort();
        QVERIFY(other.isOpen());
    }

    void typedSpeedNotInList() {
        WindowOnPty t;
        t.w()->cbb_Baud->setEditText("12345");
        QVERIFY(t.openPort());
        // The typed text is used as the speed even though the list does not hold it.
        QCOMPARE(t.w()->Comm1->BaudRate, 12345);
    }

    void openFailures_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("message");
        // The words stay; the system's reason follows on a line of its own.
        QTest::newRow("absent") << "/dev/quorvel-no-such-port" << "9600"
                                << "/dev/quorvel-no-such-port打开错误\n请确认存在此端口或未被其它程序占用\n原因：";
        QTest::newRow("not a tty") << "/dev/null" << "9600"
                                   << "/dev/null打开错误\n请确认存在此端口或未被其它程序占用\n原因：";
        // Rows with no port use the test's own pty, so only the speed can make the open fail.
        QTest::newRow("speed abc") << "" << "abc" << "'abc' is not a valid integer value";
        QTest::newRow("speed blank") << "" << "96 00" << "'96 00' is not a valid integer value";
    }
    void openFailures() {
        QFETCH(QString, port);
        QFETCH(QString, speed);
        QFETCH(QString, message);
        WindowOnPty t;
        TForm_Main *f = t.w();
        f->cbb_Port->setEditText(port.isEmpty() ? t.peer.slavePath() : port);
        f->cbb_Baud->setEditText(speed);
        BoxCatcher boxes;
        QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
        QCOMPARE(boxes.texts.size(), 1);
        // The system's reason varies, so these rows check the fixed words as a prefix and require
        // at least three more characters after them.
        if (message.endsWith(QStringLiteral("原因：")))
            QVERIFY2(boxes.texts[0].startsWith(message) && boxes.texts[0].size() > message.size() + 2,
                     qPrintable(boxes.texts[0]));
        else
            QCOMPARE(boxes.texts[0], message);
        QCOMPARE(f->btn_Connect->text(), QStringLiteral("连接端口"));
        QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
        QVERIFY(!f->Comm1->isOpen());
    }

    void portHeldByAnother() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TComm other;
        other.CommName = t.peer.slavePath();
        QVERIFY_THROWS_EXCEPTION(ECommsError, other.OpenPort());
        QVERIFY(!other.isOpen());
    }

    // Bytes without a 100 ms pause are one chunk; a 200 ms pause makes two.
    void chunks() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        QList<QByteArray> chunks;
        QObject::connect(t.w()->Comm1, &TComm::OnReceiveData,
                         [&](const QByteArray &c) { chunks.append(c); });
        // Eight bytes 20 ms apart never leave a 100 ms gap, so they must arrive as a single chunk.
        for (char c : QByteArray("ABCDEFGH")) {
            t.peer.write(QByteArray(1, c));
            PauseMs(20);
        }
        QVERIFY(waitUntil([&] { return chunks.size() >= 1; }, 3000));
        // Waits past the gap time so that a trailing second chunk would show up before the
        // comparison.
        PauseMs(300);
        QCOMPARE(chunks, QList<QByteArray>{"ABCDEFGH"});
        chunks.clear();
        t.peer.write("abc");
        PauseMs(200);
        t.peer.write("def");
        QVERIFY(waitUntil([&] { return chunks.size() >= 2; }, 3000));
        QCOMPARE(chunks, (QList<QByteArray>{"abc", "def"}));
        // Nothing is lost and no chunk is longer than 2048.
        chunks.clear();
        // 5000 bytes must arrive as chunks of at most 2048 bytes, the first exactly 2048. The zero
        // byte at the front shows that chunks carry zero bytes; only the log drops them.
        QByteArray big(5000, 'x');
        big[0] = '\0';
        t.peer.write(big);
        const bool all = waitUntil([&] { return chunks.join().size() >= big.size(); }, 5000);
        QVERIFY(all);
        PauseMs(300);
        for (const QByteArray &c : chunks)
            QVERIFY(c.size() <= 2048);
        QCOMPARE(chunks[0].size(), 2048);
        QCOMPARE(chunks.join(), big);
    }

    void logStampsAndZeroBytes() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        t.peer.write(QByteArray("AB\0CDE", 6));
        QVERIFY(waitUntil([&] { return !f->mmo_RX->toPlainText().isEmpty(); }, 3000));
        const QString log = f->mmo_RX->toPlainText();
        // The 8-character HH:mm:ss stamp plus the five bytes left once the zero is dropped: 8 + 5
        // = 13.
        QCOMPARE(log.size(), 8 + 5);
        QVERIFY(QTime::fromString(log.left(8), "HH:mm:ss").isValid());
        QCOMPARE(log.mid(8), QStringLiteral("ABCDE"));
        QCOMPARE(f->mmo_RX->verticalScrollBar()->value(), f->mmo_RX->verticalScrollBar()->maximum());

        // Each chunk is stamped with the time it came, a second later too.
        PauseMs(1100);
        // After the 1100 ms pause the second chunk falls in a later second, so a stamp reused from
        // the first chunk would lie outside before..after.
        const QTime before = QTime::currentTime();
        t.peer.write("\nF");
        QVERIFY(waitUntil([&] { return f->mmo_RX->toPlainText().endsWith("F"); }, 3000));
        const QTime after = QTime::currentTime();
        // Position 13 is right after ABCDE, so the new stamp is written before the chunk's own
        // line break, not after it.
        const QTime stamp = QTime::fromString(f->mmo_RX->toPlainText().mid(13, 8), "HH:mm:ss");
        QVERIFY2(stamp.isValid(), qPrintable(f->mmo_RX->toPlainText()));
        // secsTo(before) <= 0 means the stamp is not earlier than before, and secsTo(after) >= 0
        // means it is not later than after, both at whole seconds.
        QVERIFY2(stamp.secsTo(before) <= 0 && stamp.secsTo(after) >= 0,
                 qPrintable(stamp.toString() + " not within " + before.toString("HH:mm:ss.zzz") +
                            " .. " + after.toString("HH:mm:ss.zzz")));
    }

    void lampsFlash() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        LampWatch rx(f->shp_RX);
        LampWatch tx(f->shp_TX);
        t.peer.write("X");
        // The receive lamp flashes blue and then returns to (128, 128, 0), its resting colour.
        QVERIFY(waitUntil([&] { return rx.seen.contains(QColor(Qt::blue)) && rx.seen.last() == QColor(128, 128, 0); }, 3000));
        // Register frames leave the send lamp alone; texts flash it.
        f->SendReadRequest(255, 0, 120);
        PauseMs(300);
        // Only the resting colour was ever seen, so the register request left the send lamp
        // untouched.
        QCOMPARE(tx.seen, QList<QColor>{QColor(128, 128, 0)});
        f->SendText("AT\r\n");
        // Text flashes the send lamp green, and the lamp then returns to rest.
        QVERIFY(waitUntil([&] { return tx.seen.contains(QColor(0, 128, 0)) && tx.seen.last() == QColor(128, 128, 0); }, 3000));
    }

    void logTextIsGbkAndLinesBreak() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        t.peer.write(QByteArray("\xD6\xD0\xCE\xC4\r\nOK\r\n"));
        QVERIFY(waitUntil([&] { return f->mmo_RX->toPlainText().contains("OK"); }, 3000));
        // The four bytes decode as GBK to the two characters shown, and each CR LF becomes one
        // line break.
        QCOMPARE(f->mmo_RX->toPlainText().mid(8), QStringLiteral("中文\nOK\n"));
    }

    // How a chunk's bytes become the log's text; the expected pieces are decoded on their own,
    // as a lead byte cut off by a line break or the chunk's end is dropped.
    void logLineRules_data() {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QString>("shown");
        const auto gbk = [](const char *bytes) { return QString(QStringDecoder("GBK")(QByteArray(bytes))); };
        QTest::newRow("lone CR") << QByteArray("A\rB") << QStringLiteral("A\nB");
        QTest::newRow("lone LF") << QByteArray("A\nB") << QStringLiteral("A\nB");
        QTest::newRow("CR LF") << QByteArray("A\r\nB") << QStringLiteral("A\nB");
        QTest::newRow("LF CR") << QByteArray("A\n\rB") << QStringLiteral("A\n\nB");
        // The zero is dropped before breaks are paired, so CR and LF still make one break. LF CR
        // makes two breaks, and CR CR LF is a lone CR plus a pair.
        QTest::newRow("CR, zero, LF") << QByteArray("A\r\0\nB", 5) << QStringLiteral("A\nB");
        QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << QStringLiteral("\n\n");
        // Dropping the zero joins the two halves of one character.
        QTest::newRow("zero inside a character") << QByteArray("\xD6\0\xD0!", 4) << QStringLiteral("中!");
        QTest::newRow("lead byte before a break")
            << QByteArray("\xD6\r\xD0\xCE\xC4") << gbk("\xD6") + u'\n' + gbk("\xD0\xCE\xC4");
        // Nothing remains after the zeros, yet the log is not empty: the stamp alone is written,
        // and that is what the wait in logLineRules sees.
        QTest::newRow("zeros only") << QByteArray("\0\0", 2) << QString();
        QTest::newRow("empty lines") << QByteArray("\n\n") << QStringLiteral("\n\n");
        // Characters the log never drew wait for their glyphs, a few at a time: all must come.
        QByteArray fresh;
        // The lead byte is 0xB0 + i / 94 and the trail byte 0xA1 + i % 94: i = 0 gives B0 A1, i =
        // 94 gives B1 A1 and i = 449 gives B4 EA, making 450 distinct pairs with no zero byte.
        for (int i = 0; i < 450; ++i) {
            fresh += char(0xB0 + i / 94);
            fresh += char(0xA1 + i % 94);
        }
        QTest::newRow("450 characters never drawn") << fresh << gbk(fresh.constData());
    }
    void logLineRules() {
        QFETCH(QByteArray, chunk);
        QFETCH(QString, shown);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        t.peer.write(chunk);
        QVERIFY(waitUntil([&] { return !f->mmo_RX->toPlainText().isEmpty(); }, 3000));
        const QString log = f->mmo_RX->toPlainText();
        QVERIFY(QTime::fromString(log.left(8), "HH:mm:ss").isValid());
        QCOMPARE(log.mid(8), shown);
    }

    void logEmptiedPastLimit_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("1000 kept") << 1000 << false;
        QTest::newRow("1001 emptied") << 1001 << true;
    }
    void logEmptiedPastLimit() {
        QFETCH(int, before);
        QFETCH(bool, emptied);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->mmo_RX->setPlainText(QString(before, u'x'));
        t.peer.write("Z");
        QVERIFY(waitUntil([&] { return f->mmo_RX->toPlainText().endsWith("Z"); }, 3000));
        // Kept: 1000 + 8 for the stamp + 1 for Z = 1009. Emptied: only the new stamp and Z remain,
        // 9 characters.
        QCOMPARE(f->mmo_RX->toPlainText().size(), emptied ? 9 : before + 9);
    }

    // A line break counts two and a Chinese character two: 499 of them + 1 break = 1000.
    void logLimitCountsGbkBytes() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->mmo_RX->setPlainText(QString(499, u'中') + "\n" + "x"); // 998 + 2 + 1 bytes
        t.peer.write("Z");
        QVERIFY(waitUntil([&] { return f->mmo_RX->toPlainText().endsWith("Z"); }, 3000));
        // The text is only 501 characters, so a character count would keep it; counted as 1001
        // bytes it passes the 1000 limit, and the log is emptied.
        QCOMPARE(f->mmo_RX->toPlainText().size(), 9);
    }

    void sendTextClosedPort() {
        // CreateForms alone leaves the port closed.
        CreateForms();
        TForm_Main *f = Form_Main;
        LampWatch tx(f->shp_TX);
        f->SendText("$SAVE\r");
        // Sending on a closed port still flashes the send lamp green and returns it to rest;
        // WriteBytes then reports failure.
        QVERIFY(waitUntil([&] { return tx.seen.size() >= 2; }, 3000));
        QVERIFY(tx.seen.contains(QColor(0, 128, 0)));
        QCOMPARE(tx.seen.last(), QColor(128, 128, 0));
        QVERIFY(!f->Comm1->WriteBytes("x", 1));
        DestroyForms();
    }

    void sendTextGoesOutWhole() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        // Of the 18 bytes, with a zero at index 13, only the 13 bytes before the zero reach the
        // peer.
        t.w()->SendText(QByteArray("AT+GETP=125\r\n\0tail", 18));
        QVERIFY(t.peer.waitForBytes(13, 3000));
        // Gives any tail time to arrive, so the exact comparison would catch it.
        PauseMs(100);
        QCOMPARE(t.peer.receivedBytes(), QByteArray("AT+GETP=125\r\n"));
    }

    // The far end vanishes: no crash, no error storm, the port shown closed at once, and a
    // connect once it is back works.
    void lostPort() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        BoxCatcher boxes;
        t.peer.vanish();
        // Lets the loss be noticed before CPU time is measured.
        PauseMs(300);
        const double cpu0 = cpuSeconds();
        PauseMs(1000);
        const double cpu = cpuSeconds() - cpu0;
        // Under half a second of CPU in one second rules out retrying the dead port in a loop.
        QVERIFY2(cpu < 0.5, qPrintable(QString("CPU %1 s in 1 s after the port vanished").arg(cpu)));
        // Exactly one message, however long the port stays gone.
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(f->btn_Connect->text(), QStringLiteral("连接端口"));
        QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
        QVERIFY(!f->Comm1->WriteBytes("x", 1));
        f->SendText("AT\r\n"); // goes nowhere, no error
        PtyPeer back;
        f->cbb_Port->setEditText(back.slavePath());
        QTest::mouseClick(f->btn_Connect, Qt::LeftButton);
        QVERIFY(f->Comm1->isOpen());
        back.write("hi");
        QVERIFY(waitUntil([&] { return f->mmo_RX->toPlainText().contains("hi"); }, 3000));
    }

    void pauseNestsAndWaits() {
        QElapsedTimer clock;
        clock.start();
        qint64 innerDone = -1;
        // Fires 50 ms into the outer 100 ms wait and starts a 300 ms wait inside it, which ends at
        // about 350 ms; checking for 340 allows 10 ms of timer jitter.
        QTimer::singleShot(50, [&] {
            PauseMs(300);
            innerDone = clock.elapsed();
        });
        PauseMs(100);
        // The outer wait returns only after the inner one that started during it.
        QVERIFY(innerDone >= 340);
        QVERIFY(clock.elapsed() >= 340);
        clock.restart();
        int fired = 0;
        QTimer::singleShot(0, [&] { ++fired; });
        // A zero wait still runs pending events once, so the zero-delay timer has fired by the
        // time it returns.
        PauseMs(0);
        QCOMPARE(fired, 1);
    }

    void pauseDoesNotSpin() {
        const double cpu0 = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        PauseMs(1000);
        QVERIFY(clock.elapsed() >= 1000);
        const double cpu = cpuSeconds() - cpu0;
        // The wait lasts at least the full second but uses under 0.1 s of CPU, so it sleeps in the
        // loop rather than polling.
        QVERIFY2(cpu < 0.1, qPrintable(QString("CPU %1 s for a 1 s wait").arg(cpu)));
    }
};

QUORVEL_UI_TEST_MAIN(TestLink)
#include "tst_ui_link.moc"
