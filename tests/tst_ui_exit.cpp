// Ending the program while an exchange runs: the running handlers finish their sends and
// waits first, and closing the port sends what was already written to it.
#include "UiHelpers.h"

#include "protocol/Frames.h"

namespace {
// Ends the program while a button's register writes are still running over a pseudo-terminal, and
// checks two things: the exit waits for the handler, and every write frame still reaches the far
// end. exitDuringExchange clicks the button from inside the event loop and ends the program at a
// set time, by the exit link or by the close box. It then measures how long exec ran, allowing the
// 60 ms kSlack below handlerMs for timer jitter. closeSendsWhatWasWritten checks the same delivery
// at the port alone.
constexpr int kSlack = 60;

// Keeps only frames whose second byte is the write function, so read requests from polling stay
// out of the comparison.
QList<QByteArray> writeFrames(const QList<PtyPeer::Piece> &pieces) {
    QList<QByteArray> frames;
    for (const TimedFrame &f : requestFrames(pieces))
        if (f.bytes.at(1) == char(frames::kFnWrite))
            frames << f.bytes;
    return frames;
}
} // namespace

class TestExit : public QObject {
    Q_OBJECT
  private slots:
    void exitDuringExchange_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("pollingOn");
        QTest::addColumn<int>("exitAtMs");
        QTest::addColumn<bool>("byCloseBox");
        QTest::addColumn<int>("handlerMs"); // the least time the whole handler takes
        QTest::addColumn<QList<QByteArray>>("frames");

        const QList<QByteArray> inte = {frames::writeRequest(255, 7, 300)};
        // With chk_UesSMSC checked in the test body, the four writes go to registers 104 to 107,
        // and the last one carries 1.
        const QList<QByteArray> smsc = {
            frames::writeRequest(255, 104, 0x1380), frames::writeRequest(255, 105, 0x0100),
            frames::writeRequest(255, 106, 0x500F), frames::writeRequest(255, 107, 1)};
        QTest::newRow("write, exit in the suspension wait")
            << "btn_Write_Inte" << true << 1000 << false << 3000 << inte;
        QTest::newRow("write, close box in the reply wait")
            << "btn_Write_Inte" << false << 500 << true << 1000 << inte;
        QTest::newRow("SMS centre, exit in the second write")
            << "btn_Write_SMSC" << false << 1500 << false << 5000 << smsc;
        QTest::newRow("SMS centre, close box in the last wait")
            << "btn_Write_SMSC" << false << 4500 << true << 5000 << smsc;
    }
    void exitDuringExchange() {
        QFETCH(QString, button);
        QFETCH(bool, pollingOn);
        QFETCH(int, exitAtMs);
        QFETCH(bool, byCloseBox);
        QFETCH(int, handlerMs);
        QFETCH(QList<QByteArray>, frames);

        PtyPeer peer;
        CreateForms();
        TForm_Main *f = Form_Main;
        f->cbb_Port->setEditText(peer.slavePath());
        f->btn_ConnectClick();
        QVERIFY(f->Comm1->isOpen());
        f->GroupBox2->setEnabled(true);
        f->edt_INTE->setText("300");
        f->edt_SMSC->setText("8613800100500");
        f->chk_UesSMSC->setChecked(true);
        f->Timer1->setEnabled(pollingOn);
        f->show();

        auto *target = f->findChild<QAbstractButton *>(button);
        QVERIFY(target);
        // The click is made from inside exec, so the handler's waits run in the loop that the exit
        // must then end.
        later(0, [&] { QTest::mouseClick(target, Qt::LeftButton); });
        later(exitAtMs, [&] { byCloseBox ? void(f->close()) : f->lbl_ExitClick(); });
        bool watchdog = false;
        // If the window never closes, this ends the loop so the check below fails instead of
        // hanging.
        QTimer::singleShot(20000, qApp, [&] {
            watchdog = true;
            QCoreApplication::quit();
        });
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::exec(); // ends when the main window has closed
        const qint64 ran = clock.elapsed();

        QVERIFY(!watchdog);
        QVERIFY(!f->isVisible());
        // For the first row this means at least 3000 - 60 = 2940 ms, so the program cannot have
        // ended before the handler finished.
        QVERIFY2(ran >= handlerMs - kSlack, qPrintable(QString::number(ran)));
        DestroyForms(); // the port closes here, as at the end of the program
        // Each write request is 8 bytes, so the SMS centre rows wait for 32 bytes.
        QVERIFY(peer.waitForBytes(8 * int(frames.size()), 3000));
        // Gives any extra frame time to arrive, so the exact comparison below would catch it.
        PauseMs(100);
        QCOMPARE(writeFrames(peer.received()), frames);
    }

    // Nothing running: the exit link closes at once.
    void exitWhenIdle() {
        CreateForms();
        Form_Main->show();
        Form_Main->lbl_ExitClick();
        QVERIFY(!Form_Main->isVisible());
        DestroyForms();
    }

    // Bytes written just before the port closes still reach the far end.
    void closeSendsWhatWasWritten() {
        PtyPeer peer;
        TComm comm;
        comm.CommName = peer.slavePath();
        comm.OpenPort();
        QByteArray bytes;
        // Values 0..250 repeat over the 600 bytes, so a lost or reordered span changes the
        // comparison.
        for (int i = 0; i < 600; ++i)
            bytes.append(char(i % 251));
        QVERIFY(comm.WriteBytes(bytes));
        // The port closes right after the write, yet all 600 bytes must arrive.
        comm.ClosePort();
        QVERIFY(!comm.isOpen());
        QVERIFY(peer.waitForBytes(int(bytes.size()), 3000));
        QCOMPARE(peer.receivedBytes(), bytes);
    }
};

QUORVEL_UI_TEST_MAIN(TestExit)
#include "tst_ui_exit.moc"
