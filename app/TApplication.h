#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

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
    // The field a refused value came from: focused with its text selected again once the
    // next message box has closed (the box's own focus changes take the selection).
    static void MarkAfterMessage(QWidget *field, QLineEdit *text);
    static void HandleException(std::exception_ptr error);
    static QString Title();
};

// Runs a handler; whatever it throws goes to the default error handler.
void Guard(const std::function<void()> &handler);

// Handlers running through Guard now, nested ones counted.
int HandlerDepth();
// Runs fn once the outermost running handler has returned; at once when none runs.
void WhenHandlersDone(std::function<void()> fn);
