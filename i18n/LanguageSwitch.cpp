#include "i18n/LanguageSwitch.h"

#include "app/Widgets.h"
#include "i18n/Language.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTranslator>
#include <QUrl>
#include <functional>
#include <memory>

namespace {

QString s_active = QLatin1String(QuorvelLanguage::kChinese);
QPointer<LanguageSwitch> s_switch;

// Controls whose English caption had to be shortened to fit: the whole meaning goes into a
// tooltip, shown in English only (the Chinese window stays as it always was).
struct ShortCaption {
    const char *control;
    const char *tip;
};
const ShortCaption kShortCaptions[] = {
    {"chk_AutoRead", QT_TRANSLATE_NOOP("LanguageSwitch", "连续读取：每秒自动读取一次传感器数据")},
    {"chk_UesSMSC",
     QT_TRANSLATE_NOOP("LanguageSwitch", "强制短信中心：记录仪使用这里设置的短信中心号码")},
    {"lblCap_RX", QT_TRANSLATE_NOOP("LanguageSwitch", "接收指示灯")},
};

struct Added {
    QPointer<QWidget> live;
    LanguageSwitch::Window window;
};
QList<Added> &added() {
    static QList<Added> list;
    return list;
}

// The windows added that still exist, in the order they were added.
QList<LanguageSwitch::Window> windows() {
    QList<LanguageSwitch::Window> list;
    added().removeIf([](const Added &a) { return a.live.isNull(); });
    for (const Added &a : std::as_const(added()))
        list.append(a.window);
    return list;
}

QWidget *findControl(const QList<LanguageSwitch::Window> &list, const QString &name) {
    for (const LanguageSwitch::Window &w : list)
        if (auto *control = w.live->findChild<QWidget *>(name))
            return control;
    return nullptr;
}

void showShortCaptionTips(const QList<LanguageSwitch::Window> &list, bool english) {
    for (const ShortCaption &c : kShortCaptions) {
        auto *w = findControl(list, QLatin1String(c.control));
        if (!w)
            continue;
        const QString tip = QCoreApplication::translate("LanguageSwitch", c.tip);
        if (english)
            w->setToolTip(tip);
        else if (!w->toolTip().isEmpty())
            w->setToolTip(QString());
    }
}

// Every text of a window that its layout file sets and retranslateUi sets again, by the
// control's objectName. Line edits and editable lists are included: retranslateUi writes some
// of them ("0", "100", the selected port item) and would wipe what the user typed.
using Texts = QHash<QString, QString>;

QString textOf(QObject *o) {
    if (auto *w = qobject_cast<QLineEdit *>(o))
        return w->text();
    if (auto *w = qobject_cast<QComboBox *>(o))
        return w->isEditable() ? w->currentText() : QString();
    if (auto *w = qobject_cast<QLabel *>(o))
        return w->text();
    if (auto *w = qobject_cast<QAbstractButton *>(o))
        return w->text();
    if (auto *w = qobject_cast<QGroupBox *>(o))
        return w->title();
    return QString();
}

void setTextOf(QObject *o, const QString &text) {
    if (auto *w = qobject_cast<QLineEdit *>(o))
        w->setText(text);
    else if (auto *w = qobject_cast<QComboBox *>(o))
        w->setEditText(text);
    else if (auto *w = qobject_cast<QLabel *>(o))
        w->setText(text);
    else if (auto *w = qobject_cast<QAbstractButton *>(o))
        w->setText(text);
    else if (auto *w = qobject_cast<QGroupBox *>(o))
        w->setTitle(text);
}

// The items of a list are kept as "<name><kItem><index>": retranslateUi sets the layout's
// items again by index, over items that code has put in their place (the present ports).
constexpr QChar kItem = u'#';

Texts textsOf(QWidget *root) {
    Texts texts;
    texts.insert(QString(), root->windowTitle());
    for (QWidget *o : root->findChildren<QWidget *>()) {
        // Dialogs may be children of another window, and reuse names such as Button1 and Label1.
        if (o->objectName().isEmpty() || o->window() != root)
            continue;
        if (qobject_cast<QLineEdit *>(o) || qobject_cast<QComboBox *>(o) ||
            qobject_cast<QLabel *>(o) || qobject_cast<QAbstractButton *>(o) ||
            qobject_cast<QGroupBox *>(o))
            texts.insert(o->objectName(), textOf(o));
        if (auto *list = qobject_cast<QComboBox *>(o))
            for (int i = 0; i < list->count(); ++i)
                texts.insert(o->objectName() + kItem + QString::number(i), list->itemText(i));
    }
    return texts;
}

// Texts that differ from the layout's own were put there by the user or the program.
Texts ownTexts(const LanguageSwitch::Window &w) {
    const Texts layout = textsOf(w.layout().get());
    const Texts live = textsOf(w.live);
    Texts own;
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        const auto design = layout.constFind(it.key());
        if (design == layout.cend() || *design != *it)
            own.insert(it.key(), *it);
    }
    return own;
}

QWidget *ownControl(QWidget *root, const QString &name) {
    for (QWidget *w : root->findChildren<QWidget *>(name))
        if (w->window() == root)
            return w;
    return nullptr;
}

void restore(QWidget *root, const Texts &own) {
    // Items first: setting the current item's text also sets an editable list's text.
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        const qsizetype mark = it.key().lastIndexOf(kItem);
        if (mark <= 0)
            continue;
        auto *list = qobject_cast<QComboBox *>(ownControl(root, it.key().left(mark)));
        const int index = it.key().mid(mark + 1).toInt();
        if (list && index < list->count() && list->itemText(index) != *it)
            list->setItemText(index, *it);
    }
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        if (it.key().isEmpty()) {
            root->setWindowTitle(*it);
            continue;
        }
        if (it.key().lastIndexOf(kItem) > 0)
            continue;
        if (QWidget *o = ownControl(root, it.key()); o && textOf(o) != *it)
            setTextOf(o, *it);
    }
}

QTranslator *translator(int which) {
    static QTranslator *app = nullptr;
    static QTranslator *qt = nullptr;
    QTranslator *&t = which == 0 ? app : qt;
    if (!t)
        t = new QTranslator(QCoreApplication::instance());
    return t;
}

} // namespace

QString LanguageSwitch::active() {
    return s_active;
}

void LanguageSwitch::apply(const QString &language) {
    const QList<Window> list = windows();
    QList<Texts> own;
    QList<std::function<void()>> keep;
    for (const Window &w : list) {
        own.append(ownTexts(w));
        if (w.keepOwn)
            keep.append(w.keepOwn());
    }

    QTranslator *app = translator(0);
    QTranslator *qt = translator(1);
    QCoreApplication::removeTranslator(app);
    QCoreApplication::removeTranslator(qt);
    if (QuorvelLanguage::loadQt(*qt, language))
        QCoreApplication::installTranslator(qt);
    if (QuorvelLanguage::loadApp(*app, language))
        QCoreApplication::installTranslator(app);
    s_active = language == QLatin1String(QuorvelLanguage::kEnglish)
                   ? QLatin1String(QuorvelLanguage::kEnglish)
                   : QLatin1String(QuorvelLanguage::kChinese);
    for (int k = 0; k < list.size(); ++k) {
        list[k].retranslate();
        restore(list[k].live, own[k]);
    }
    // The calendar's month and day names. The default locale stays the system's: readings
    // keep its decimal separator.
    for (const Window &w : list)
        w.live->setLocale(QuorvelLanguage::locale(s_active, QLocale::system()));
    showShortCaptionTips(list, s_active == QLatin1String(QuorvelLanguage::kEnglish));
    for (const auto &after : keep)
        if (after)
            after();
    if (s_switch) {
        s_switch->showLink();
        s_switch->showHelpPage();
    }
    // Texts that code sets follow in their windows' changeEvent, after the layout texts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

void LanguageSwitch::addWindow(Window window) {
    added().append({window.live, std::move(window)});
}

LanguageSwitch::LanguageSwitch(const Places &places) : QObject(places.window), m_places(places) {
    // Same look as the three links beside it; it names the other language in that language,
    // so that someone who cannot read the one shown still finds it.
    m_link = new TLabel(places.banner);
    m_link->setObjectName(QStringLiteral("lbl_Language"));
    m_link->setFont(places.help->font());
    m_link->setPalette(places.help->palette());
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setTextFormat(Qt::PlainText);
    m_link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (TLabel *l : places.links)
        m_links.append({l, l->geometry()});
    connect(m_link, &TLabel::clicked, this, [this] {
        choose(s_active == QLatin1String(QuorvelLanguage::kEnglish)
                   ? QLatin1String(QuorvelLanguage::kChinese)
                   : QLatin1String(QuorvelLanguage::kEnglish));
    });
    m_link->show();
    showLink();
}

LanguageSwitch *LanguageSwitch::attach(const Places &places) {
    QWidget *form = places.window;
    form->setLocale(QuorvelLanguage::locale(s_active, QLocale::system()));
    auto *sw = new LanguageSwitch(places);
    // The dialogs, created next as children of the form, are windows: they do not inherit
    // its locale, so they get it as they are added.
    form->installEventFilter(sw);
    s_switch = sw;
    sw->showHelpPage();
    return sw;
}

bool LanguageSwitch::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_places.window && event->type() == QEvent::ChildAdded) {
        auto *child = qobject_cast<QDialog *>(static_cast<QChildEvent *>(event)->child());
        if (child)
            child->setLocale(m_places.window->locale());
    }
    return QObject::eventFilter(watched, event);
}

void LanguageSwitch::choose(const QString &language) {
    QuorvelLanguage::store(language);
    apply(language);
}

void LanguageSwitch::showLink() {
    const bool english = s_active == QLatin1String(QuorvelLanguage::kEnglish);
    m_link->setText(english ? QStringLiteral("中文") : QStringLiteral("English"));
    m_link->setToolTip(tr("界面语言"));
    constexpr int kGap = 2;
    int right = m_links.first().layout.right() + 1;
    for (const Placed &p : std::as_const(m_links)) {
        QRect r = p.layout;
        if (english) {
            const int need = p.label->fontMetrics().horizontalAdvance(p.label->text()) + kGap;
            r.setWidth(std::max(r.width(), need));
            r.moveRight(right - 1);
            right = r.left() - kGap;
        }
        p.label->setGeometry(r);
    }
    const QRect help = m_places.help->geometry();
    const int width = m_link->fontMetrics().horizontalAdvance(m_link->text()) + kGap;
    m_link->setGeometry(help.x() - kGap - width, help.y(), width, help.height());
}

void LanguageSwitch::showHelpPage() {
    // A missing page gives no message, as for the Chinese one.
    m_places.helpPage->setSource(
        QUrl::fromLocalFile(m_places.helpFolder + QuorvelLanguage::helpPage(s_active)));
}
