// The hex view in the window: both directions, in order, with notes; the switch; saving.
#include "FailingDisk.h"
#include "SaveTargets.h"
#include "UiHelpers.h"
#include "traffic/TrafficView.h"

#include <QCheckBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <optional>

using savetargets::Target;

namespace {
// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    QHash<QObject *, int> paints;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

// Draws a scroll bar's groove on its left half only.
struct HalfBarStyle : QProxyStyle {
    HalfBarStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override {
        if (control == CC_ScrollBar) {
            painter->fillRect(option->rect.adjusted(0, 0, -option->rect.width() / 2, 0), Qt::gray);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};
} // namespace

class TestTrafficView : public QObject {
    Q_OBJECT
  private slots:
    void bothDirectionsInOrder() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        auto *view = f->findChild<traffic::HexTrafficView *>(QStringLiteral("mmo_Hex"));
        QVERIFY(view);
        QList<quint16> image(170, 0);
        Responder logger(t.peer, image);
        f->SendReadRequest(255, 100, 70);
        const traffic::TrafficHistory &h = view->history();
        QVERIFY(waitUntil([&] { return h.size() >= 2; }, 3000));
        f->SendText("AT\r\n");
        QVERIFY(waitUntil([&] { return h.size() >= 3; }, 3000));
        t.peer.write(QByteArray::fromHex("FF0300"));
        QVERIFY(waitUntil([&] { return h.size() >= 4; }, 3000));

        QCOMPARE(h.at(0).dir, traffic::Direction::Sent);
        QCOMPARE(h.at(0).bytes, QByteArray::fromHex("FF0300640046 9039"));
        QCOMPARE(h.at(0).note, QStringLiteral("读 100..169（70 个寄存器）"));
        QCOMPARE(h.at(1).dir, traffic::Direction::Received);
        QCOMPARE(h.at(1).bytes.size(), 145);
        QCOMPARE(h.at(1).note, QStringLiteral("读 100..169 → 70 个寄存器"));
        QCOMPARE(h.at(2).dir, traffic::Direction::Sent);
        QCOMPARE(h.at(2).bytes, QByteArray("AT\r\n"));
        QCOMPARE(h.at(2).note, QString());
        QCOMPARE(h.at(3).bytes, QByteArray::fromHex("FF0300"));
        for (int i = 1; i < h.size(); ++i)
            QVERIFY(h.at(i).msSinceEpoch >= h.at(i - 1).msSinceEpoch);
        // The text log goes on as before.
        QVERIFY(waitUntil([&] { return !f->mmo_RX->toPlainText().isEmpty(); }, 3000));

        QTemporaryDir dir;
        QCOMPARE(view->saveTo(dir.filePath("traffic.txt")), QString());
        QFile saved(dir.filePath("traffic.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(saved.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), h.size());
        for (int i = 0; i < h.size(); ++i)
            QCOMPARE(lines[i], h.line(i));
        QVERIFY(lines[0].contains(QStringLiteral(" 发 [8] FF 03 00 64 00 46 90 39 — ")));
        QVERIFY(!view->saveTo(dir.filePath("no/such/folder.txt")).isEmpty());
    }

    // The note of a 145-byte reply comes before its bytes, within the view's width, where a
    // technician sees it without scrolling; the saved file keeps the bytes first.
    void noteOfALongReplyIsInSight() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        auto *view = f->findChild<traffic::HexTrafficView *>(QStringLiteral("mmo_Hex"));
        f->findChild<QCheckBox *>(QStringLiteral("chk_HexView"))->setChecked(true);
        f->PageControl1->setCurrentWidget(f->TabSheet4);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        Responder logger(t.peer, QList<quint16>(170, 0));
        f->SendReadRequest(255, 100, 70);
        const traffic::TrafficHistory &h = view->history();
        QVERIFY(waitUntil([&] { return h.size() >= 2; }, 3000));
        const traffic::Chunk &reply = h.at(1);
        QCOMPARE(reply.bytes.size(), 145);
        const QString lead = traffic::viewLead(QTime(), reply.dir, 145, reply.note);
        QVERIFY(lead.endsWith(reply.note + QStringLiteral(" — ")));
        const QFontMetrics fm(view->font());
        QVERIFY2(fm.horizontalAdvance(lead) < view->viewport()->width(),
                 qPrintable(QStringLiteral("%1 px in %2")
                                .arg(fm.horizontalAdvance(lead))
                                .arg(view->viewport()->width())));
        // The whole line, note and every byte, is within the horizontal range.
        const int line = fm.horizontalAdvance(lead + traffic::hexBytes(reply.bytes));
        QScrollBar *across = view->horizontalScrollBar();
        QVERIFY2(
            waitUntil([&] { return line <= across->maximum() + view->viewport()->width(); }, 3000),
            qPrintable(QStringLiteral("%1 px, range %2").arg(line).arg(across->maximum())));
        QVERIFY(h.line(1).contains(QStringLiteral("] FF 03 8C ")));
        QVERIFY(h.line(1).endsWith(QStringLiteral(" — ") + reply.note));
    }

    // A save refuses what is not a regular file and leaves it as it was; a disk that takes
    // no more leaves the file before as it was. Either way the reason comes back.
    void saveRefusesAndKeeps_data() {
        QTest::addColumn<Target>("present");
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("folder") << Target::Folder << false;
        QTest::newRow("FIFO") << Target::Fifo << false;
        QTest::newRow("socket") << Target::Socket << false;
        QTest::newRow("link to nowhere") << Target::DanglingLink << false;
        QTest::newRow("full disk") << Target::File << true;
    }
    void saveRefusesAndKeeps() {
        QFETCH(Target, present);
        QFETCH(bool, fullDisk);
        QTemporaryDir dir;
        const QString path = dir.filePath("traffic.txt");
        QVERIFY(savetargets::makeTarget(present, path));
        traffic::HexTrafficView view;
        view.append(traffic::Direction::Sent, QByteArray(64, 'x'));
        QString error;
        {
            std::optional<FileSizeLimit> limit;
            if (fullDisk)
                QVERIFY(limit.emplace(1).active());
            error = view.saveTo(path);
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(savetargets::targetAt(path), present);
        if (present == Target::File) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old"));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"traffic.txt"});
    }

    // A flood moves the bar of the view on screen with every paint; the group box and the tab
    // page around the view are not painted again for it.
    void movingTheBarRepaintsTheBarAlone_data() {
        QTest::addColumn<bool>("hexView");
        QTest::newRow("text log") << false;
        QTest::newRow("hex view") << true;
    }
    void movingTheBarRepaintsTheBarAlone() {
        QFETCH(bool, hexView);
        CreateForms();
        TForm_Main *f = Form_Main;
        f->PageControl1->setCurrentWidget(f->TabSheet4);
        f->GroupBox2->setEnabled(true);
        auto *view = f->findChild<traffic::HexTrafficView *>(QStringLiteral("mmo_Hex"));
        QVERIFY(view);
        if (hexView) {
            f->findChild<QCheckBox *>(QStringLiteral("chk_HexView"))->setChecked(true);
            for (int i = 0; i < 200; ++i)
                view->append(traffic::Direction::Received, QByteArray(16, char(i)));
        } else {
            f->mmo_RX->setPlainText(QStringLiteral("line\n").repeated(200));
        }
        QAbstractScrollArea *shown = hexView ? static_cast<QAbstractScrollArea *>(view) : f->mmo_RX;
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QScrollBar *bar = shown->verticalScrollBar();
        QVERIFY(waitUntil([&] { return bar->isVisible() && bar->maximum() > 0; }, 3000));
        QTest::qWait(100); // the first paints of the window are over

        PaintCounter counter;
        for (QWidget *w :
             std::initializer_list<QWidget *>{bar, f->GroupBox2, f->PageControl1, f->TabSheet4})
            w->installEventFilter(&counter);
        for (int step = 0; step < 3; ++step) {
            const int before = counter.paints[bar];
            const int value = bar->value();
            bar->setValue(value >= bar->maximum() / 2 ? value / 3 : bar->maximum());
            QVERIFY(bar->value() != value);
            QVERIFY(waitUntil([&] { return counter.paints[bar] > before; }, 3000));
        }
        QCOMPARE(counter.paints[f->GroupBox2], 0);
        QCOMPARE(counter.paints[f->PageControl1], 0);
        QCOMPARE(counter.paints[f->TabSheet4], 0);
        DestroyForms();
    }

    // Text put into the log is painted a round of the event loop later, with its bar, so that
    // input that came meanwhile is answered first; but it is painted.
    void newTextIsPaintedAfterARound() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->PageControl1->setCurrentWidget(f->TabSheet4);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QTest::qWait(100); // the first paints of the window are over

        QWidget *text = f->mmo_RX->viewport();
        QScrollBar *bar = f->mmo_RX->verticalScrollBar();
        PaintCounter counter;
        text->installEventFilter(&counter);
        for (int round = 0; round < 3; ++round) {
            int paintsBefore = -1;
            bool heldAtInsert = false;
            const auto c =
                connect(f->mmo_RX->document(), &QTextDocument::contentsChanged, this, [&] {
                    paintsBefore = counter.paints[text];
                    heldAtInsert = !text->updatesEnabled() && !bar->updatesEnabled();
                });
            t.peer.write(QByteArray("line ") + QByteArray::number(round) + "\r\n");
            QVERIFY(waitUntil([&] { return paintsBefore >= 0; }, 3000));
            disconnect(c);
            QVERIFY(heldAtInsert);
            QVERIFY(waitUntil([&] { return counter.paints[text] > paintsBefore; }, 3000));
            QVERIFY(text->updatesEnabled());
            QVERIFY(bar->updatesEnabled());
            QVERIFY(f->mmo_RX->toPlainText().endsWith("line " + QString::number(round) + "\n"));
        }
    }

    // Only a bar that the style paints whole is marked opaque: any other would show what was
    // painted there before.
    void onlyWholeBarsAreOpaque_data() {
        QTest::addColumn<bool>("half");
        QTest::newRow("Fusion") << false;
        QTest::newRow("a style that paints half the bar") << true;
    }
    void onlyWholeBarsAreOpaque() {
        QFETCH(bool, half);
        QPlainTextEdit edit;
        std::unique_ptr<QStyle> style(half ? static_cast<QStyle *>(new HalfBarStyle)
                                           : QStyleFactory::create(QStringLiteral("Fusion")));
        for (QWidget *w : std::initializer_list<QWidget *>{&edit, edit.verticalScrollBar(),
                                                           edit.horizontalScrollBar()})
            w->setStyle(style.get());
        markScrollBarsOpaque(&edit);
        QCOMPARE(edit.verticalScrollBar()->testAttribute(Qt::WA_OpaquePaintEvent), !half);
        QCOMPARE(edit.horizontalScrollBar()->testAttribute(Qt::WA_OpaquePaintEvent), !half);
    }

    void switchShowsOneViewAtATime() {
        CreateForms();
        TForm_Main *f = Form_Main;
        f->PageControl1->setCurrentWidget(f->TabSheet4);
        f->GroupBox2->setEnabled(true);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        auto *hex = f->findChild<QCheckBox *>(QStringLiteral("chk_HexView"));
        auto *view = f->findChild<traffic::HexTrafficView *>(QStringLiteral("mmo_Hex"));
        auto *save = f->findChild<QPushButton *>(QStringLiteral("btn_SaveTraffic"));
        QVERIFY(hex && view && save);
        // The text log is the default; the hex view takes its place.
        QVERIFY(f->mmo_RX->isVisible());
        QVERIFY(!view->isVisible());
        QCOMPARE(view->geometry(), f->mmo_RX->geometry());
        // The switch covers nothing but the empty corner of the command box.
        QVERIFY(f->mmo_TX->geometry().contains(hex->parentWidget()->geometry()));
        hex->click();
        QVERIFY(view->isVisible());
        QVERIFY(!f->mmo_RX->isVisible());
        QVERIFY(save->isEnabled());
        hex->click();
        QVERIFY(f->mmo_RX->isVisible());
        QVERIFY(!save->isEnabled());
        DestroyForms();
    }
};

QUORVEL_UI_TEST_MAIN(TestTrafficView)
#include "tst_traffic_view.moc"
