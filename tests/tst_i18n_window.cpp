// The windows in English and back: the layout texts, the code texts that are translated, a
// message box with Qt's own button, the calendar, the help page; what the user typed and what
// the program has shown stay through a switch; switching back gives the original Chinese
// exactly; the English texts fit their controls at the window's fixed size.
#include "PtyPeer.h"
#include "UiHelpers.h"

#include "i18n/Language.h"
#include "i18n/LanguageSwitch.h"
#include "profile/ProfileWindow.h"
#include "protocol/Frames.h"
#include "trend/TrendPage.h"
#include "trend/TrendSeries.h"
#ifdef QUORVEL_HAVE_SIM
#include "sim/SimLogger.h"
#endif

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMap>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// Language codes passed to LanguageSwitch::apply and compared with LanguageSwitch::active
// throughout.
const QString kEn = QStringLiteral("en");
const QString kZh = QStringLiteral("zh_CN");

// The three top-level forms as globals set by CreateForms, which init calls before each slot.
QList<QWidget *> windows() {
    return {Form_Main, Form_SetDT, Form_GPRS};
}

// Every text a user can read in the three windows, by window and control.
QMap<QString, QString> allTexts() {
    // Keys are "objectName/control"; QMap::insert replaces, so two controls with one name in one
    // window keep only the last one found.
    QMap<QString, QString> texts;
    for (QWidget *window : windows()) {
        const QString w = window->objectName() + u'/';
        texts.insert(w + QStringLiteral("title"), window->windowTitle());
        for (QWidget *c : window->findChildren<QWidget *>()) {
            if (c->window() != window)
                continue; // the dialogs are children of Form_Main
            // A QLineEdit inside a QComboBox is skipped here; its text reaches the map through the
            // combo's currentText.
            const QString key = w + c->objectName();
            if (auto *l = qobject_cast<QLabel *>(c))
                texts.insert(key, l->text());
            else if (auto *e = qobject_cast<QLineEdit *>(c);
                     e && !qobject_cast<QComboBox *>(c->parentWidget()))
                texts.insert(key, e->text());
            else if (auto *b = qobject_cast<QAbstractButton *>(c))
                texts.insert(key, b->text());
            else if (auto *g = qobject_cast<QGroupBox *>(c))
                texts.insert(key, g->title());
            else if (auto *list = qobject_cast<QComboBox *>(c)) {
                QStringList items;
                for (int i = 0; i < list->count(); ++i)
                    items << list->itemText(i);
                // A combo is stored as its items joined by "|", then " / " and the current text.
                // Items "A","B" with "B" current give "A|B / B", which is why valuesSurviveASwitch
                // takes the last " / " section.
                texts.insert(key, items.join(u'|') + QStringLiteral(" / ") + list->currentText());
            } else if (auto *tabs = qobject_cast<QTabWidget *>(c)) {
                for (int i = 0; i < tabs->count(); ++i)
                    texts.insert(key + QString::number(i), tabs->tabText(i));
            }
            // Tooltips are kept under a "#tip" key, so they are checked through a switch like
            // visible texts.
            if (!c->toolTip().isEmpty())
                texts.insert(key + QStringLiteral("#tip"), c->toolTip());
        }
    }
    // Status-bar panels are keyed as "panel<N>" with no window prefix, since they are read off
    // Form_Main directly.
    for (int i = 0; i < Form_Main->StatusBar1->panelCount(); ++i)
        texts.insert(QStringLiteral("panel") + QString::number(i),
                     Form_Main->StatusBar1->panelText(i));
    return texts;
}

// Texts that code sets (not the layout files), by a name of the test's.
QString codeText(const QString &name) {
    // The trend page is looked up by object name on each call; the three special names read texts
    // of that page, and any other name is taken as a button's object name in Form_Main.
    auto *trend = Form_Main->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
    if (name == QLatin1String("tab_Trend"))
        return Form_Main->PageControl1->tabText(Form_Main->PageControl1->indexOf(trend));
    if (name == QLatin1String("series 1 in the list"))
        return trend->findChild<QListWidget *>(QStringLiteral("lst_TrendSeries"))->item(0)->text();
    if (name == QLatin1String("series 1 in the legend"))
        return trend->lineOf(0) ? trend->lineOf(0)->name() : QStringLiteral("<not drawn>");
    auto *button = Form_Main->findChild<QAbstractButton *>(name);
    // A missing button yields "<no name>" rather than a null dereference, so the failing
    // comparison shows which name was not found.
    return button ? button->text() : QStringLiteral("<no %1>").arg(name);
}

// Linear search of the three forms by object name; returns null when none matches, and callers
// check or use the result directly.
QWidget *window(const QString &name) {
    for (QWidget *w : windows())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

// Records the text and the OK button's caption of the next message box, then presses OK.
struct BoxWithButton : QObject {
    // A QMessageBox opened by a click blocks in its own event loop, so the check runs from a 20 ms
    // timer that fires inside that loop. It records the box's text and the OK button's caption
    // (empty when the box has no OK button), then closes it with Ok. The timer keeps running while
    // the object lives, so a later box would overwrite both fields.
    BoxWithButton() {
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [this] {
            // Only a modal QMessageBox is taken; while none is open each tick does nothing, so
            // text stays empty and QTRY_VERIFY keeps waiting.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                text = box->text();
                button =
                    box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->text() : QString();
                box->done(QMessageBox::Ok);
            }
        });
        timer.start();
    }
    QTimer timer;
    QString text;
    QString button;
};

// The texts of one context of the English catalogue, in the language asked for.
QStringList catalogueTexts(const QString &context, const QString &language) {
    // QUORVEL_TS_FILE names the catalogue source file; when it cannot be opened the list is empty
    // and the caller's size check fails.
    QFile file(QStringLiteral(QUORVEL_TS_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QStringList texts;
    QString name, source;
    // Walks start elements in document order, keeping the last context name and message source
    // seen. When a translation element comes inside the wanted context, it adds the translated
    // text for English or the Chinese source otherwise. Elements with other names, such as
    // locations, are only read past.
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            name = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.name() == QLatin1String("translation") && name == context)
            texts << (language == kEn ? xml.readElementText(QXmlStreamReader::IncludeChildElements)
                                      : source);
    }
    return texts;
}

// "window/control "text" needs N px, has M" for every text that does not fit its control.
QStringList notFitting() {
    // Pages laid out by layouts get their widths when laid out, shown or not.
    for (QWidget *window : windows())
        for (QWidget *c : window->findChildren<QWidget *>())
            if (c->layout())
                c->layout()->activate();
    QStringList tooWide;
    // Adds a line only when need exceeds room; need 120 with room 100 gives "Form_Main/btn_X
    // "text" needs 120 px, has 100".
    const auto report = [&tooWide](QWidget *window, QWidget *c, const QString &text, int need,
                                   int room) {
        if (need > room)
            tooWide << QStringLiteral("%1/%2 \"%3\" needs %4 px, has %5")
                           .arg(window->objectName(), c->objectName(), text)
                           .arg(need)
                           .arg(room);
    };
    for (QWidget *window : windows()) {
        for (QWidget *c : window->findChildren<QWidget *>()) {
            if (c->window() != window)
                continue;
            // Hidden controls whose names contain "Ghost" are left out of the measuring.
            if (c->isHidden() && c->objectName().contains(QLatin1String("Ghost")))
                continue;
            QString text;
            int room = 0;
            const QFontMetrics fm(c->font());
            // Labels that show a pixmap are not measured; word-wrapped labels are compared by the
            // height their text needs at their current width against their actual height.
            if (auto *l = qobject_cast<QLabel *>(c); l && l->pixmap().isNull()) {
                if (l->wordWrap()) {
                    report(window, c, l->text(), l->heightForWidth(l->width()), l->height());
                    continue;
                }
                text = l->text();
                room = l->contentsRect().width();
            } else if (auto *b = qobject_cast<QCheckBox *>(c)) {
                text = b->text();
                // The room is the box's width minus the part of its size hint that is not text.
                // Width 100, hint 80 and a text advance of 60 give 100 - (80 - 60) = 80 px.
                room = b->width() - (b->sizeHint().width() - fm.horizontalAdvance(text));
            } else if (auto *b = qobject_cast<QAbstractButton *>(c)) {
                text = b->text();
                // A fixed 6 px of each button's width, and 16 px of each group box's width below,
                // are not counted as room for the text.
                room = b->width() - 6;
            } else if (auto *g = qobject_cast<QGroupBox *>(c)) {
                text = g->title();
                room = g->width() - 16;
            } else if (auto *list = qobject_cast<QListWidget *>(c)) {
                // Each item whole, beside its check box and icon, without scrolling across.
                for (int i = 0; i < list->count(); ++i)
                    report(window, c, list->item(i)->text(), list->sizeHintForColumn(0),
                           list->viewport()->width());
                continue;
            } else if (auto *e = qobject_cast<QLineEdit *>(c); e && !e->hasFocus()) {
                // A text longer than the box is shown from its start, whole in a tooltip.
                const QWidget *tipped =
                    qobject_cast<QComboBox *>(c->parentWidget()) ? c->parentWidget() : c;
                // The sensor-type lists start with their own names in them, as the original
                // window's do; that placeholder is left as it is shown.
                if (e->text() == tipped->objectName())
                    continue;
                // A text wider than the box less 8 px passes only if the cursor sits at position
                // 0, so the text shows from its start, and the tooltip (the combo's, when inside
                // one) contains the whole text.
                if (fm.horizontalAdvance(e->text()) > e->width() - 8 &&
                    (e->cursorPosition() != 0 || !tipped->toolTip().contains(e->text())))
                    tooWide << QStringLiteral("%1/%2 \"%3\" is not shown from its start")
                                   .arg(window->objectName(), tipped->objectName(), e->text());
                continue;
            } else if (auto *chart = qobject_cast<QChartView *>(c)) {
                // The chart cuts what has no room with "...": names, titles, axis labels.
                for (QGraphicsItem *item : chart->scene()->items())
                    if (auto *t = dynamic_cast<QGraphicsTextItem *>(item);
                        t && t->isVisible() && t->toPlainText().endsWith(QLatin1String("...")))
                        tooWide << QStringLiteral("%1/%2 \"%3\" is cut")
                                       .arg(window->objectName(), c->objectName(),
                                            t->toPlainText());
                continue;
            }
            if (text.isEmpty())
                continue;
            // The widest line of a multi-line text decides. Per line the smaller of advance and
            // ink right edge counts: advance 50 with ink at x 1, width 47 gives 48.
            int need = 0;
            // The ink counts, not the advance: an italic link's last letter may end
            // before its advance does.
            for (const QString &line : text.split(u'\n')) {
                const QRect ink = fm.tightBoundingRect(line);
                need = std::max(need, std::min(fm.horizontalAdvance(line), ink.x() + ink.width()));
            }
            report(window, c, text, need, room);
        }
    }
    return tooWide;
}

// loadQt fails when Qt's own catalogue for that language cannot be found; the message-box slots
// then skip their button-caption check.
bool qtCatalogueInstalled(const QString &language) {
    QTranslator t;
    return QuorvelLanguage::loadQt(t, language);
}

} // namespace

class TestLanguageWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;

  private slots:
    // Points user-scope settings at a temporary folder, as in the language tests, so no slot
    // writes the real stored language.
    void initTestCase() {
        QVERIFY(m_config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    }
    void init() {
        // Clearing first means a language stored by a link click in one slot cannot reach the
        // next.
        QSettings(QStringLiteral("Quorvel"), QStringLiteral("quorvel-config")).clear();
        // Screenshots of one language build everything in it from the start (see below).
        LanguageSwitch::apply(qEnvironmentVariable("QUORVEL_SCREENSHOT_LANGUAGE", kZh));
        CreateForms();
        // The differences dialog is made when first needed: here, so that its texts are checked.
        Form_Main->findChild<ProfileButtons *>(QStringLiteral("ProfileButtons"))->ProfileDiff();
    }
    // Puts the language back to Chinese after the forms are gone, so the next slot starts from the
    // same program-wide state.
    void cleanup() {
        DestroyForms();
        LanguageSwitch::apply(kZh);
    }

    // Texts set in code follow a switch at once, there and back, as the layout's do.
    void textsSetInCodeFollowASwitch_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::newRow("connect button, port open") << "btn_Connect"
                                                   << "断开端口"
                                                   << "Close port";
        QTest::newRow("trend tab") << "tab_Trend"
                                   << "趋势"
                                   << "Trend";
        QTest::newRow("all time") << "btn_TrendZoomAll"
                                  << "全部时间"
                                  << "All time";
        QTest::newRow("pause") << "btn_TrendPause"
                               << "暂停"
                               << "Pause";
        QTest::newRow("save image") << "btn_TrendSavePng"
                                    << "保存图片…"
                                    << "Save image…";
        QTest::newRow("series list") << "series 1 in the list"
                                     << "蓄电池电压"
                                     << "Battery voltage";
        QTest::newRow("series legend") << "series 1 in the legend"
                                       << "蓄电池电压 (V)"
                                       << "Battery voltage (V)";
        QTest::newRow("record") << "btn_Record"
                                << "开始记录…"
                                << "Start recording…";
        QTest::newRow("export") << "btn_ExportPars"
                                << "导出参数…"
                                << "Export parameters…";
        QTest::newRow("hex switch") << "chk_HexView"
                                    << "十六进制"
                                    << "Hex";
        QTest::newRow("traffic save") << "btn_SaveTraffic"
                                      << "保存…"
                                      << "Save…";
        QTest::newRow("save profile") << "btn_SaveProfile"
                                      << "保存配置"
                                      << "Save profile";
        QTest::newRow("load profile") << "btn_LoadProfile"
                                      << "载入配置"
                                      << "Load profile";
        QTest::newRow("save after writing") << "chk_SaveAfter"
                                            << "写入后保存到记录仪"
                                            << "Save to the logger after writing";
    }
    // Connecting to a pseudo-terminal peer puts the connect button in its open-port state, so its
    // caption is one set by code. The text is checked in Chinese, in English and in Chinese again.
    // The final click closes the port before the peer is destroyed at the end of the slot.
    void textsSetInCodeFollowASwitch() {
        QFETCH(QString, name);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        PtyPeer logger;
        QVERIFY(logger.isOpen());
        Form_Main->cbb_Port->setEditText(logger.slavePath());
        QTest::mouseClick(Form_Main->btn_Connect, Qt::LeftButton);
        QCOMPARE(codeText(name), chinese);
        LanguageSwitch::apply(kEn);
        QCOMPARE(codeText(name), english);
        LanguageSwitch::apply(kZh);
        QCOMPARE(codeText(name), chinese);
        QTest::mouseClick(Form_Main->btn_Connect, Qt::LeftButton);
    }

    // The clock dialog's status line, set by 设置, follows a switch too.
    void clockStatusFollowsASwitch() {
        PtyPeer logger;
        QVERIFY(logger.isOpen());
        // The logger echoes each register write, so 设置 ends confirmed.
        connect(&logger, &PtyPeer::bytesReceived, &logger,
                [&logger](const QByteArray &bytes) { logger.write(bytes); });
        Form_Main->cbb_Port->setEditText(logger.slavePath());
        // The port must be open before the clock dialog's button is clicked, or there is nothing
        // to write to and the finished status never appears.
        QTest::mouseClick(Form_Main->btn_Connect, Qt::LeftButton);
        QTest::mouseClick(Form_SetDT->btn_UpdateDT, Qt::LeftButton);
        const QString done = QStringLiteral("更新完毕，请在主窗口内再次读取验证");
        QCOMPARE(Form_SetDT->Label1->text(), done);
        // The status line holds a text set after the dialog was built, yet it must change with the
        // switch and come back exactly.
        LanguageSwitch::apply(kEn);
        QCOMPARE(Form_SetDT->Label1->text(),
                 QStringLiteral("Done. Read the system block again in the main window to check."));
        LanguageSwitch::apply(kZh);
        QCOMPARE(Form_SetDT->Label1->text(), done);
        // Closes the port before the peer goes out of scope.
        QTest::mouseClick(Form_Main->btn_Connect, Qt::LeftButton);
    }

    void englishEverywhere_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("english");
        // An empty control means the row checks the window title instead of a control's text.
        QTest::newRow("main title") << "Form_Main"
                                    << ""
                                    << "Quorvel Configuration Tool V1.24";
        QTest::newRow("about link") << "Form_Main"
                                    << "lbl_About"
                                    << "About";
        QTest::newRow("connect") << "Form_Main"
                                 << "btn_Connect"
                                 << "Open port";
        QTest::newRow("group") << "Form_Main"
                               << "GroupBox2"
                               << "Parameters";
        QTest::newRow("caption") << "Form_Main"
                                 << "lblCap_Sys04"
                                 << "Send interval:";
        QTest::newRow("check box") << "Form_Main"
                                   << "chk_AutoRead"
                                   << "Auto read";
        QTest::newRow("clock title") << "Form_SetDT"
                                     << ""
                                     << "Logger clock";
        QTest::newRow("clock set") << "Form_SetDT"
                                   << "btn_UpdateDT"
                                   << "Set";
        QTest::newRow("clock hint") << "Form_SetDT"
                                    << "Label1"
                                    << "1. Choose the date and time; 2. Click Set";
        QTest::newRow("gprs read") << "Form_GPRS"
                                   << "Button1"
                                   << "Read";
        // Button1 is also a name in the clock dialog and on the sensor page.
        QTest::newRow("sensor count button") << "Form_Main"
                                             << "Button1"
                                             << "Set";
        QTest::newRow("clock pc time") << "Form_SetDT"
                                       << "Button1"
                                       << "PC time";
        QTest::newRow("gprs write") << "Form_GPRS"
                                    << "Button2"
                                    << "Write";
    }
    void englishEverywhere() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, english);
        LanguageSwitch::apply(kEn);
        QWidget *w = ::window(window);
        QVERIFY(w);
        if (control.isEmpty()) {
            QCOMPARE(w->windowTitle(), english);
            return;
        }
        // Looked up through allTexts, so "Button1" in each window is found under its own window
        // prefix and not mixed with another window's.
        const QMap<QString, QString> texts = allTexts();
        QCOMPARE(texts.value(window + u'/' + control), english);
    }

    void pagesAndListsInEnglish() {
        LanguageSwitch::apply(kEn);
        // Tab index 2 and panels 0 and 4 are fixed positions in the main window's layout.
        QCOMPARE(Form_Main->PageControl1->tabText(2), QStringLiteral("Port debug"));
        QCOMPARE(Form_Main->cbb_RM->itemText(0), QStringLiteral("Local storage"));
        QCOMPARE(Form_Main->StatusBar1->panelText(0), QStringLiteral("Battery:"));
        QCOMPARE(Form_Main->StatusBar1->panelText(4), QStringLiteral("Temp.:"));
    }

    void messageBoxInEnglish() {
        LanguageSwitch::apply(kEn);
        BoxWithButton box;
        QTest::mouseClick(Form_Main->lbl_About, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!box.text.isEmpty(), 5000);
        // The About text has four lines, so the English catalogue keeps its line breaks; its first
        // and last lines are checked by content.
        QCOMPARE(box.text.split(u'\n').size(), 4);
        QVERIFY(box.text.startsWith(QStringLiteral("Quorvel Configuration Tool V1.24\n")));
        QVERIFY(box.text.endsWith(QStringLiteral("\nHa ha ha ha")));
        // The text checks above run always; the OK caption needs Qt's own catalogue, so without it
        // the slot is skipped at this point.
        if (!qtCatalogueInstalled(kEn))
            QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
        QCOMPARE(box.button, QStringLiteral("OK"));
    }

    void messageBoxBackInChinese() {
        // Going to English and back first shows that the Help box's text is exactly the Chinese
        // again, not a text left from the English catalogue.
        LanguageSwitch::apply(kEn);
        LanguageSwitch::apply(kZh);
        BoxWithButton box;
        QTest::mouseClick(Form_Main->lbl_Help, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!box.text.isEmpty(), 5000);
        QCOMPARE(box.text, QStringLiteral("请看[帮助]选项卡，再不行就打电话吧"));
        if (!qtCatalogueInstalled(kZh))
            QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
        // Qt's Chinese catalogue supplies this caption for the OK button.
        QCOMPARE(box.button, QStringLiteral("确定"));
    }

    void switchingBackGivesTheOriginal() {
        // Every text and the geometry of the three links are taken before any switch, as the
        // reference to compare against.
        const QMap<QString, QString> original = allTexts();
        QList<QRect> links;
        for (QWidget *l : {Form_Main->lbl_Help, Form_Main->lbl_About, Form_Main->lbl_Exit})
            links << l->geometry();
        QCOMPARE(links[1], QRect(750, 6, 34, 20)); // as the layout places it
        LanguageSwitch::apply(kEn);
        const QMap<QString, QString> english = allTexts();
        int changed = 0;
        for (auto it = original.cbegin(); it != original.cend(); ++it)
            changed += english.value(it.key()) != *it;
        QVERIFY2(changed > 100, qPrintable(QString::number(changed)));
        LanguageSwitch::apply(kZh);
        const QMap<QString, QString> back = allTexts();
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            // lbl_Language and its tooltip name the language not shown, so they differ after the
            // round trip and are skipped.
            if (it.key().endsWith(QLatin1String("lbl_Language")) ||
                it.key().endsWith(QLatin1String("lbl_Language#tip")))
                continue; // the link names the other language
            QVERIFY2(back.value(it.key()) == *it,
                     qPrintable(it.key() + QStringLiteral(": ") + back.value(it.key())));
        }
        // Equal sizes mean the switch neither added nor removed any key, so every control is still
        // found under the same name.
        QCOMPARE(back.size(), original.size());
        // The links keep the geometry they had before the switch, so putting back Chinese texts
        // also puts back their widths.
        QCOMPARE(Form_Main->lbl_Help->geometry(), links[0]);
        QCOMPARE(Form_Main->lbl_About->geometry(), links[1]);
        QCOMPARE(Form_Main->lbl_Exit->geometry(), links[2]);
    }

    // retranslateUi sets the layout's texts again, some of them in controls that hold values.
    void valuesSurviveASwitch_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::newRow("typed port") << "Form_Main"
                                    << "cbb_Port"
                                    << "/tmp/quorvel-sim";
        QTest::newRow("typed speed") << "Form_Main"
                                     << "cbb_Baud"
                                     << "4800";
        QTest::newRow("typed sensor count") << "Form_Main"
                                            << "edt_DsCount"
                                            << "7";
        QTest::newRow("decoded company") << "Form_Main"
                                         << "lbl_Company"
                                         << "Quorvel Ltd";
        QTest::newRow("decoded clock") << "Form_Main"
                                       << "lbl_DateTime"
                                       << "2026-01-02 03:04:05";
        QTest::newRow("decoded channel") << "Form_Main"
                                         << "lbl_ADC07"
                                         << "1234";
        QTest::newRow("record number") << "Form_Main"
                                       << "lbl_RcdNum"
                                       << "1520";
        QTest::newRow("module apn") << "Form_GPRS"
                                    << "edt_APN"
                                    << "cmnet";
        QTest::newRow("clock progress") << "Form_SetDT"
                                        << "Label1"
                                        << "正在写入新的日期时间...";
    }
    void valuesSurviveASwitch() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QWidget *w = nullptr;
        // Names repeat across windows and dialogs are children of Form_Main, so only a child whose
        // top-level window is the requested one is taken, the last one found if several match.
        for (QWidget *c : ::window(window)->findChildren<QWidget *>(control))
            if (c->window() == ::window(window))
                w = c;
        QVERIFY(w);
        if (auto *list = qobject_cast<QComboBox *>(w))
            list->setEditText(value);
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(value);
        else if (auto *label = qobject_cast<QLabel *>(w))
            label->setText(value);
        // English, Chinese, English: the value must survive each switch, and the last " / "
        // section takes a combo's current text out of its item list.
        for (const QString &language : {kEn, kZh, kEn}) {
            LanguageSwitch::apply(language);
            QCOMPARE(allTexts().value(window + u'/' + control).section(QStringLiteral(" / "), -1),
                     value);
        }
    }

    // The port list puts the present ports in place of the layout's COM items.
    void listItemsPutByCodeSurvive() {
        const QString port = QStringLiteral("/dev/ttyUSB0 — FT232R USB UART (FTDI, A50285BI)");
        // Item 0 is replaced and an item added, as code does for present ports; the switch must
        // keep both and the count.
        Form_Main->cbb_Port->setItemText(0, port);
        Form_Main->cbb_Port->addItem(QStringLiteral("/tmp/quorvel-sim"));
        const int count = Form_Main->cbb_Port->count();
        LanguageSwitch::apply(kEn);
        QCOMPARE(Form_Main->cbb_Port->itemText(0), port);
        QCOMPARE(Form_Main->cbb_Port->count(), count);
        QCOMPARE(Form_Main->cbb_Port->itemText(count - 1), QStringLiteral("/tmp/quorvel-sim"));
        // The other combo still receives its English layout items in the same switch.
        QCOMPARE(Form_Main->cbb_RM->itemText(0), QStringLiteral("Local storage"));
    }

    void selectionSurvivesASwitch() {
        // Index 6 of the baud list reads "38400" in the layout; after the switch the same
        // selection must remain.
        Form_Main->cbb_RM->setCurrentIndex(2);
        Form_Main->cbb_Baud->setCurrentIndex(6);
        LanguageSwitch::apply(kEn);
        QCOMPARE(Form_Main->cbb_RM->currentIndex(), 2);
        QCOMPARE(Form_Main->cbb_Baud->currentText(), QStringLiteral("38400"));
    }

    void readingInStatusBarStaysUntilNextReading() {
        // A panel showing a reading keeps it across a switch, while panel 1, which holds only its
        // caption, gets the English one.
        Form_Main->StatusBar1->setPanelText(0, QStringLiteral("蓄电池电压：12.59V"));
        LanguageSwitch::apply(kEn);
        QCOMPARE(Form_Main->StatusBar1->panelText(0), QStringLiteral("蓄电池电压：12.59V"));
        QCOMPARE(Form_Main->StatusBar1->panelText(1), QStringLiteral("Solar:"));
    }

    void linkSwitchesAndIsRemembered() {
        auto *link = Form_Main->findChild<TLabel *>(QStringLiteral("lbl_Language"));
        QVERIFY(link);
        // The link shows the name of the other language and sits left of the Help link.
        QCOMPARE(link->text(), QStringLiteral("English"));
        QVERIFY(link->geometry().right() < Form_Main->lbl_Help->geometry().left());
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(LanguageSwitch::active(), kEn);
        QCOMPARE(link->text(), QStringLiteral("中文"));
        QCOMPARE(Form_Main->lbl_Help->text(), QStringLiteral("Help"));
        // Left to right, none over another, the last one still ending where it did.
        const QList<QWidget *> row = {link, Form_Main->lbl_Help, Form_Main->lbl_About,
                                      Form_Main->lbl_Exit};
        for (int i = 1; i < row.size(); ++i)
            QVERIFY2(row[i - 1]->geometry().right() < row[i]->geometry().left(),
                     qPrintable(row[i]->objectName()));
        // lbl_Exit keeps x 786 and width 34, and QRect::right() is x + width - 1, so 819.
        QCOMPARE(Form_Main->lbl_Exit->geometry().right(), 786 + 34 - 1);
        // The language link stays to the right of the left edge of lbl_DateTime.
        QVERIFY(link->geometry().left() > Form_Main->lbl_DateTime->geometry().left());
        QSettings s(QStringLiteral("Quorvel"), QStringLiteral("quorvel-config"));
        QCOMPARE(s.value(QStringLiteral("ui/language")).toString(), kEn);
        QCOMPARE(QuorvelLanguage::current(), kEn);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(LanguageSwitch::active(), kZh);
        QCOMPARE(Form_Main->lbl_Help->text(), QStringLiteral("帮助"));
        // sync() reloads the file written by the switch's own settings object, so s reads the new
        // value and not its cached one.
        s.sync();
        QCOMPARE(s.value(QStringLiteral("ui/language")).toString(), kZh);
    }

    // The help page can be read before a logger is connected; the other pages stay locked
    // until 连接Quorvel, as the group they sit in.
    void helpReadableWithoutALogger() {
        TForm_Main *f = Form_Main;
        // The page control must sit at (6, 20) inside GroupBox2 in form coordinates, the same
        // point after showing as in the layout.
        const QPoint placed = f->GroupBox2->mapTo(f, QPoint(6, 20));
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QVERIFY(!f->GroupBox2->isEnabled());
        QCOMPARE(f->PageControl1->mapTo(f, QPoint()), placed);
        QCOMPARE(f->PageControl1->currentIndex(), 0);
        QTabBar *tabs = f->PageControl1->tabBar();
        const int help = f->PageControl1->indexOf(f->TabSheet5);
        // While the group is disabled only the help tab is enabled, and clicking tab 0 leaves the
        // help tab current.
        for (int i = 0; i < tabs->count(); ++i)
            QCOMPARE(tabs->isTabEnabled(i), i == help);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(help).center());
        QCOMPARE(f->PageControl1->currentIndex(), help);
        QVERIFY(f->WebBrowser1->isEnabled());
        QScrollBar *bar = f->WebBrowser1->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // PageDown must move the scroll bar from 0, showing the browser takes keys while the rest
        // of the group is locked.
        QTest::keyClick(f->WebBrowser1, Qt::Key_PageDown);
        QVERIFY(bar->value() > 0);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QCOMPARE(f->PageControl1->currentIndex(), help);
        QVERIFY(!f->TabSheet1->isEnabled());
        // Enabling the group enables every tab, and tab 0 then becomes current on a click and its
        // edits are usable.
        f->GroupBox2->setEnabled(true); // as 连接Quorvel does
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY(tabs->isTabEnabled(i));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QCOMPARE(f->PageControl1->currentIndex(), 0);
        QVERIFY(f->edt_INTE->isEnabled());
    }

    void helpPageFollowsTheLanguage() {
        LanguageSwitch::apply(kEn);
        // The page loaded is the file under AppPath named for the language; the checks on its text
        // show the right content is shown, not just the path.
        QCOMPARE(Form_Main->WebBrowser1->source().toLocalFile(), AppPath + "help_en.htm");
        QVERIFY(Form_Main->WebBrowser1->toPlainText().contains(QStringLiteral("Common problems")));
        QVERIFY(Form_Main->WebBrowser1->toPlainText().contains(QStringLiteral("dialout")));
        LanguageSwitch::apply(kZh);
        QCOMPARE(Form_Main->WebBrowser1->source().toLocalFile(), AppPath + "help.htm");
        QVERIFY(Form_Main->WebBrowser1->toPlainText().contains(QStringLiteral("常见问题")));
    }

    // The help page has a section for each capability beyond the original window, naming
    // its controls as the window shows them in the language shown.
    void helpNamesEveryNewControl_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese") << kZh;
        QTest::newRow("English") << kEn;
    }
    void helpNamesEveryNewControl() {
        QFETCH(QString, language);
        LanguageSwitch::apply(language);
        QTextBrowser *help = Form_Main->WebBrowser1;
        // Waits for the page to be loaded before reading it.
        QTRY_VERIFY(!help->toPlainText().isEmpty());
        const QString text = help->toPlainText();
        QStringList missing;
        for (const char *name :
             {"tab_Trend", "btn_TrendZoomAll", "btn_TrendPause", "btn_TrendSavePng", "btn_Record",
              "btn_ExportPars", "chk_HexView", "btn_SaveTraffic", "btn_SaveProfile",
              "btn_LoadProfile", "chk_SaveAfter"}) {
            // codeText gives the caption as shown in the current language, so the help page must
            // use the same words as the window.
            const QString shown = codeText(QLatin1String(name));
            if (!text.contains(shown))
                missing << QStringLiteral("%1 \"%2\"").arg(QLatin1String(name), shown);
        }
        // The help page must also name these command-line commands, in either language.
        for (const char *command : {"quorvel-cli --help", "profile save", "watch", "set "})
            if (!text.contains(QLatin1String(command)))
                missing << QLatin1String(command);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
        // Five pages now, not the original four.
        QVERIFY(!text.contains(QStringLiteral("四个页面")) &&
                !text.contains(QStringLiteral("four pages")));
    }

    // Forms destroyed and built again after apply(kEn) must start with English texts, the English
    // help page, a link naming Chinese and an English calendar.
    void windowsBuiltInEnglishStartInEnglish() {
        DestroyForms();
        LanguageSwitch::apply(kEn);
        CreateForms();
        QCOMPARE(Form_Main->btn_ReadSysPars->text(), QStringLiteral("Read system"));
        QCOMPARE(Form_Main->WebBrowser1->source().toLocalFile(), AppPath + "help_en.htm");
        QCOMPARE(Form_Main->findChild<TLabel *>(QStringLiteral("lbl_Language"))->text(),
                 QStringLiteral("中文"));
        QCOMPARE(Form_SetDT->MonthCalendar1->locale().language(), QLocale::English);
    }

    void calendarFollowsTheLanguage() {
        // The default QLocale is read before the switches; the calendar's locale follows the
        // language while the decimal point of the default locale stays as it was.
        const QString decimalPoint = QLocale().decimalPoint();
        LanguageSwitch::apply(kEn);
        QCOMPARE(Form_SetDT->MonthCalendar1->locale().language(), QLocale::English);
        LanguageSwitch::apply(kZh);
        QCOMPARE(Form_SetDT->MonthCalendar1->locale().language(), QLocale::Chinese);
        // Readings keep the system's decimal separator whatever the language.
        QCOMPARE(QLocale().decimalPoint(), decimalPoint);
    }

    // Every text a user can read, from the layout or set in code, fits its control in both
    // languages at the window's fixed size: captions, word-wrapped labels (by height), list
    // items, a port box's path (shown from its start, whole in the tooltip), the trend's
    // names and axes (nothing elided), and every status the clock dialog can show.
    void textsFitTheirControls_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese") << kZh;
        QTest::newRow("English") << kEn;
    }
    void textsFitTheirControls() {
        QFETCH(QString, language);
        // States whose texts come from code: an open port, a long path in the port box, a
        // trend of small and large readings.
        PtyPeer logger;
        QVERIFY(logger.isOpen());
        QTemporaryDir dir;
        // A symlink with a long name to the peer's terminal puts a long path in the port box,
        // which the fit check requires to show from its start.
        const QString link = dir.filePath(QStringLiteral("quorvel-sim-with-a-long-name"));
        QVERIFY(QFile::link(logger.slavePath(), link));
        Form_Main->cbb_Port->setEditText(link);
        QTest::mouseClick(Form_Main->btn_Connect, Qt::LeftButton);
        QVERIFY(Form_Main->Comm1->isOpen());
        // Enabled by hand so every page is measured as a connected user sees it.
        Form_Main->GroupBox2->setEnabled(true);
        auto *trend = Form_Main->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
        // Twenty samples one second apart on five series with small and large values, mV-scale and
        // negative ones among them, give the axes long labels to fit; the remaining series stay 0.
        for (int k = 0; k < 20; ++k) {
            std::vector<float> sample(trend::kSeriesCount, 0.0f);
            sample[0] = 12.61f + 0.0137f * float(k); // V
            sample[1] = 18.5f - 0.0213f * float(k);
            sample[2] = 0.05925f + 0.00011f * float(k); // mA, the right axis
            sample[3] = 0.0593f - 0.00007f * float(k);
            sample[4] = -12.5f + 0.25f * float(k); // ℃
            trend->addSample(1765794000000 + 1000 * k, sample);
        }
        // The switch comes after the code-set texts exist, so the texts measured are the ones a
        // switch produces.
        LanguageSwitch::apply(language);
        Form_Main->show();
        Form_Main->PageControl1->setCurrentWidget(trend);
        QVERIFY(QTest::qWaitForWindowExposed(Form_Main));
        // refresh and processEvents let the chart lay out its labels before the scene is searched
        // for elided text.
        trend->refresh();
        QCoreApplication::processEvents();

        QStringList tooWide = notFitting();
        // Every status of the clock dialog, as the catalogue lists its texts.
        const auto statuses = catalogueTexts(QStringLiteral("TForm_SetDT"), language);
        QVERIFY(statuses.size() > 10);
        // Each clock-dialog status from the catalogue, with "%1" replaced by "2100", is shown in
        // turn and measured; only Form_SetDT lines not yet listed are added, as each notFitting
        // call reports the whole window again.
        for (QString text : statuses) {
            text.replace(QStringLiteral("%1"), QStringLiteral("2100"));
            Form_SetDT->ShowStatus([text] { return text; });
            const QStringList wide = notFitting();
            for (const QString &line : wide)
                if (line.startsWith(QLatin1String("Form_SetDT")) && !tooWide.contains(line))
                    tooWide << line;
        }
        // The dialog keeps its layout size for a status of one line.
        Form_SetDT->ShowStatus([] { return QStringLiteral("OK"); });
        // A one-line status leaves the dialog at 344 by 264 with btn_SyncPC at y 232.
        QCOMPARE(Form_SetDT->size(), QSize(344, 264));
        QCOMPARE(Form_SetDT->btn_SyncPC->y(), 232);

        // Each line is printed before the check, so a failing run shows every text that does not
        // fit, not only the count.
        for (const QString &line : std::as_const(tooWide))
            qWarning("%s", qPrintable(line));
        QVERIFY2(tooWide.isEmpty(), qPrintable(QString::number(tooWide.size()) + " too wide"));
        // Closes the port before the peer and the link go out of scope.
        QTest::mouseClick(Form_Main->btn_Connect, Qt::LeftButton);
    }

    // QUORVEL_SCREENSHOT_DIR=<dir>: every page and both dialogs, in both languages, as PNG.
    // The windows are built in each language, as a start in that language builds them; texts
    // a program computes once (the trend's series names) keep the first language, so
    // QUORVEL_SCREENSHOT_LANGUAGE=zh_CN|en takes one language per run.
    void screenshots() {
        const QString dir = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set QUORVEL_SCREENSHOT_DIR to write the screenshots");
        QVERIFY(QDir().mkpath(dir));
        const QString only = qEnvironmentVariable("QUORVEL_SCREENSHOT_LANGUAGE");
        // One language per run when QUORVEL_SCREENSHOT_LANGUAGE is set, otherwise Chinese then
        // English.
        const QStringList languages = only.isEmpty() ? QStringList{kZh, kEn} : QStringList{only};
        for (const QString &language : languages) {
            // Forms are rebuilt for each language so they are built in it, as a start in that
            // language does.
            DestroyForms();
            LanguageSwitch::apply(language);
            CreateForms();
            Form_Main->GroupBox2->setEnabled(true);
#ifdef QUORVEL_HAVE_SIM
            // Readings from the simulated logger, so that the pages show what a user sees.
            quorvelsim::SimLogger logger(QDateTime(QDate(2026, 12, 15), QTime(10, 30, 0)));
            // reply builds a read request for count registers from first with
            // frames::readRequest(255, first, count), feeds it to the simulated logger and joins
            // the bytes of every burst it returns.
            const auto reply = [&logger](int first, int count) {
                QByteArray bytes;
                for (const quorvelsim::SimBurst &b :
                     logger.feed(frames::readRequest(255, first, count)))
                    bytes += b.bytes;
                return bytes;
            };
            // 120 registers from 0 form the system block, decoded as a reply of that length.
            const QByteArray system = reply(0, 120);
            Form_Main->DecodeSystemBlock(system, int(system.size()));
            emit Form_Main->systemBlockAccepted(); // its CRC is good, as the line would have it
            // Ten minutes of readings on the trend page, one a minute.
            auto *trendPage =
                Form_Main->findChild<trend::TrendPage *>(QStringLiteral("TabSheet_Trend"));
            const QDateTime start(QDate(2026, 12, 15), QTime(10, 20, 0));
            // Minutes 0 to 10 inclusive give eleven samples; each minute the logger's clock moves
            // on, the 70 registers from 100 are read and decoded, and DevPar is added to the trend
            // at that time.
            for (int minute = 0; minute <= 10; ++minute) {
                logger.tick(start.addSecs(60 * minute));
                const QByteArray sensors = reply(100, 70);
                Form_Main->DecodeSensorBlock(sensors, int(sensors.size()));
                trendPage->addSample(start.addSecs(60 * minute).toMSecsSinceEpoch(),
                                     trend::sampleOf(DevPar));
            }
            // The decoded system block must have filled the equipment id, or the screenshots would
            // show empty fields.
            QVERIFY(!Form_Main->edt_EquId->text().isEmpty());
            Form_Main->cbb_Port->setEditText(QStringLiteral("/tmp/quorvel-sim"));
#endif
            Form_Main->show();
            QCoreApplication::processEvents();
            for (int page = 0; page < Form_Main->PageControl1->count(); ++page) {
                Form_Main->PageControl1->setCurrentIndex(page);
                QCoreApplication::processEvents();
                // Page files are named main-<language>-page<N>.png with N counting from 1.
                const QString file =
                    QStringLiteral("%1/main-%2-page%3.png").arg(dir, language).arg(page + 1);
                QVERIFY2(Form_Main->grab().save(file), qPrintable(file));
            }
            Form_Main->PageControl1->setCurrentIndex(0);
            for (QWidget *dialog :
                 {static_cast<QWidget *>(Form_SetDT), static_cast<QWidget *>(Form_GPRS)}) {
                // Dialogs are grabbed without being shown, named by their object name and the
                // language.
                const QString file =
                    QStringLiteral("%1/%2-%3.png").arg(dir, dialog->objectName(), language);
                QVERIFY2(dialog->grab().save(file), qPrintable(file));
            }
        }
    }
};

// Runs the class through the project's UI test main, which the forms and message boxes need.
QUORVEL_UI_TEST_MAIN(TestLanguageWindow)
#include "tst_i18n_window.moc"
