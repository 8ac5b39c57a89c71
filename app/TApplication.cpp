#include "app/TApplication.h"

#include "app/StrToInt.h"
#include "files/SafeFile.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QList>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

const char *const TApplication::kDesktopId = "org.quorvel.QuorvelConfig";
const char *const TApplication::kIconName = "quorvel-config";
const char *const TApplication::kChineseFamily = "Noto Sans CJK SC";
const char *const TApplication::kChineseFixedFamily = "Noto Sans Mono CJK SC";

namespace {

// The family a desktop font name stands for: often an alias ("Sans Serif", "monospace") whose
// Chinese comes from the system's own fallback, which may be a font with an empty "℃".
QString realFamily(QFont font) {
    font.setStyleStrategy(QFont::NoFontMerging);
    return QFontInfo(font).family();
}

bool writesChinese(const QString &family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
}

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
    setDesktopFileName(QLatin1String(kDesktopId));
    // Looking the icon up in the icon theme and reading its sizes costs a sixth of the
    // start-up: the window is shown first, and the icon is set after its first paint.
    m_iconPending = true;
    QFont font = QApplication::font();
    const QString desktop = realFamily(font);
    font.setFamilies(UiFontFamilies(desktop, writesChinese(desktop), false));
    setFont(font);
    // Views of fixed pitch ask for the desktop's fixed font by its name: substitutes give
    // that name the same order of families.
    const QString fixedName = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    const QString fixed = realFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QStringList substitutes = UiFontFamilies(fixed, writesChinese(fixed), true);
    substitutes.removeAll(fixedName);
    QFont::insertSubstitutions(fixedName, substitutes);
}

QStringList TApplication::UiFontFamilies(const QString &desktopFamily, bool desktopWritesChinese,
                                         bool fixedPitch) {
    const QString chinese = QLatin1String(fixedPitch ? kChineseFixedFamily : kChineseFamily);
    const QString lastResort = fixedPitch ? QStringLiteral("WenQuanYi Micro Hei Mono")
                                          : QStringLiteral("WenQuanYi Micro Hei");
    QStringList families = desktopWritesChinese ? QStringList{chinese, desktopFamily}
                                                : QStringList{desktopFamily, chinese};
    families << lastResort;
    families.removeDuplicates();
    return families;
}

QIcon TApplication::AppIcon() {
    // The SVG needs Qt's SVG plugin; the rendered sizes do without it.
    QIcon bundled(QStringLiteral(":/icons/quorvel-config.svg"));
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        bundled.addFile(QStringLiteral(":/icons/%1/quorvel-config.png").arg(size),
                        QSize(size, size));
    return QIcon::fromTheme(QLatin1String(kIconName), bundled);
}

WindowPlacement PlaceWindow(const QSize &content, const QMargins &frame, const QRect &available,
                            int scrollBarExtent) {
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    bool wide = content.width() > room.width();
    bool tall = content.height() > room.height();
    // A scroll bar takes room across it, which can make the other direction need one too.
    if (wide && !tall)
        tall = content.height() + scrollBarExtent > room.height();
    if (tall && !wide)
        wide = content.width() + scrollBarExtent > room.width();
    WindowPlacement placement;
    placement.scroll = wide || tall;
    QSize size = content;
    if (placement.scroll)
        size = QSize(std::min(content.width() + (tall ? scrollBarExtent : 0), room.width()),
                     std::min(content.height() + (wide ? scrollBarExtent : 0), room.height()));
    QRect outer(QPoint(), size.grownBy(frame));
    outer.moveCenter(available.center());
    outer.moveLeft(
        std::max(available.left(),
                 std::min(outer.left(), available.x() + available.width() - outer.width())));
    outer.moveTop(
        std::max(available.top(),
                 std::min(outer.top(), available.y() + available.height() - outer.height())));
    placement.geometry = outer.marginsRemoved(frame);
    return placement;
}

namespace {

const char *const kScrollAreaName = "scr_Window";

// The window manager's frame is known once it has framed the window; before that, assume one
// like the style's own sub-window frame.
QMargins frameOf(QWidget *window) {
    window->winId();
    QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) {
        const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
        const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        frame = QMargins(border, title + border, border, border);
    }
    return frame;
}

// The window's own children move, at their places, onto a page of the window's size inside a
// scroll area that fills the window; the keyboard focus keeps its control in view.
QScrollArea *wrapInScrollArea(QWidget *window) {
    auto *area = new QScrollArea(window);
    area->setObjectName(QLatin1String(kScrollAreaName));
    area->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setFixedSize(window->size());
    area->setWidget(page);
    const QList<QWidget *> children = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child == area || child->isWindow())
            continue;
        const bool hidden = child->isHidden();
        child->setParent(page);
        child->setVisible(!hidden);
    }
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(QMargins());
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(area);
    QObject::connect(qApp, &QApplication::focusChanged, area,
                     [area, page](QWidget *, QWidget *now) {
                         if (now && page->isAncestorOf(now))
                             area->ensureWidgetVisible(now);
                     });
    if (window->isVisible())
        area->show();
    return area;
}

} // namespace

void FitOnScreen(QWidget *window, QScreen *screen) {
    if (!window || !screen)
        return;
    auto *area = window->findChild<QScrollArea *>(QLatin1String(kScrollAreaName),
                                                  Qt::FindDirectChildrenOnly);
    const QSize content = area ? area->widget()->size() : window->size();
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    const WindowPlacement placement =
        PlaceWindow(content, frameOf(window), screen->availableGeometry(), bar);
    if (placement.scroll && !area)
        area = wrapInScrollArea(window);
    if (area) {
        window->setMinimumSize(QSize(0, 0));
        window->setMaximumSize(content.grownBy(QMargins(0, 0, bar, bar)));
    }
    window->setGeometry(placement.geometry);
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    if (m_iconPending && event->type() == QEvent::Paint) {
        m_iconPending = false;
        QTimer::singleShot(0, this, [this] { setWindowIcon(AppIcon()); });
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return true;
    }
}

QString TApplication::Title() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).baseName() : name;
}

namespace {
QPointer<QWidget> g_markedField;
QPointer<QLineEdit> g_markedText;
} // namespace

void TApplication::MarkAfterMessage(QWidget *field, QLineEdit *text) {
    g_markedField = field;
    g_markedText = text;
}

void TApplication::ShowMessage(const QString &text) {
    // Line breaks come as CR LF (and LF CR in one message); the box wants one '\n' each.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    QMessageBox box(QMessageBox::NoIcon, Title(), shown, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
    if (g_markedField) {
        g_markedField->setFocus(Qt::OtherFocusReason);
        if (g_markedText)
            g_markedText->selectAll();
    }
    g_markedField = nullptr;
    g_markedText = nullptr;
}

bool TApplication::Confirm(const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, Title(), text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

namespace {
TApplication::SaveDialog &saveDialog() {
    static TApplication::SaveDialog dialog;
    return dialog;
}
} // namespace

QString TApplication::AskSaveFileName(QWidget *parent, const QString &caption,
                                      const QString &filter, QString *selectedFilter,
                                      QFileDialog::Options options) {
    if (saveDialog())
        return saveDialog()(caption, selectedFilter);
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter, selectedFilter, options);
}

void TApplication::SetSaveDialog(SaveDialog dialog) {
    saveDialog() = std::move(dialog);
}

bool TApplication::MayReplace(const QString &typed, const QString &target) {
    if (target == typed || !QFileInfo::exists(target) || !files::refuseTarget(target).isEmpty())
        return true; // a target that is not a file is refused by the save itself
    return Confirm(QCoreApplication::translate("Files", "%1 已存在。\n要替换它吗？").arg(target));
}

void TApplication::HandleException(std::exception_ptr error) {
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const EQuorvelError &e) {
        text = e.text();
    } catch (const std::exception &e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    ShowMessage(text);
}

namespace {
int g_handlerDepth = 0;
QList<std::function<void()>> g_whenDone;

void runWhenDone() {
    while (g_handlerDepth == 0 && !g_whenDone.isEmpty())
        g_whenDone.takeFirst()();
}
} // namespace

void Guard(const std::function<void()> &handler) {
    ++g_handlerDepth;
    try {
        handler();
    } catch (...) {
        TApplication::HandleException(std::current_exception());
    }
    --g_handlerDepth;
    runWhenDone();
}

int HandlerDepth() {
    return g_handlerDepth;
}

void WhenHandlersDone(std::function<void()> fn) {
    g_whenDone.append(std::move(fn));
    runWhenDone();
}
