#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QLineEdit>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QScreen;

// The application object with the default error handler: an error that escapes an event
// handler is shown in a message box and the program goes on with the next event.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The program's own message box: plain, modal, one OK button, no icon, titled with the
    // application's title. Input is blocked; timers and serial data go on.
    static void ShowMessage(const QString &text);
    // The same box with Yes and No, for what cannot be undone; Enter and Escape give No.
    static bool Confirm(const QString &text);
    // A save dialog asked about the name as typed; with the suffix its format needs added,
    // the name may be a file it did not ask about: whether the user lets that be replaced.
    static bool MayReplace(const QString &typed, const QString &target);
    // The name typed in a save dialog (QFileDialog::getSaveFileName); tests answer it through
    // SetSaveDialog instead.
    static QString AskSaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                   QString *selectedFilter = nullptr,
                                   QFileDialog::Options options = {});
    using SaveDialog = std::function<QString(const QString &caption, QString *selectedFilter)>;
    static void SetSaveDialog(SaveDialog dialog);
    // The field a refused value came from: focused with its text selected again once the
    // next message box has closed (the box's own focus changes take the selection).
    static void MarkAfterMessage(QWidget *field, QLineEdit *text);
    static void HandleException(std::exception_ptr error);
    static QString Title();

    // The desktop entry's id (org.quorvel.QuorvelConfig.desktop without the suffix): docks
    // and Wayland compositors match the window to the entry by it.
    static const char *const kDesktopId;
    // The icon's name in the icon theme, as the desktop entry's Icon= gives it.
    static const char *const kIconName;
    // The CJK font the texts are drawn in: it has a visible glyph for every character the
    // tool shows, "℃" included (WenQuanYi Micro Hei maps U+2103 to an empty glyph).
    static const char *const kChineseFamily;
    static const char *const kChineseFixedFamily; // its face of fixed pitch
    // The families a font asks for: the desktop's own family for Latin text, then the CJK
    // font for Chinese, then WenQuanYi Micro Hei where the CJK font is missing. A desktop
    // family that covers Chinese itself would take the Chinese texts: then the CJK font
    // comes first.
    static QStringList UiFontFamilies(const QString &desktopFamily, bool desktopWritesChinese,
                                      bool fixedPitch);
    // The icon installed in the icon theme, else the one built into the program.
    static QIcon AppIcon();

private:
    bool m_iconPending = false;
};

// Where a window of fixed size goes on a screen. geometry is the window's client area;
// scroll says its contents need a scroll area to be reached.
struct WindowPlacement {
    QRect geometry;
    bool scroll = false;
};
// content: the window's fixed client size; frame: the window manager's frame around it;
// available: the screen's free area; scrollBarExtent: the room one scroll bar takes.
WindowPlacement PlaceWindow(const QSize &content, const QMargins &frame, const QRect &available,
                            int scrollBarExtent);
// Shows nothing: places the fixed-size window fully on the screen when it fits there, and
// otherwise moves its contents, unchanged, into a scroll area that fills the screen.
void FitOnScreen(QWidget *window, QScreen *screen);

// Runs a handler; whatever it throws goes to the default error handler.
void Guard(const std::function<void()> &handler);

// Handlers running through Guard now, nested ones counted.
int HandlerDepth();
// Runs fn once the outermost running handler has returned; at once when none runs.
void WhenHandlersDone(std::function<void()> fn);
