// Exchanges and polling over a pseudo-terminal, with the test as the logger: the order of
// frames and status texts and the lower bounds of the waits.
#include "UiHelpers.h"

#include "link/Gbk.h"

#include "protocol/Frames.h"

namespace {
const QByteArray kSystemRead = QByteArray::fromHex("FF030000007850 36");
const QByteArray kSensorRead = QByteArray::fromHex("FF03006400469039");
constexpr int kSlack = 60; // timers may fire a little early on the peer's clock

QList<qint64> framesAfter(const QList<TimedFrame> &frames, const QByteArray &bytes) {
    QList<qint64> t;
    for (const auto &f : frames)
        if (f.bytes == bytes)
            t << f.ms;
    return t;
}
} // namespace

class TestExchanges : public QObject {
    Q_OBJECT
private slots:
    void framesOfTheReads() {
        QCOMPARE(kSystemRead, frames::readRequest(255, 0, 120));
        QCOMPARE(kSensorRead, frames::readRequest(255, 100, 70));
    }

    // Polling off at start: frame at once, the outcome a second later (no logger here: no
    // reply), then a poll every second.
    void connectDeviceWithAutoRead() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        StatusLog status(f, t.peer);
        const qint64 start = t.peer.elapsed();
        QTest::mouseClick(f->btn_ConnectOstrel, Qt::LeftButton);
        QVERIFY(f->GroupBox2->isEnabled());
        QVERIFY(f->Timer1->isActive());
        QCOMPARE(ReadKind, 0);
        QCOMPARE(status.texts(), QStringList({"Sending...", "无应答"}));
        PauseMs(2600);
        const auto frames = requestFrames(t.peer.received());
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames[0].bytes, kSystemRead);
        QVERIFY(frames[0].ms - start < 500);
        QVERIFY(status.entries[1].ms - status.entries[0].ms >= 1000 - kSlack);
        const auto polls = framesAfter(frames, kSensorRead);
        QVERIFY2(polls.size() >= 2, qPrintable(QString::number(polls.size())));
        QVERIFY(polls[0] - status.entries[1].ms >= 1000 - kSlack);
        QVERIFY(polls[1] - polls[0] >= 1000 - kSlack);
        QVERIFY(polls[1] - polls[0] < 1600);
        QCOMPARE(ReadKind, 100);
    }

    // Unticked: the timer runs but its ticks send nothing, and the debug send refuses.
    void connectDeviceWithoutAutoRead() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->chk_AutoRead->setChecked(false);
        f->btn_ConnectOstrelClick();
        QVERIFY(f->Timer1->isActive());
        PauseMs(1500);
        QCOMPARE(requestFrames(t.peer.received()).size(), 1);
        t.peer.clearReceived();
        f->mmo_TX->setPlainText("AT");
        BoxCatcher boxes;
        QTest::mouseClick(f->btn_Send, Qt::LeftButton);
        QCOMPARE(boxes.texts,
                 QStringList{QStringLiteral("请先关闭[传感器]先项卡内的\"连续读取\"")});
        PauseMs(200);
        QVERIFY(t.peer.received().isEmpty());
    }

    // Polling on: fields emptied at once, 2000 ms of silence, the frame, the outcome 1000 ms
    // later, the next poll 1000 ms after that.
    void systemReadWithPollingOn() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        f->edt_EquId->setText("7");
        f->edt_GSM_SETPH4->setText("1380000");
        f->cbb_RM->setCurrentIndex(2);
        f->lbl_HWVer->setText("12");
        f->Timer1->setEnabled(true);
        PauseMs(100);
        t.peer.clearReceived();
        StatusLog status(f, t.peer);
        QString seenWhileWaiting = "unset";
        int rmWhileWaiting = 99;
        QTimer::singleShot(300, [&] {
            seenWhileWaiting = f->edt_EquId->text() + f->edt_GSM_SETPH4->text();
            rmWhileWaiting = f->cbb_RM->currentIndex();
        });
        const qint64 click = t.peer.elapsed();
        f->btn_ReadSysParsClick();
        QCOMPARE(seenWhileWaiting, QString());
        QCOMPARE(rmWhileWaiting, -1);
        QCOMPARE(f->lbl_HWVer->text(), QStringLiteral("12")); // not among the emptied fields
        QVERIFY(f->Timer1->isActive());
        PauseMs(1300);
        const auto frames = requestFrames(t.peer.received());
        QVERIFY(frames.size() >= 2);
        QCOMPARE(frames[0].bytes, kSystemRead);
        QVERIFY(frames[0].ms - click >= 2000 - kSlack);
        QVERIFY(frames[0].ms - click < 3000);
        QCOMPARE(status.texts(), QStringList({"Sending...", "无应答"}));
        QVERIFY(status.entries[1].ms - click >= 2000 + 1000 - kSlack); // the peer may note the frame late
        QCOMPARE(frames[1].bytes, kSensorRead);
        QVERIFY(frames[1].ms - status.entries[1].ms >= 1000 - kSlack);
    }

    // A write started during another write's wait runs whole inside it; only the outer
    // one waits for the poll to settle, and the timer ends as the outer one found it.
    void nestedWritesRestorePolling() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->Timer1->setEnabled(true);
        Echoer logger(t.peer);
        StatusLog status(f, t.peer);
        bool innerSawTimer = true;
        QTimer::singleShot(2300, [&] {
            f->WriteRegister(255, 12, 2);
            innerSawTimer = f->Timer1->isActive();
        });
        const qint64 click = t.peer.elapsed();
        f->WriteRegister(255, 11, 1);
        QVERIFY(f->Timer1->isActive());
        QVERIFY(!innerSawTimer);
        const auto frames = requestFrames(t.peer.received());
        const QByteArray outer = frames::writeRequest(255, 11, 1);
        const QByteArray inner = frames::writeRequest(255, 12, 2);
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[0].bytes, outer);
        QCOMPARE(frames[1].bytes, inner);
        QVERIFY(frames[0].ms - click >= 2000 - kSlack);
        QVERIFY(frames[1].ms - frames[0].ms < 1000); // no suspension wait for the inner one
        QCOMPARE(status.texts(), QStringList({"Writing...", "Writing...", "Done", "Done"}));
    }

    void autoReadBoxDuringWait_data() {
        QTest::addColumn<bool>("pollingOn");
        QTest::addColumn<bool>("boxAfter");
        QTest::addColumn<bool>("timerAfter");
        // On: unticking during the wait is undone by the restore; ticks then send nothing.
        QTest::newRow("polling on, untick") << true << false << true;
        // Off: ticking during the wait lasts only until the restore.
        QTest::newRow("polling off, tick") << false << true << false;
    }
    void autoReadBoxDuringWait() {
        QFETCH(bool, pollingOn);
        QFETCH(bool, boxAfter);
        QFETCH(bool, timerAfter);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->chk_AutoRead->setChecked(!boxAfter);
        f->Timer1->setEnabled(pollingOn);
        QTimer::singleShot(pollingOn ? 2300 : 300, [&] { f->chk_AutoRead->setChecked(boxAfter); });
        f->SendCommand("$SAVE\r");
        QCOMPARE(f->chk_AutoRead->isChecked(), boxAfter);
        QCOMPARE(f->Timer1->isActive(), timerAfter);
        if (timerAfter) {
            t.peer.clearReceived();
            PauseMs(2200);
            QVERIFY(requestFrames(t.peer.received()).isEmpty());
        }
    }

    void debugSendWhenPollStopped() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        StatusLog status(f, t.peer);
        f->mmo_TX->setPlainText(QStringLiteral("@STTN=1\n第二行"));
        QTest::mouseClick(f->btn_Send, Qt::LeftButton);
        QCOMPARE(t.peer.receivedBytes(), QByteArray("@STTN=1\r\n\xB5\xDA\xB6\xFE\xD0\xD0"));
        QCOMPARE(f->mmo_TX->toPlainText(), QStringLiteral("@STTN=1\n第二行"));
        QCOMPARE(status.texts(), QStringList({"Sending...", "已发送"}));
        QVERIFY(status.entries[1].ms - status.entries[0].ms >= 1000 - kSlack);
        // An empty box sends nothing, yet the exchange runs.
        t.peer.clearReceived();
        f->mmo_TX->clear();
        QTest::mouseClick(f->btn_Send, Qt::LeftButton);
        QCOMPARE(status.texts().size(), 4);
        QVERIFY(t.peer.received().isEmpty());
    }

    void debugSendBytesAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("non-breaking space")
            << QStringLiteral("AT+X=a\u00A0b") << QByteArray("AT+X=a") + toGbk(QStringLiteral("\u00A0")) + "b";
        QTest::newRow("line break at the end") << QStringLiteral("$SAVE\n") << QByteArray("$SAVE\r\n");
    }
    // The box's text as typed, converted to GBK and nothing else; lines joined by CR LF.
    void debugSendBytesAsTyped() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, sent);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        f->mmo_TX->setPlainText(typed);
        QTest::mouseClick(f->btn_Send, Qt::LeftButton);
        QVERIFY(t.peer.waitForBytes(int(sent.size()), 2000));
        QCOMPARE(t.peer.receivedBytes(), sent);
    }

    void sensorReadButtonSendsAtOnce() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        StatusLog status(f, t.peer);
        ReadKind = 0;
        f->btn_ReadSensorClick();
        QCOMPARE(ReadKind, 100);
        QVERIFY(t.peer.waitForBytes(8, 2000));
        QCOMPARE(t.peer.receivedBytes(), kSensorRead);
        QVERIFY(status.entries.isEmpty());
    }

    // The reply is decoded during the read's own wait, by the kind of the last read.
    void replyRoutedByKind() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        QList<quint16> image(170, 0);
        image[1] = 4321;
        image[112] = 25;
        Responder logger(t.peer, image);
        f->btn_ReadSysParsClick();
        QCOMPARE(f->edt_EquId->text(), QStringLiteral("4321"));
        f->btn_ReadSensorClick();
        QVERIFY(waitUntil([&] { return f->StatusBar1->panelText(4).startsWith(QStringLiteral("主板温度")); }, 3000));
        QCOMPARE(f->StatusBar1->panelText(4), QStringLiteral("主板温度：25.00℃"));
        // A sensor reply arriving while the system block was asked for is not shown.
        logger.enabled = false;
        f->btn_ReadSysParsClick();
        ReadKind = 0;
        t.peer.write(makeReply(image.mid(100, 70)));
        PauseMs(400);
        QCOMPARE(f->edt_EquId->text(), QString());
        // A function-6 echo or an exception reply goes only to the log.
        const QString before = f->edt_EquId->text();
        t.peer.write(QByteArray::fromHex("FF0600760000 7DCE"));
        PauseMs(300);
        t.peer.write(QByteArray::fromHex("FF8302"));
        PauseMs(300);
        QCOMPARE(f->edt_EquId->text(), before);
        QVERIFY(f->mmo_RX->toPlainText().size() > 8);
    }
};

QUORVEL_UI_TEST_MAIN(TestExchanges)
#include "tst_ui_protocol.moc"
