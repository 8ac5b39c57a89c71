// The window's port box: the ports present, what opens when one is chosen, following
// hot-plug without disturbing an open port or typing, and the port remembered at open.
#include "UiHelpers.h"
#include "ports/PortBox.h"
#include "ports/PortMemory.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

using namespace ports;

namespace {

constexpr int kFollowMs = 8000; // generous; the figures are in bench_ports

const PortDescription kFtdi{"ttyUSB0", "/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI"};

// A window whose port watcher looks at a temporary folder and a port list the test sets.
struct PortsWindow {
    QTemporaryDir tmp;
    std::shared_ptr<QList<PortDescription>> present = std::make_shared<QList<PortDescription>>();

    explicit PortsWindow(const QList<PortDescription> &ports = {}) {
        *present = ports;
        QDir().mkpath(byId());
        QDir().mkpath(tmp.filePath("dev"));
        PortWatcher::Options o;
        o.devDir = tmp.filePath("dev");
        o.byIdDir = byId();
        o.simLink = tmp.filePath("sim-link");
        PortBox::defaultOptions() = o;
        PortBox::defaultSource() = [p = present] { return *p; };
        CreateForms();
        // The system's list comes once the event loop runs, as just after the window is shown.
        QCoreApplication::processEvents();
    }
    ~PortsWindow() { DestroyForms(); }

    TForm_Main *w() const { return Form_Main; }
    QComboBox *box() const { return Form_Main->cbb_Port; }
    PortBox *ports() const { return Form_Main->findChild<PortBox *>(); }
    QString byId() const { return tmp.filePath("serial/by-id"); }
    QString link(const QString &name) const { return QDir(byId()).filePath(name); }
    QStringList names() const {
        QStringList l;
        for (int i = 0; i < box()->count(); ++i)
            l << box()->itemText(i);
        return l;
    }
    QString labelOf(const QString &name) const {
        const int i = box()->findText(name);
        return i < 0 ? QString() : box()->itemData(i, PortBox::kLabelRole).toString();
    }
};

QStringList comNames() {
    QStringList l;
    for (int n = 1; n <= 16; ++n)
        l << QStringLiteral("COM%1").arg(n);
    return l;
}

} // namespace

class TestPortsWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_settings;

  private slots:
    void initTestCase() {
        QVERIFY(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }
    void init() { saveLastPort({}); }

    void listsPresentPortsThenCom() {
        PortsWindow t({kFtdi});
        QCOMPARE(t.names(), QStringList{"/dev/ttyUSB0"} + comNames());
        QCOMPARE(t.labelOf("/dev/ttyUSB0"),
                 QStringLiteral("/dev/ttyUSB0 — FT232R USB UART (FTDI, A50285BI)"));
        // Nothing remembered and no by-id name: COM1, as the box always began.
        QCOMPARE(t.box()->currentText(), QStringLiteral("COM1"));
        QCOMPARE(t.box()->toolTip(), QStringLiteral("COM1"));
        t.box()->setCurrentIndex(0);
        QCOMPARE(t.box()->currentText(), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(t.box()->toolTip(), t.labelOf("/dev/ttyUSB0"));
        QCOMPARE(t.w()->cbb_Baud->currentText(), QStringLiteral("9600"));
        QVERIFY(t.box()->isEditable());
        QCOMPARE(t.box()->width(), 116);
    }

    // Chosen from the drop-down list, a decorated entry puts its plain name in the box, and
    // that name is what the connect toggle opens.
    void chosenEntryOpens() {
        PtyPeer pty;
        PortsWindow t({kFtdi});
        const QString link = t.link("usb-Quorvel_Test_0001-if00-port0");
        QVERIFY(QFile::link(pty.slavePath(), link));
        QTRY_VERIFY_WITH_TIMEOUT(t.box()->findText(link) >= 0, kFollowMs);
        QVERIFY(t.labelOf(link).contains(pty.slavePath()));

        t.w()->show();
        t.box()->setCurrentIndex(t.box()->count() - 1); // COM16, away from the link
        t.box()->showPopup();
        QAbstractItemView *view = t.box()->view();
        QTRY_VERIFY(view->isVisible());
        view->setCurrentIndex(view->model()->index(t.box()->findText(link), 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(t.box()->currentText(), link);
        QCOMPARE(t.box()->lineEdit()->text(), link);
        QCOMPARE(t.box()->toolTip(), t.labelOf(link));

        QTest::mouseClick(t.w()->btn_Connect, Qt::LeftButton);
        QVERIFY(t.w()->Comm1->isOpen());
        QCOMPARE(t.w()->Comm1->CommName, link);
    }

    void popupShowsWholeLabels() {
        const PortDescription longOne{"ttyUSB3", "/dev/ttyUSB3",
                                      "USB-Serial Controller with a long description",
                                      "Prolific Technology Inc.", "0123456789ABCDEF"};
        PortsWindow t({longOne});
        const QString link =
            t.link("usb-Prolific_Technology_Inc._USB-Serial_Controller_0123456789ABCDEF-if00");
        QVERIFY(QFile::link("/dev/null", link));
        *t.present << PortDescription{"null", "/dev/null", "", "", ""};
        QTRY_VERIFY_WITH_TIMEOUT(t.box()->findText(link) >= 0, kFollowMs);
        t.w()->show();
        const int closedWidth = t.box()->width();
        t.box()->showPopup();
        QTRY_VERIFY(t.box()->view()->isVisible());
        const QFontMetrics fm(t.box()->view()->font());
        const int widest = fm.horizontalAdvance(t.labelOf(link));
        QVERIFY2(t.box()->view()->width() >= widest,
                 qPrintable(QString("%1 < %2").arg(t.box()->view()->width()).arg(widest)));
        t.box()->hidePopup();
        QCOMPARE(t.box()->width(), closedWidth);
    }

    void followsHotPlug() {
        PortsWindow t;
        QCOMPARE(t.box()->currentText(), QStringLiteral("COM1"));
        auto pty = std::make_unique<PtyPeer>();
        const QString link = t.link("usb-Quorvel_Test_0002-if00-port0");
        QVERIFY(QFile::link(pty->slavePath(), link));
        // The one new adapter, with nothing open, is selected.
        QTRY_COMPARE_WITH_TIMEOUT(t.box()->currentText(), link, kFollowMs);
        QCOMPARE(t.names().first(), link);

        // Pulled out: the device goes and udev removes its link.
        pty->vanish();
        QVERIFY(QFile::remove(link));
        QTRY_COMPARE_WITH_TIMEOUT(t.names(), comNames(), kFollowMs);
        // A port pulled out is not replaced in the box by another.
        QCOMPARE(t.box()->currentText(), link);
    }

    void twoNewAdaptersSelectNeither() {
        PortsWindow t;
        PtyPeer a;
        PtyPeer b;
        QVERIFY(QFile::link(a.slavePath(), t.link("usb-A-if00")));
        QVERIFY(QFile::link(b.slavePath(), t.link("usb-B-if00")));
        QTRY_COMPARE_WITH_TIMEOUT(t.box()->count(), 18, kFollowMs);
        QCOMPARE(t.box()->currentText(), QStringLiteral("COM1"));
    }

    // Text being typed stays as it is, cursor and all, and no new port replaces it.
    void typingUndisturbed() {
        PortsWindow t;
        t.w()->show();
        t.w()->activateWindow();
        QLineEdit *edit = t.box()->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "/dev/ttyX");
        QTest::keyClick(edit, Qt::Key_Left);
        QCOMPARE(edit->cursorPosition(), 8);

        PtyPeer pty;
        const QString link = t.link("usb-Quorvel_Test_0003-if00-port0");
        QVERIFY(QFile::link(pty.slavePath(), link));
        QTRY_VERIFY_WITH_TIMEOUT(t.box()->findText(link) >= 0, kFollowMs);
        QCOMPARE(t.box()->currentText(), QStringLiteral("/dev/ttyX"));
        QCOMPARE(edit->cursorPosition(), 8);
        QTest::keyClicks(edit, "Y");
        QCOMPARE(t.box()->currentText(), QStringLiteral("/dev/ttyYX"));
    }

    // An open port goes on working while adapters come and go, and the box keeps its name.
    void openPortUndisturbed() {
        PortsWindow t;
        PtyPeer open;
        t.box()->setEditText(open.slavePath());
        t.w()->btn_ConnectClick();
        QVERIFY(t.w()->Comm1->isOpen());

        PtyPeer other;
        const QString link = t.link("usb-Quorvel_Test_0004-if00-port0");
        QVERIFY(QFile::link(other.slavePath(), link));
        QTRY_VERIFY_WITH_TIMEOUT(t.box()->findText(link) >= 0, kFollowMs);
        QVERIFY(QFile::remove(link));
        QTRY_VERIFY_WITH_TIMEOUT(t.box()->findText(link) < 0, kFollowMs);

        QCOMPARE(t.box()->currentText(), open.slavePath());
        QVERIFY(t.w()->Comm1->isOpen());
        QCOMPARE(t.w()->btn_Connect->text(), QStringLiteral("断开端口"));
        open.clearReceived();
        t.w()->SendText("$SAVE\r");
        QVERIFY(open.waitForBytes(6, 5000));
        QCOMPARE(open.receivedBytes(), QByteArray("$SAVE\r"));
    }

    void rememberedAfterRestart_data() {
        QTest::addColumn<QString>("speed");
        QTest::newRow("listed speed") << "115200";
        QTest::newRow("typed speed") << "12345";
    }
    void rememberedAfterRestart() {
        QFETCH(QString, speed);
        auto pty = std::make_unique<PtyPeer>();
        // Opened through a link of the test's own: a closed pty's number is soon given to
        // the next pty opened on the machine, so its /dev/pts path may exist again.
        QTemporaryDir dir;
        const QString path = dir.filePath("logger");
        QVERIFY(QFile::link(pty->slavePath(), path));
        {
            PortsWindow t({kFtdi});
            t.box()->setEditText(path);
            t.w()->cbb_Baud->setEditText(speed);
            t.w()->btn_ConnectClick();
            QVERIFY(t.w()->Comm1->isOpen());
        }
        QCOMPARE(loadLastPort(), (LastPort{path, speed}));
        {
            PortsWindow t({kFtdi});
            QCOMPARE(t.box()->currentText(), path);
            QCOMPARE(t.w()->cbb_Baud->currentText(), speed);
            QCOMPARE(t.box()->currentData(PortBox::kPresentRole).toBool(), true);
            QCOMPARE(t.labelOf(path), path);
        }
        // Gone by the next start: shown first, marked, still selected.
        pty.reset();
        QVERIFY(QFile::remove(path));
        {
            PortsWindow t({kFtdi});
            QCOMPARE(t.box()->currentText(), path);
            QCOMPARE(t.box()->currentIndex(), 0);
            QCOMPARE(t.labelOf(path), path + QStringLiteral(" (未找到)"));
            QCOMPARE(t.box()->currentData(PortBox::kPresentRole).toBool(), false);
            QVERIFY(t.box()->currentData(Qt::ForegroundRole).isValid());
            QCOMPARE(t.names().mid(1), QStringList{"/dev/ttyUSB0"} + comNames());
        }
    }

    void failedOpenNotRemembered_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("speed");
        QTest::newRow("absent port") << "/dev/quorvel-no-such-port"
                                     << "9600";
        QTest::newRow("speed not a number") << ""
                                            << "abc";
    }
    void failedOpenNotRemembered() {
        QFETCH(QString, port);
        QFETCH(QString, speed);
        PtyPeer good;
        PortsWindow t;
        t.box()->setEditText(good.slavePath());
        t.w()->cbb_Baud->setEditText("19200");
        t.w()->btn_ConnectClick();
        QVERIFY(t.w()->Comm1->isOpen());
        t.w()->btn_ConnectClick();
        QVERIFY(!t.w()->Comm1->isOpen());

        t.box()->setEditText(port.isEmpty() ? good.slavePath() : port);
        t.w()->cbb_Baud->setEditText(speed);
        BoxCatcher boxes;
        QTest::mouseClick(t.w()->btn_Connect, Qt::LeftButton);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(!t.w()->Comm1->isOpen());
        QCOMPARE(loadLastPort(), (LastPort{good.slavePath(), "19200"}));
    }
};

QUORVEL_UI_TEST_MAIN(TestPortsWindow)
#include "tst_ports_window.moc"
