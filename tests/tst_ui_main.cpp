// The main window as a user first sees it: controls by name, initial states, the links and
// the status bar.
#include "UiHelpers.h"
#include "ports/PortBox.h"

#include <cmath>

#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>

// Each test function gets a freshly built main window and dialogs: init creates them through
// CreateForms and cleanup destroys them. Anything one slot changes (shown window, enabled group,
// colours, ticked boxes) therefore cannot carry into the next slot.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init before every test function, so the globals checked in startUpValues
    // (DevAddr, AppPath, Form_SetDT, Form_GPRS) are expected to hold their start-up values each
    // time.
    void init() { CreateForms(); }
    void cleanup() { DestroyForms(); }

    void startUpValues() {
        QCOMPARE(Form_Main->objectName(), QStringLiteral("Form_Main"));
        QCOMPARE(Form_Main->windowTitle(), QStringLiteral("Quorvel参数配置工具 V1.24"));
        QCOMPARE(Form_Main->size(), QSize(827, 486));
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        QCOMPARE(Form_Main->minimumSize(), Form_Main->maximumSize());
        QCOMPARE(DevAddr, std::uint8_t(255));
        // AppPath is joined directly to file names (AppPath + "help.htm" below), so it must end
        // with a slash; QDir drops that slash before comparing with the executable's directory.
        QVERIFY(AppPath.endsWith(u'/'));
        QCOMPARE(QDir(AppPath).absolutePath(), QCoreApplication::applicationDirPath());
        QVERIFY(Form_SetDT && Form_GPRS);
        QVERIFY(!Form_SetDT->isVisible());
        QVERIFY(!Form_GPRS->isVisible());
        QVERIFY(!Form_Main->img_Banner->pixmap().isNull());
        QVERIFY(!Form_Main->Timer1->isActive());
        QCOMPARE(Form_Main->Timer1->interval(), 1000);
        QVERIFY(!Form_Main->Comm1->isOpen());
        QCOMPARE(Form_Main->WebBrowser1->source().toLocalFile(), AppPath + "help.htm");
        // Checking for a word of the page's text shows the help file was actually loaded, not just
        // set as the source.
        QVERIFY(Form_Main->WebBrowser1->toPlainText().contains(QStringLiteral("dialout")));
    }

    // Each row pairs a widget's object name with the text it shows at start, and the object name
    // is also the row tag, so a failure names the control. lbl_Company expects exactly fifty '|'
    // characters and the version labels sixteen, so those rows also check the length of the
    // placeholder text.
    void controlsByName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const QList<QPair<QString, QString>> rows = {
            {"lbl_Help", "帮助"},
            {"lbl_About", "关于"},
            {"lbl_Exit", "退出"},
            {"lbl_DateTime", "2013-11-15 13:15:00"},
            {"GroupBox1", "连接"},
            {"cbb_Port", "COM1"},
            {"cbb_Baud", "9600"},
            {"btn_Connect", "连接端口"},
            {"btn_ConnectOstrel", "连接Quorvel"},
            {"btn_ReadSysPars", "读取系统参数"},
            {"btn_SavePars", "保存参数"},
            {"lbl_Company", QString(50, u'|')},
            {"lbl_HWVer", QString(16, u'|')},
            {"lbl_SFVer", QString(16, u'|')},
            {"GroupBox2", "参数设置"},
            {"lbl_RcdNum", "0"},
            {"cbb_SmsType", "PDU"},
            {"cbb_RM", ""},
            {"cbb_DataPro", ""},
            {"chk_UesSMSC", "强制短信中心"},
            {"edt_Ghost", "100"},
            {"sbtn_GPRS", "GPRS"},
            {"GroupBox5", "透传设置"},
            {"sbtn_U0ToU0", "不透传"},
            {"sbtn_U0ToU1", "透传-HN380"},
            {"sbtn_U0ToU2", "透传-RS485"},
            {"lbl_VRef01", "0"},
            {"lbl_Puls", "0"},
            {"btn_PulsTo0", "归零"},
            {"edt_DsCount", "0"},
            {"Button1", "更新"},
            {"chk_AutoRead", "连续读取"},
            {"btn_ReadSensor", "读取"},
            {"GroupBox3", "模拟传感器"},
            {"GroupBox4", "数字传感器"},
            {"lbl_ADC01", "0"},
            {"lbl_ADC16", "0"},
            {"lbl_DS01", "0"},
            {"lbl_DS16", "0"},
            {"cbb_DsType01", "cbb_DsType01"},
            {"cbb_DsType04", "cbb_DsType04"},
            {"btn_Send", "发送"},
            {"mmo_RX", ""},
            {"mmo_TX", ""},
        };
        // qPrintable is used only while the row is being created; newRow copies the tag.
        for (const auto &[name, text] : rows)
            QTest::newRow(qPrintable(name)) << name << text;
    }

    void controlsByName() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        // The dialogs are children of the main window and have their own Button1.
        QList<QWidget *> found;
        for (QWidget *c : Form_Main->findChildren<QWidget *>(name))
            if (c->window() == Form_Main)
                found.append(c);
        // A count of zero means the name is gone from the main window; a count of two means the
        // name is duplicated within the main window itself.
        QCOMPARE(found.size(), 1);
        QWidget *w = found.first();
        QString shown;
        // The text read depends on the widget type, checked in this order. A widget of none of
        // these types leaves shown empty, so it can only pass rows that expect an empty string.
        if (auto *l = qobject_cast<QLabel *>(w))
            shown = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            shown = b->text();
        else if (auto *c = qobject_cast<QComboBox *>(w))
            shown = c->currentText();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            shown = e->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            shown = g->title();
        else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            shown = m->toPlainText();
        QCOMPARE(shown, text);
    }

    // Unlike controlsByName, this counts matches in the whole child tree, dialogs included. A name
    // listed here must therefore be unique across the main window and both dialogs.
    void everyNamedControlExists() {
        QStringList names = {"Panel1", "img_Banner", "img_Roaming", "img_GPRS", "img_GSM",
                             "shp_led", "PageControl1", "TabSheet1", "TabSheet2", "TabSheet4",
                             "TabSheet5", "WebBrowser1", "edt_EquAddr", "btn_Write_EquAddr",
                             "edt_EquId", "btn_Write_EquId", "edt_INTE", "btn_Write_Inte",
                             "edt_Time1", "btn_Write_Time1", "edt_Time2", "btn_Write_Time2",
                             "btn_Write_RM", "btn_Write_DatPro", "btn_Write_SMSType", "edt_SMSC",
                             "btn_Write_SMSC", "btn_Write_Ghost", "shp_TX", "shp_RX",
                             "StatusBar1", "lbl_VRef02", "lbl_VRef03"};
        // Each pass adds six names; k = 3 gives edt_GSM_SEVPH3 … cbb_DsType03, btn_Write_DsType3.
        // The literal "0%1" only pads correctly for single digits, which holds for k up to 4.
        for (int k = 1; k <= 4; ++k) {
            names << QString("edt_GSM_SEVPH%1").arg(k) << QString("btn_Write_RDC%1").arg(k)
                  << QString("edt_GSM_SETPH%1").arg(k) << QString("btn_Write_SETPH%1").arg(k)
                  << QString("cbb_DsType0%1").arg(k) << QString("btn_Write_DsType%1").arg(k);
        }
        // Field width 2 with '0' fill: k = 7 gives lbl_ADC07 and lbl_DS07, while k = 16 gives
        // lbl_ADC16 unchanged.
        for (int k = 1; k <= 16; ++k)
            names << QString("lbl_ADC%1").arg(k, 2, 10, QChar('0'))
                  << QString("lbl_DS%1").arg(k, 2, 10, QChar('0'));
        for (const QString &name : names)
            QVERIFY2(Form_Main->findChildren<QWidget *>(name).size() == 1, qPrintable(name));
    }

    void itemLists() {
        // Collects the item texts in list order; the current or edited text is not included.
        const auto items = [](QComboBox *c) {
            QStringList l;
            for (int i = 0; i < c->count(); ++i)
                l << c->itemText(i);
            return l;
        };
        QStringList ports;
        for (int k = 1; k <= 16; ++k)
            ports << QString("COM%1").arg(k);
        // The ports present on this machine come first; COM1..COM16 stay, in order, after them.
        const QStringList listed = items(Form_Main->cbb_Port);
        // Passing the joined list as the message shows the actual items when the count check
        // fails.
        QVERIFY2(listed.size() >= 16, qPrintable(listed.join(u' ')));
        // mid keeps the last sixteen entries, so with 18 items it starts at index 2; COM1..COM16
        // must be exactly those, in order.
        QCOMPARE(listed.mid(listed.size() - 16), ports);
        QVERIFY(Form_Main->cbb_Port->isEditable());
        QCOMPARE(items(Form_Main->cbb_Baud),
                 QStringList({"1200", "2400", "4800", "9600", "14400", "19200", "38400", "43000",
                              "56000", "57600", "115200", "128000", "256000"}));
        QVERIFY(Form_Main->cbb_Baud->isEditable());
        QCOMPARE(items(Form_Main->cbb_RM),
                 QStringList({"本地存储", "GSM", "GPRS", "RF", "GPRS&GSM"}));
        // Index -1 means no item is selected, which is why controlsByName expects an empty current
        // text for cbb_RM and cbb_DataPro.
        QCOMPARE(Form_Main->cbb_RM->currentIndex(), -1);
        QCOMPARE(items(Form_Main->cbb_DataPro), QStringList({"0.0(旧)", "1.0(新)"}));
        QCOMPARE(Form_Main->cbb_DataPro->currentIndex(), -1);
        QCOMPARE(items(Form_Main->cbb_SmsType), QStringList({"PDU", "TEXT"}));
        QCOMPARE(items(Form_Main->cbb_DsType03), QStringList({"0", "50", "64"}));
        QCOMPARE(Form_Main->cbb_DsType03->currentIndex(), -1);
        // The original four pages, in their order, then the trend page.
        QCOMPARE(Form_Main->PageControl1->count(), 5);
        QCOMPARE(Form_Main->PageControl1->tabText(4), QStringLiteral("趋势"));
        QCOMPARE(Form_Main->PageControl1->tabText(0), QStringLiteral("系统"));
        QCOMPARE(Form_Main->PageControl1->tabText(1), QStringLiteral("传感器"));
        QCOMPARE(Form_Main->PageControl1->tabText(2), QStringLiteral("端口调试"));
        QCOMPARE(Form_Main->PageControl1->tabText(3), QStringLiteral("帮助"));
    }

    // The window is never shown here, so isHidden is used rather than isVisible: it is true only
    // for widgets that were hidden explicitly.
    void initialStates() {
        TForm_Main *f = Form_Main;
        QVERIFY(!f->GroupBox2->isEnabled());
        QCOMPARE(f->PageControl1->currentIndex(), 0);
        QVERIFY(!f->edt_EquAddr->isEnabled());
        QVERIFY(!f->btn_Write_EquAddr->isEnabled());
        QVERIFY(f->edt_Ghost->isHidden());
        QVERIFY(f->btn_Write_Ghost->isHidden());
        QVERIFY(f->chk_AutoRead->isChecked());
        QCOMPARE(f->shp_led->brushColor(), QColor(Qt::black));
        // TX and RX indicators start olive (128,128,0) and the device LED starts black.
        QCOMPARE(f->shp_TX->brushColor(), QColor(128, 128, 0));
        QCOMPARE(f->shp_RX->brushColor(), QColor(128, 128, 0));
        QCOMPARE(f->sbtn_U0ToU0->fontColor(), QColor(Qt::red));
        // Of the three transparent-mode buttons, only sbtn_U0ToU0 starts red. The other buttons
        // use the window's normal text colour, so the red marks the selected mode.
        QCOMPARE(f->sbtn_U0ToU1->fontColor(), f->palette().color(QPalette::WindowText));
        QCOMPARE(f->sbtn_GPRS->fontColor(), f->palette().color(QPalette::WindowText));
        QCOMPARE(f->StatusBar1->panelText(0), QStringLiteral("蓄电池电压："));
        QCOMPARE(f->StatusBar1->panelText(4), QStringLiteral("温度："));
        QCOMPARE(f->StatusBar1->panelText(5), QString());
        QVERIFY(!f->img_Roaming->pixmap().isNull());
        QVERIFY(!f->img_GPRS->pixmap().isNull());
        QVERIFY(!f->img_GSM->pixmap().isNull());
    }

    // Nothing inside the parameter group reacts before the connect-device button.
    void parameterGroupLockedAtStart() {
        // Mouse clicks are only delivered reliably once the window is exposed on the offscreen
        // platform.
        Form_Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form_Main));
        QTabBar *tabs = Form_Main->PageControl1->tabBar();
        // Clicking the centre of the third tab's rectangle must leave page 0 current.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        QCOMPARE(Form_Main->PageControl1->currentIndex(), 0);
        // The spy counts clicked signals; a disabled button emits none.
        QSignalSpy clicked(Form_Main->btn_Write_EquId, &QAbstractButton::clicked);
        QTest::mouseClick(Form_Main->btn_Write_EquId, Qt::LeftButton);
        QCOMPARE(clicked.count(), 0);
        Form_Main->edt_EquId->setFocus();
        // Typed keys must not reach the disabled edit, so its text stays empty.
        QTest::keyClicks(Form_Main->edt_EquId, "12");
        QCOMPARE(Form_Main->edt_EquId->text(), QString());
    }

    // BoxCatcher records each message box's text, icon, buttons value and title in the order they
    // appear.
    void helpAndAboutBoxes() {
        Form_Main->PageControl1->setCurrentIndex(0);
        BoxCatcher boxes;
        QTest::mouseClick(Form_Main->lbl_Help, Qt::LeftButton);
        QTest::mouseClick(Form_Main->lbl_About, Qt::LeftButton);
        QCOMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.texts[0], QStringLiteral("请看[帮助]选项卡，再不行就打电话吧"));
        // The help link only shows a box; it does not switch to the help tab.
        QCOMPARE(Form_Main->PageControl1->currentIndex(), 0);
        const QString about = TForm_Main::AboutText();
        // AboutText has three CR LF separators, so it splits into four lines. Splitting the shown
        // text on '\n' gives the same four parts, because each CR LF contains one '\n'.
        QCOMPARE(about.split(QStringLiteral("\r\n")).size(), 4);
        QVERIFY(about.endsWith(QStringLiteral("\r\n哈哈哈哈")));
        QCOMPARE(boxes.texts[1].split(u'\n').size(), 4);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(boxes.icons[i], QMessageBox::NoIcon);
            QCOMPARE(boxes.buttons[i], 1);
            QCOMPARE(boxes.titles[i], TApplication::Title());
        }
    }

    // Clicking the exit link must hide the window; cleanup still destroys it afterwards.
    void exitLinkCloses() {
        Form_Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form_Main));
        QTest::mouseClick(Form_Main->lbl_Exit, Qt::LeftButton);
        QVERIFY(!Form_Main->isVisible());
    }

    // Every typed value is absent from its list: "12345" is not a listed speed and "7" is not
    // among 0, 50 and 64, so pressing Enter could only add a new item.
    void editableListsKeepTheirItems_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("typed");
        QTest::newRow("sensor type 1, a number") << "cbb_DsType01" << "7";
        QTest::newRow("sensor type 2, letters") << "cbb_DsType02" << "abc";
        QTest::newRow("sensor type 3") << "cbb_DsType03" << "7";
        QTest::newRow("sensor type 4") << "cbb_DsType04" << "7";
        QTest::newRow("speed") << "cbb_Baud" << "12345";
        QTest::newRow("port") << "cbb_Port" << "ttyUSB7";
    }
    // Typing and Enter leave the items as they were: the text is a value to send, and a
    // later decode that finds no item must be able to clear the selection.
    void editableListsKeepTheirItems() {
        QFETCH(QString, list);
        QFETCH(QString, typed);
        Form_Main->GroupBox2->setEnabled(true);
        // The sensor-type lists are on page 1 and the speed and port lists on page 0. Showing the
        // right page lets the box take focus.
        Form_Main->PageControl1->setCurrentIndex(list.startsWith("cbb_Ds") ? 1 : 0);
        Form_Main->show();
        auto *box = Form_Main->findChild<QComboBox *>(list);
        QVERIFY(box && box->isEditable());
        QStringList before;
        for (int i = 0; i < box->count(); ++i)
            before << box->itemText(i);
        box->setFocus();
        // Selecting everything first makes the typed text replace the current text instead of
        // being appended to it.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), typed);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QStringList after;
        for (int i = 0; i < box->count(); ++i)
            after << box->itemText(i);
        // By default an editable QComboBox inserts the entered text as a new item on Return, so an
        // unchanged item list shows insertion is turned off for these boxes.
        QCOMPARE(after, before);
        QCOMPARE(box->currentText(), typed);
    }

    // Rows whose colour is black probe the same colour as the window's text. This works only if
    // the disabled colour and the background are both far from black.
    void disabledModeButtonsLookDisabled_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("不透传, red") << "sbtn_U0ToU0" << QColor(255, 0, 0);
        QTest::newRow("透传-HN380") << "sbtn_U0ToU1" << QColor(0, 0, 0);
        QTest::newRow("透传-RS485") << "sbtn_U0ToU2" << QColor(0, 0, 0);
        QTest::newRow("GPRS, red") << "sbtn_GPRS" << QColor(255, 0, 0);
    }
    // While the parameter group is disabled the flat mode buttons are drawn in the disabled
    // colour; enabled, in their own colour.
    void disabledModeButtonsLookDisabled() {
        QFETCH(QString, button);
        QFETCH(QColor, colour);
        auto *b = Form_Main->findChild<TSpeedButton *>(button);
        QVERIFY(b);
        // Setting the font colour explicitly makes the probed colour known for every row, whatever
        // the button's start-up colour.
        b->setFontColor(colour);
        Form_Main->show();
        // Counts pixels within 40 of the probe on every channel. For red (255,0,0), a pixel
        // (230,20,15) counts because its differences are 25, 20 and 15.
        const auto pixelsOf = [&] {
            const QImage img = b->grab().toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c(img.pixel(x, y));
                    if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40 &&
                        qAbs(c.blue() - colour.blue()) < 40)
                        ++n;
                }
            return n;
        };
        QVERIFY(!Form_Main->GroupBox2->isEnabled());
        // While the group is disabled, no pixel may be near the button's own colour.
        QCOMPARE(pixelsOf(), 0);
        Form_Main->GroupBox2->setEnabled(true);
        // Requiring more than five matching pixels avoids counting a few stray edge pixels as
        // drawn text.
        QVERIFY(pixelsOf() > 5);
        // Enabling the group changes only how the text is drawn; the stored colour stays the one
        // set above.
        QCOMPARE(b->fontColor(), colour);
    }

    // The clock label keeps its green; the banner behind it is light enough for 4.5:1.
    void clockLabelContrast() {
        // The banner file is read straight from AppPath so that its pixels can be sampled
        // independently of the label.
        const QImage banner(AppPath + QStringLiteral("img/banner.jpg"));
        QVERIFY(!banner.isNull());
        // Scaling to the label's size without keeping the aspect ratio matches a stretched banner.
        // The clock label's geometry is then used directly as coordinates in this image.
        const QImage shown = banner.scaled(Form_Main->img_Banner->size(), Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
        const QColor text = Form_Main->lbl_DateTime->palette().color(QPalette::WindowText);
        QCOMPARE(text, QColor(0, 128, 0));
        // This is WCAG relative luminance: each sRGB channel is linearised, then weighted. For the
        // green (0,128,0), 128/255 ≈ 0.502 linearises to about 0.216, giving lText ≈ 0.154.
        const auto luminance = [](const QColor &c) {
            const auto lin = [](double v) {
                return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
        };
        const double lText = luminance(text);
        const QRect r = Form_Main->lbl_DateTime->geometry();
        // 21 is the largest ratio possible (white against black), so the first pixel always lowers
        // it.
        double worst = 21;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const double lBack = luminance(QColor(shown.pixel(x, y)));
                // With lText ≈ 0.154, a ratio of 4.5 needs a background luminance of at least
                // about 0.87. No darker background could reach 4.5, since that would need a
                // luminance below zero.
                const double ratio = (qMax(lBack, lText) + 0.05) / (qMin(lBack, lText) + 0.05);
                worst = qMin(worst, ratio);
            }
        qInfo("clock label contrast, worst pixel behind it: %.2f:1", worst);
        QVERIFY2(worst >= 4.5, qPrintable(QString::number(worst)));
    }

    void withoutDisplay_data() {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("refused");
        QTest::newRow("no display at all") << QStringList{} << true;
        QTest::newRow("display that is not there") << QStringList{"DISPLAY=:97"} << true;
        QTest::newRow("offscreen still starts") << QStringList{"QT_QPA_PLATFORM=offscreen"} << false;
    }
    // Without a display the program says plainly that it needs a graphical session and
    // ends with 1; the offscreen platform still runs it.
    void withoutDisplay() {
        QFETCH(QStringList, environment);
        QFETCH(bool, refused);
        // The program under test is expected next to the test executable.
        const QString program = QCoreApplication::applicationDirPath() + "/quorvel-config";
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing the inherited display variables means only the row's own entries decide which
        // platform the child sees.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        for (const QString &pair : environment)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        QTemporaryDir runtime;
        // Each run gives the child its own empty runtime directory instead of the one the test
        // inherited.
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {});
        QVERIFY(p.waitForStarted(5000));
        if (refused) {
            // A refusing program must end by itself within ten seconds, normally (not by a crash),
            // with code 1 and the message on standard error.
            QVERIFY(p.waitForFinished(10000));
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 1);
            QVERIFY2(err.contains(QStringLiteral("需要图形桌面会话")), qPrintable(err));
            QVERIFY2(!err.contains("Reinstalling"), qPrintable(err));
        } else {
            // Still running after 1.5 seconds counts as a successful start. The process is then
            // terminated and reaped so it does not outlive the test.
            QVERIFY(!p.waitForFinished(1500));
            p.terminate();
            QVERIFY(p.waitForFinished(5000));
        }
    }

    // Six panels, the first five 150 pixels wide. QRect::right is inclusive, so panel 0, covering
    // 0..149, gives 149 + 1 = 150. Panel 5 runs from 750 to the bar's full width.
    void statusPanels() {
        TStatusBar *bar = Form_Main->StatusBar1;
        QCOMPARE(bar->panelCount(), 6);
        const int edges[] = {150, 300, 450, 600, 750};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(bar->panelRect(i).right() + 1, edges[i]);
        QCOMPARE(bar->panelRect(5).left(), 750);
        QCOMPARE(bar->panelRect(5).right() + 1, bar->width());
        // Panel 5 draws its text in green from its top-left corner.
        Form_Main->SetStatusText(QStringLiteral("Done"));
        const QImage img = bar->grab().toImage();
        const QRect r = bar->panelRect(5);
        bool green = false;
        int firstX = INT_MAX;
        // The last column of the panel is left out of the scan.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x < r.right(); ++x)
                if (QColor(img.pixel(x, y)).green() > 60 && QColor(img.pixel(x, y)).red() < 40 &&
                    QColor(img.pixel(x, y)).blue() < 40) {
                    green = true;
                    firstX = qMin(firstX, x);
                }
        QVERIFY(green);
        // Green found within 12 pixels of the panel's left edge shows the text starts at the left,
        // not centred or right-aligned.
        QVERIFY(firstX < r.left() + 12);
    }
};

// Missing banner: one box, the rest of start-up still happens.
class TestStartWithoutAssets : public QObject {
    Q_OBJECT
private slots:
    // CreateForms is given an empty directory as the program path, so neither banner.jpg nor
    // help.htm exists there. QTRY waits up to five seconds because the box may only appear once
    // events are processed.
    void missingBannerAndHelp() {
        QTemporaryDir empty;
        BoxCatcher boxes;
        CreateForms(empty.path());
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 5000);
        QVERIFY(boxes.texts[0].contains(QStringLiteral("banner.jpg")));
        QCOMPARE(DevAddr, std::uint8_t(255));
        QCOMPARE(Form_Main->WebBrowser1->source().toLocalFile(), empty.path() + "/help.htm");
        QVERIFY(Form_Main->img_Banner->pixmap().isNull());
        // The pause gives a second, late box time to appear before the count is checked again.
        PauseMs(200);
        QCOMPARE(boxes.texts.size(), 1); // no message for the missing help page
        // This class has no cleanup slot, so the forms are destroyed here.
        DestroyForms();
    }
};

// The port selected at a start with nothing remembered follows the simulator's link at the
// path the window is told, whatever is at the machine's own.
class TestDefaultPort : public QObject {
    Q_OBJECT
private slots:
    void defaultPort_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("no simulator link") << false;
        QTest::newRow("simulator link to a pty") << true;
    }
    void defaultPort() {
        QFETCH(bool, link);
        // This is the simulator link path that main points into a temporary directory.
        const QString path = ports::PortBox::defaultOptions().simLink;
        // These guards make sure the test never writes into a real simulator location and that no
        // link is left over from an earlier run.
        QVERIFY(!path.startsWith(QStringLiteral("/tmp/quorvel-sim")));
        QVERIFY(!QFileInfo(path).isSymLink());
        PtyPeer pty;
        if (link)
            QVERIFY(QFile::link(pty.slavePath(), path));
        CreateForms();
        const QString selected = Form_Main->cbb_Port->currentText();
        DestroyForms();
        // The link is removed before the comparison, so a failed QCOMPARE still leaves no link
        // behind.
        if (link)
            QVERIFY(QFile::remove(path));
        QCOMPARE(selected, link ? path : QStringLiteral("COM1"));
    }
};

int main(int argc, char **argv) {
    // Every test class runs offscreen; withoutDisplay removes this variable again for its child
    // process.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settingsHome; // what the window remembers stays out of the user's settings
    // Set before TApplication is built, so the application reads its remembered settings from the
    // temporary directory.
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toLocal8Bit());
    TApplication app(argc, argv);
    // The port box looks for adapters' by-id links and the simulator's link here, not on the
    // machine: what is plugged in or running beside the test must not change the default port.
    QTemporaryDir portsHome;
    QDir(portsHome.path()).mkpath(QStringLiteral("dev"));
    QDir(portsHome.path()).mkpath(QStringLiteral("serial/by-id"));
    // A reference, so these changes alter the shared defaults that the port box reads when each
    // window is created.
    ports::PortWatcher::Options &portOptions = ports::PortBox::defaultOptions();
    portOptions.devDir = portsHome.filePath(QStringLiteral("dev"));
    portOptions.byIdDir = portsHome.filePath(QStringLiteral("serial/by-id"));
    portOptions.simLink = portsHome.filePath(QStringLiteral("quorvel-sim"));
    // Results are ORed together, so the exit code is non-zero if any class failed. Every class
    // still runs, each object in its own scope so it is destroyed before the next starts.
    int rc = 0;
    {
        TestMainWindow t;
        rc |= QTest::qExec(&t, argc, argv);
    }
    {
        TestStartWithoutAssets t;
        rc |= QTest::qExec(&t, argc, argv);
    }
    {
        TestDefaultPort t;
        rc |= QTest::qExec(&t, argc, argv);
    }
    return rc;
}

#include "tst_ui_main.moc"
