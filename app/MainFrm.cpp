/*
 * Builds the main configuration window. It sets the starting states the layout cannot hold and
 * wires each button, label, timer and serial signal through Guard, so a thrown error becomes a
 * message box and the event loop goes on. It then loads the banner and help page. Register writes
 * use numbers looked up in the parameter table by key. AppPath, DevAddr and ReadKind are globals
 * shared by the window's methods. CreateForms builds the main window before the two dialogs it
 * owns and registers all three with the language switch.
 */
#include "app/MainFrm.h"

#include "app/StrToInt.h"
#include "app/TApplication.h"
#include "device/Params.h"
#include "dialogs/GPRS.h"
#include "dialogs/SetDTFrm.h"
#include "i18n/LanguageSwitch.h"
#include "i18n/Retranslate.h"
#include "link/PauseMs.h"
#include "link/TComm.h"
#include "packaging/AssetDir.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QUrl>

// Filled by FormCreate. Each asset path is built by appending to it, which is why it must end in
// '/'.
QString AppPath;
// Stays 0 until FormCreate sets it to 255.
std::uint8_t DevAddr = 0;
// requestRegisters sets it to the first register asked for. readSystemBlockUntilAnswered sets it
// to the system block's first register.
std::int32_t ReadKind = 0;
TForm_Main *Form_Main = nullptr;

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped in a free function. The
// constructor calls it before any ':/' picture is loaded.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Reading help needs no logger. A disabled group disables everything in it, so the pages sit
// beside the group, where the layout puts them, and follow its lock, all but 帮助.
class HelpStaysOpen : public QObject {
  public:
    // Parented to the group, so it lives as long as the group does. The position is mapped before
    // reparenting, so the pages keep their place on screen. show() is needed because reparenting
    // hides a widget, and raise() keeps the pages above the group.
    HelpStaysOpen(QWidget *group, QTabWidget *pages, QWidget *help)
        : QObject(group), m_group(group), m_pages(pages), m_help(help) {
        const QPoint at = pages->mapTo(group->parentWidget(), QPoint());
        pages->setParent(group->parentWidget());
        pages->move(at);
        pages->show();
        pages->raise();
        // Watching the group's enabled changes replaces the lock the pages lost when they left it.
        // follow() runs once now for the current state.
        group->installEventFilter(this);
        follow();
    }

  protected:
    // Reacts only to EnabledChange and never consumes an event, so the group behaves as before.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::EnabledChange)
            follow();
        return false;
    }

  private:
    // Each tab is enabled while the group is. While the group is disabled, only the help page
    // stays enabled.
    void follow() {
        // A page turned off stays the current one, as the locked group kept it.
        const int current = m_pages->currentIndex();
        for (int i = 0; i < m_pages->count(); ++i)
            m_pages->setTabEnabled(i, m_group->isEnabled() || m_pages->widget(i) == m_help);
        m_pages->setCurrentIndex(current);
    }
    QWidget *m_group;
    QTabWidget *m_pages;
    QWidget *m_help;
};

// Cream is for the three link labels, green is the default status text colour, and olive is a lamp
// at rest.
const QColor clCream(255, 251, 240);
const QColor clGreen(0, 128, 0);
const QColor clOlive(128, 128, 0);
} // namespace

TForm_Main::TForm_Main(const QString &appPath, QWidget *parent)
    : QWidget(parent), m_blockView(new seams::BlockView(this)),
      m_lineEvents(new seams::LineEvents(this)), m_appPathOverride(appPath) {
    initResources();
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Together with MSWindowsFixedSizeDialogHint, the window cannot be resized.
    setFixedSize(827, 486);

    // Comm1 and the timers are children of the window and are deleted with it. Timer1 ticks each
    // 1000 ms and the lamp timers each 1 ms.
    Comm1 = new TComm(this);
    Timer1 = new TTimer(this, 1000);
    tmr_TxLed = new TTimer(this, 1);
    tmr_RxLed = new TTimer(this, 1);

    // States the layout file cannot hold.
    cbb_Port->setCurrentIndex(0);
    cbb_Baud->setCurrentIndex(3);
    // Index -1 leaves these lists blank until a read fills them.
    cbb_RM->setCurrentIndex(-1);
    cbb_DataPro->setCurrentIndex(-1);
    cbb_SmsType->setCurrentIndex(0);
    const QList<QComboBox *> dsTypes = {cbb_DsType01, cbb_DsType02, cbb_DsType03, cbb_DsType04};
    for (QComboBox *list : dsTypes) {
        list->setCurrentIndex(-1);
        list->setEditText(list->objectName());
    }
    img_Roaming->setPixmap(QPixmap(QStringLiteral(":/img/builtin_roaming.png")));
    img_GPRS->setPixmap(QPixmap(QStringLiteral(":/img/builtin_gprs.png")));
    img_GSM->setPixmap(QPixmap(QStringLiteral(":/img/builtin_signal.png")));
    img_GPRS->setScaledContents(true);
    img_GSM->setScaledContents(true);
    shp_led->setBrushColor(Qt::black);
    shp_TX->setBrushColor(clOlive);
    shp_RX->setBrushColor(clOlive);
    markScrollBarsOpaque(mmo_RX); // the log's bar moves with every paint of a flood
    // The group starts locked. HelpStaysOpen, made last, lifts PageControl1 out of it and keeps
    // the help tab usable.
    GroupBox2->setEnabled(false);
    PageControl1->setCurrentIndex(0);
    edt_Ghost->setVisible(false);
    btn_Write_Ghost->setVisible(false);
    edt_EquAddr->setEnabled(false);
    btn_Write_EquAddr->setEnabled(false);
    // Checked before connectHandlers runs, so this first toggle calls no handler.
    chk_AutoRead->setChecked(true);
    // What is typed into a list is a value to send, never a new item of the list.
    for (QComboBox *list : findChildren<QComboBox *>())
        list->setInsertPolicy(QComboBox::NoInsert);
    // Device texts are shown as they are, never as markup.
    for (QLabel *label : findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    for (TLabel *link : {lbl_Help, lbl_About, lbl_Exit}) {
        QPalette pal = link->palette();
        pal.setColor(QPalette::WindowText, clCream);
        link->setPalette(pal);
        link->setCursor(Qt::PointingHandCursor);
    }
    // Panel 5 is owner-drawn so it can take each status's colour. Panels 0-4 get the start
    // captions and panel 5 gets the appended empty text.
    StatusBar1->setOwnerDrawnPanel(5);
    const QStringList panels = StartCaptions() << QString();
    for (int i = 0; i < panels.size(); ++i)
        StatusBar1->setPanelText(i, panels[i]);
    for (TSpeedButton *b : {sbtn_GPRS, sbtn_U0ToU1, sbtn_U0ToU2})
        b->setFontColor(palette().color(QPalette::WindowText));
    sbtn_U0ToU0->setFontColor(Qt::red);

    // The holds fire once per start. PreciseTimer keeps a short flash close to its length.
    for (QTimer *hold : {&m_txLampHold, &m_rxLampHold}) {
        hold->setSingleShot(true);
        hold->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_txLampHold, &QTimer::timeout, this, [this] { shp_TX->setBrushColor(clOlive); });
    connect(&m_rxLampHold, &QTimer::timeout, this, [this] { shp_RX->setBrushColor(clOlive); });

    // Handlers are connected before FormCreate, so an error from the banner load already has
    // somewhere to go. FormCreate must come before installFeatures, which hands AppPath to the
    // language switch.
    connectHandlers();
    FormCreate();
    // m_captionOpen is read when the language changes, so the connect button keeps its open or
    // closed wording.
    i18n::keepTranslated(btn_Connect, [this] { ShowConnectCaption(m_captionOpen); });

    // Capabilities beyond the original window, through their seams.
    installFeatures();
    // Made after installFeatures, so follow()'s first pass covers every tab PageControl1 has by
    // then.
    new HelpStaysOpen(GroupBox2, PageControl1, TabSheet5);
}

// The port is closed here, before the child objects, Comm1 among them, are deleted.
TForm_Main::~TForm_Main() { Comm1->ClosePort(); }

void TForm_Main::FormCreate() {
    // An empty override means the asset folder derived from the executable's folder.
    AppPath = m_appPathOverride.isEmpty() ? AssetFolder(QCoreApplication::applicationDirPath())
                                          : m_appPathOverride;
    // Makes appending work. For example, "assets" becomes "assets/", and the banner is then
    // "assets/img/banner.jpg".
    if (!AppPath.endsWith(u'/'))
        AppPath += u'/';
    // The banner failing to load is reported, and start-up goes on.
    Guard([this] {
        const QString file = AppPath + QStringLiteral("img/banner.jpg");
        // A null image means the read failed. The EFOpenError thrown then is shown by Guard with
        // the native path and the reader's own reason.
        QImageReader reader(file, "jpg");
        const QImage banner = reader.read();
        if (banner.isNull())
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                                  .arg(QDir::toNativeSeparators(file), reader.errorString()));
        img_Banner->setPixmap(QPixmap::fromImage(banner));
    });
    DevAddr = 255;
    // The help page is loaded from the same asset folder, with no check that it exists.
    WebBrowser1->setSource(QUrl::fromLocalFile(AppPath + QStringLiteral("help.htm")));
}

// Guard counts how deeply handlers are nested; closeEvent reads that count.
void TForm_Main::connectHandlers() {
    // The member-function pointer is captured by value. The inner lambda takes it by reference,
    // which is safe because Guard calls it before returning.
    const auto onClick = [this](QAbstractButton *button, void (TForm_Main::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { Guard([&] { (this->*handler)(); }); });
    };
    const auto onTimer = [this](QTimer *timer, void (TForm_Main::*handler)()) {
        connect(timer, &QTimer::timeout, this, [this, handler] { Guard([&] { (this->*handler)(); }); });
    };
    connect(lbl_Help, &TLabel::clicked, this, [this] { Guard([&] { lbl_HelpClick(); }); });
    connect(lbl_About, &TLabel::clicked, this, [this] { Guard([&] { lbl_AboutClick(); }); });
    connect(lbl_Exit, &TLabel::clicked, this, [this] { Guard([&] { lbl_ExitClick(); }); });
    connect(StatusBar1, &TStatusBar::drawPanel, this, &TForm_Main::StatusBar1DrawPanel);

    onClick(btn_Connect, &TForm_Main::btn_ConnectClick);
    onTimer(tmr_TxLed, &TForm_Main::tmr_TxLedTimer);
    onTimer(tmr_RxLed, &TForm_Main::tmr_RxLedTimer);
    connect(Comm1, &TComm::OnReceiveData, this,
            [this](const QByteArray &chunk) { Guard([&] { Comm1ReceiveData(chunk); }); });
    // Queued: the message box must not open inside the serial layer's error report.
    connect(Comm1, &TComm::PortLost, this,
            [this](const QString &reason) { Guard([&] { Comm1PortLost(reason); }); },
            Qt::QueuedConnection);

    onClick(btn_ReadSysPars, &TForm_Main::btn_ReadSysParsClick);
    onClick(btn_ReadSensor, &TForm_Main::btn_ReadSensorClick);
    onTimer(Timer1, &TForm_Main::Timer1Timer);
    connect(chk_AutoRead, &QCheckBox::toggled, this, [this] { Guard([&] { chk_AutoReadClick(); }); });
    onClick(btn_ConnectOstrel, &TForm_Main::btn_ConnectOstrelClick);
    onClick(btn_Send, &TForm_Main::btn_SendClick);

    // Registers from the parameter table, so the window writes where a profile and the CLI do.
    const auto regOf = [](const QString &key) { return params::find(key)->reg; };
    const auto onEditWrite = [this](QAbstractButton *button, QLineEdit *edit, int reg) {
        connect(button, &QAbstractButton::clicked, this,
                [this, edit, reg] { Guard([&] { WriteEditRegister(edit, reg); }); });
    };
    onEditWrite(btn_Write_EquAddr, edt_EquAddr, regOf("device_number"));
    onEditWrite(btn_Write_EquId, edt_EquId, regOf("id_code"));
    onEditWrite(btn_Write_Inte, edt_INTE, regOf("interval"));
    onEditWrite(btn_Write_Time1, edt_Time1, regOf("time1"));
    onEditWrite(btn_Write_Time2, edt_Time2, regOf("time2"));
    // The hidden field writes a fixed register, not one taken from the table.
    onEditWrite(btn_Write_Ghost, edt_Ghost, 65);
    onEditWrite(Button1, edt_DsCount, regOf("sensor_count"));
    const auto onIndexWrite = [this](QAbstractButton *button, QComboBox *list, int reg) {
        connect(button, &QAbstractButton::clicked, this,
                [this, list, reg] { Guard([&] { WriteListIndexRegister(list, reg); }); });
    };
    onIndexWrite(btn_Write_RM, cbb_RM, regOf("module_type"));
    onIndexWrite(btn_Write_DatPro, cbb_DataPro, regOf("data_protocol"));
    onIndexWrite(btn_Write_SMSType, cbb_SmsType, regOf("sms_mode"));
    const QList<QPair<QAbstractButton *, QComboBox *>> dsTypes = {
        {btn_Write_DsType1, cbb_DsType01},
        {btn_Write_DsType2, cbb_DsType02},
        {btn_Write_DsType3, cbb_DsType03},
        {btn_Write_DsType4, cbb_DsType04}};
    // The list's text is written, not its index. For example, k = 0 wires btn_Write_DsType1 to
    // sensor_type_1.
    for (int k = 0; k < dsTypes.size(); ++k) {
        QComboBox *list = dsTypes[k].second;
        const int reg = regOf(QStringLiteral("sensor_type_%1").arg(k + 1));
        connect(dsTypes[k].first, &QAbstractButton::clicked, this,
                [this, list, reg] { Guard([&] { WriteListTextRegister(list, reg); }); });
    }
    const QList<QPair<QAbstractButton *, QLineEdit *>> sevph = {{btn_Write_RDC1, edt_GSM_SEVPH1},
                                                                {btn_Write_RDC2, edt_GSM_SEVPH2},
                                                                {btn_Write_RDC3, edt_GSM_SEVPH3},
                                                                {btn_Write_RDC4, edt_GSM_SEVPH4}};
    const QList<QPair<QAbstractButton *, QLineEdit *>> setph = {
        {btn_Write_SETPH1, edt_GSM_SETPH1},
        {btn_Write_SETPH2, edt_GSM_SETPH2},
        {btn_Write_SETPH3, edt_GSM_SETPH3},
        {btn_Write_SETPH4, edt_GSM_SETPH4}};
    // The loop bound of 4 matches both four-pair lists. Each k wires one data_centre and one
    // super_number field, each written as a phone number.
    for (int k = 0; k < 4; ++k) {
        QLineEdit *e1 = sevph[k].second;
        const int r1 = regOf(QStringLiteral("data_centre_%1").arg(k + 1));
        connect(sevph[k].first, &QAbstractButton::clicked, this,
                [this, e1, r1] { Guard([&] { WritePhoneNumber(e1, r1); }); });
        QLineEdit *e2 = setph[k].second;
        const int r2 = regOf(QStringLiteral("super_number_%1").arg(k + 1));
        connect(setph[k].first, &QAbstractButton::clicked, this,
                [this, e2, r2] { Guard([&] { WritePhoneNumber(e2, r2); }); });
    }
    onClick(btn_Write_SMSC, &TForm_Main::btn_Write_SMSCClick);
    onClick(btn_PulsTo0, &TForm_Main::btn_PulsTo0Click);
    connect(lbl_Puls, &TLabel::doubleClicked, this, [this] { Guard([&] { lbl_PulsDblClick(); }); });
    connect(lbl_RcdNum, &TLabel::doubleClicked, this,
            [this] { Guard([&] { lbl_RcdNumDblClick(); }); });
    onClick(btn_SavePars, &TForm_Main::btn_SaveParsClick);

    connect(lbl_DateTime, &TLabel::doubleClicked, this,
            [this] { Guard([&] { lbl_DateTimeDblClick(); }); });
    onClick(sbtn_U0ToU0, &TForm_Main::sbtn_U0ToU0Click);
    onClick(sbtn_U0ToU1, &TForm_Main::sbtn_U0ToU1Click);
    onClick(sbtn_U0ToU2, &TForm_Main::sbtn_U0ToU2Click);
    onClick(sbtn_GPRS, &TForm_Main::sbtn_GPRSClick);
}

// Translated on each call, so after a language switch it returns the new words. CreateForms
// compares panel texts against it.
QStringList TForm_Main::StartCaptions() {
    return {tr("蓄电池电压："), tr("太阳能电压："), tr("实时功耗："), tr("充电功率："), tr("温度：")};
}

void TForm_Main::lbl_HelpClick() {
    TApplication::ShowMessage(tr("请看[帮助]选项卡，再不行就打电话吧"));
}

// Lines are joined with CR LF; ShowMessage turns each pair into one line break.
QString TForm_Main::AboutText() {
    return tr("Quorvel参数配置工具 V1.24\r\n"
              "能读能写能对时，就是不会替你爬山去现场\r\n"
              "记录仪不说话的时候，先看看线插好了没有\r\n"
              "哈哈哈哈");
}

void TForm_Main::lbl_AboutClick() { TApplication::ShowMessage(AboutText()); }

// Goes through closeEvent, so a close asked for during a waiting handler is put off like any
// other.
void TForm_Main::lbl_ExitClick() { close(); }

void TForm_Main::closeEvent(QCloseEvent *event) {
    // A close is put off only while both depths are above zero. The event is ignored and one
    // deferred close is queued. m_closePending stops repeated requests from queueing more.
    // m_closeNow lets the deferred call through whatever the depths are then.
    if (!m_closeNow && HandlerDepth() > 0 && PauseDepth() > 0) {
        event->ignore();
        if (!m_closePending) {
            m_closePending = true;
            // Runs from Guard's exit once the handler depth is back to zero, outside any handler.
            WhenHandlersDone([this] {
                m_closeNow = true;
                close();
            });
        }
        return;
    }
    QWidget::closeEvent(event);
}

void TForm_Main::StatusBar1DrawPanel(QPainter &canvas, int panel, const QRect &rect) {
    // Clears the old text with the painter's brush before drawing. m_statusColor stays invalid,
    // which means green, until the first SetStatusText.
    canvas.fillRect(rect, canvas.brush());
    canvas.setPen(m_statusColor.isValid() ? m_statusColor : clGreen);
    canvas.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    StatusBar1->panelText(panel));
}

void TForm_Main::SetStatusText(const QString &text) { SetStatusText(text, clGreen); }

// The colour is kept for StatusBar1DrawPanel, which reads it on every paint.
void TForm_Main::SetStatusText(const QString &text, const QColor &color) {
    m_statusColor = color;
    StatusBar1->setPanelText(5, text);
}

void TForm_Main::MarkField(QWidget *field) {
    // A non-editable list has no line edit, so edit stays null and the field only gets focus.
    QLineEdit *edit = qobject_cast<QLineEdit *>(field);
    if (auto *list = qobject_cast<QComboBox *>(field))
        edit = list->lineEdit();
    field->setFocus(Qt::OtherFocusReason);
    if (edit)
        edit->selectAll();
    // The message box takes the focus. TApplication gives it back to this field, with the text
    // selected, after the next ShowMessage closes.
    TApplication::MarkAfterMessage(field, edit);
}

void CreateForms(const QString &appPath) {
    // The main window comes first because it is the parent of both dialogs.
    Form_Main = new TForm_Main(appPath);
    Form_SetDT = new TForm_SetDT(Form_Main);
    Form_GPRS = new TForm_GPRS(Form_Main);
    auto main = LanguageSwitch::layoutWindow<Ui::TForm_Main, QWidget>(Form_Main, Form_Main);
    // A panel that still shows its starting caption gets the caption of the new language;
    // readings stay as they are until the next one.
    main.keepOwn = [] {
        QList<int> captions;
        const QStringList start = TForm_Main::StartCaptions();
        for (int i = 0; i < start.size(); ++i)
            if (Form_Main->StatusBar1->panelText(i) == start[i])
                captions.append(i);
        return std::function<void()>([captions] {
            const QStringList now = TForm_Main::StartCaptions();
            for (int i : captions)
                Form_Main->StatusBar1->setPanelText(i, now[i]);
        });
    };
    LanguageSwitch::addWindow(main);
    LanguageSwitch::addWindow(
        LanguageSwitch::layoutWindow<Ui::TForm_SetDT, QDialog>(Form_SetDT, Form_SetDT));
    LanguageSwitch::addWindow(
        LanguageSwitch::layoutWindow<Ui::TForm_GPRS, QDialog>(Form_GPRS, Form_GPRS));
}

void DestroyForms() {
    delete Form_Main; // owns both dialogs
    // The dialog pointers are only nulled; deleting Form_Main already removed the dialogs.
    Form_Main = nullptr;
    Form_SetDT = nullptr;
    Form_GPRS = nullptr;
}
