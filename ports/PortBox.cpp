#include "ports/PortBox.h"

#include "client/NetAddress.h"
#include "link/TComm.h"
#include "ports/PortMemory.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace ports {

namespace {

constexpr int kPopupRecheckMs = 300;

// Draws an item's label instead of its text.
class LabelDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant label = index.data(PortBox::kLabelRole);
        if (label.isValid())
            option->text = label.toString();
    }
};

// A long path in the narrow box is shown from its start whenever the user is not typing in
// it; the whole of it is in the tooltip.
class ShowFromStart : public QObject {
  public:
    explicit ShowFromStart(QLineEdit *edit) : QObject(edit), m_edit(edit) {
        edit->installEventFilter(this);
        // A text the program sets; typing sets the modified flag.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_edit->isModified())
                home();
        });
        home();
    }

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::FocusOut)
            home();
        return false;
    }

  private:
    void home() {
        if (!m_edit->hasFocus())
            m_edit->setCursorPosition(0);
    }
    QLineEdit *m_edit;
};

} // namespace

PortWatcher::Options &PortBox::defaultOptions() {
    static PortWatcher::Options options;
    return options;
}

PortWatcher::Source &PortBox::defaultSource() {
    static PortWatcher::Source source;
    return source;
}

QList<PortDescription> PortBox::systemPorts() {
    QList<PortDescription> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        // The kernel may know a port that has no device node (a container's /dev): it
        // could not be opened, so it is not offered.
        if (hostPlatform() == Platform::Linux && !QFileInfo::exists(info.systemLocation()))
            continue;
        ports << PortDescription{info.portName(), info.systemLocation(), info.description(),
                                 info.manufacturer(), info.serialNumber()};
    }
    return ports;
}

PortBox::PortBox(seams::Host &host, seams::Exchange &line)
    : QObject(host.hostWidget()), m_line(line), m_box(host.portBox()) {
    setObjectName(QStringLiteral("PortBox"));
    QComboBox *box = m_box;
    QComboBox *speeds = host.speedBox();
    box->setItemDelegate(new LabelDelegate(box));

    const PortWatcher::Source source = defaultSource() ? defaultSource() : &systemPorts;
    PortWatcher::Options options = defaultOptions();
    options.systemListLater = true; // the links and the remembered port are there at once
    m_watcher = new PortWatcher(source, options, this);
    // The system's list coming just after start-up is no adapter plugged in; this zero-timer
    // fires after the watcher's own.
    QTimer::singleShot(0, this, [this] { m_systemListed = true; });

    const LastPort last = loadLastPort();
    m_remembered = last.port;
    m_netAddresses = loadNetAddresses();
    fill(build(m_watcher->scan()));
    const int remembered = findEntry(m_entries, m_remembered, hostPlatform());
    box->setCurrentIndex(remembered >= 0 ? remembered : defaultEntry(m_entries));
    if (!last.baud.isEmpty()) {
        const int speed = speeds->findText(last.baud);
        if (speed >= 0)
            speeds->setCurrentIndex(speed);
        else
            speeds->setEditText(last.baud);
    }
    showTooltip();
    new ShowFromStart(box->lineEdit());

    m_popupWait.setSingleShot(true);
    m_popupWait.setInterval(kPopupRecheckMs);
    connect(&m_popupWait, &QTimer::timeout, this, [this] { apply(m_watcher->scan()); });
    connect(m_watcher, &PortWatcher::changed, this, &PortBox::apply);
    connect(line.lineEvents(), &seams::LineEvents::opened, this, &PortBox::remember);
    connect(box, &QComboBox::currentTextChanged, this, &PortBox::showTooltip);
}

bool PortBox::rememberedExists() const {
    // A network address cannot be looked for without connecting to it: it counts as there.
    if (client::looksLikeNetAddress(m_remembered))
        return true;
    if (m_remembered.isEmpty() || hostPlatform() == Platform::Windows)
        return false;
    return QFileInfo::exists(TComm::systemPortName(m_remembered));
}

QList<PortEntry> PortBox::build(const PortScan &scan) const {
    return buildPortList(scan, hostPlatform(), m_remembered, rememberedExists(), m_netAddresses);
}

void PortBox::fill(const QList<PortEntry> &entries) {
    QComboBox *box = m_box;
    box->clear();
    const QColor absent = box->palette().color(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < entries.size(); ++i) {
        const PortEntry &e = entries[i];
        box->addItem(e.name);
        box->setItemData(i, e.label, kLabelRole);
        box->setItemData(i, e.label, Qt::ToolTipRole);
        box->setItemData(i, e.present, kPresentRole);
        if (!e.present)
            box->setItemData(i, absent, Qt::ForegroundRole);
    }
    m_entries = entries;
    fitPopup();
}

void PortBox::apply(const PortScan &scan) {
    QComboBox *box = m_box;
    // Rows moving under the pointer while the user chooses would pick the wrong port.
    if (box->view()->isVisible()) {
        m_popupWait.start();
        return;
    }
    const QList<PortEntry> next = build(scan);
    if (next == m_entries)
        return;
    const QStringList added = newTargets(m_entries, next);

    // What the user sees and types stays as it is: text, cursor, selection, modified flag.
    QLineEdit *edit = box->lineEdit();
    const QString text = box->currentText();
    const int cursor = edit->cursorPosition();
    const int selStart = edit->selectionStart();
    const int selLength = edit->selectedText().size();
    const bool typed = edit->isModified();
    {
        const QSignalBlocker block(box);
        fill(next);
        box->setCurrentIndex(findEntry(m_entries, text, hostPlatform()));
        box->setEditText(text);
        if (selStart >= 0)
            edit->setSelection(selStart, selLength);
        else
            edit->setCursorPosition(cursor);
        edit->setModified(typed);
    }
    // One new adapter while nothing is open and nothing is being typed: the user just
    // plugged it in to use it.
    if (m_systemListed && added.size() == 1 && !m_line.isOpen() && !typed) {
        const int i = preferredEntry(m_entries, added.first());
        if (i >= 0)
            box->setCurrentIndex(i);
    }
    showTooltip();
}

void PortBox::remember() {
    // Opened() comes only after a successful open, with the settings that opened.
    saveLastPort({m_line.portName(), QString::number(m_line.baudRate())});
    m_remembered = m_line.portName();
    if (client::looksLikeNetAddress(m_remembered)) {
        rememberNetAddress(m_remembered);
        m_netAddresses = loadNetAddresses();
    }
    apply(m_watcher->scan());
}

void PortBox::showTooltip() {
    QComboBox *box = m_box;
    const int i = findEntry(m_entries, box->currentText(), hostPlatform());
    box->setToolTip(i >= 0 ? m_entries[i].label : box->currentText());
}

void PortBox::fitPopup() {
    // The closed box keeps the window's layout; the list opens wide enough for whole labels.
    QAbstractItemView *view = m_box->view();
    const int width = view->sizeHintForColumn(0) + view->verticalScrollBar()->sizeHint().width() +
                      2 * view->frameWidth();
    view->setMinimumWidth(width);
}

void AttachPortList(seams::Host &host, seams::Exchange &line) {
    new PortBox(host, line);
}

} // namespace ports
