#include "app/TApplication.h"

#include "app/StrToInt.h"

#include <QFileInfo>
#include <QList>
#include <QMessageBox>
#include <QWidget>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event) {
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
