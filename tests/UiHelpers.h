#pragma once

// Helpers for the window tests: a real application object, modal boxes answered by a
// timer, and a main window wired to a pseudo-terminal played by the test.

#include "PtyPeer.h"
#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "dialogs/GPRS.h"
#include "dialogs/SetDTFrm.h"
#include "link/PauseMs.h"
#include "link/TComm.h"
#include "protocol/Unit_CRC32.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#define QUORVEL_UI_TEST_MAIN(TestObject)                                                     \
    int main(int argc, char **argv) {                                                        \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                            \
        QTemporaryDir settingsHome; /* what the window remembers stays out of the user's */ \
        qputenv("XDG_CONFIG_HOME", settingsHome.path().toLocal8Bit());                       \
        TApplication app(argc, argv);                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                             \
        TestObject tc;                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                           \
        return QTest::qExec(&tc, argc, argv);                                                \
    }

// Answers every message box that opens while it lives: records its text, presses OK.
// Questions (Yes/No) are left to a QuestionAnswer.
class BoxCatcher : public QObject {
public:
    BoxCatcher() {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box && !box->button(QMessageBox::Yes)) {
                if (seen)
                    seen();
                texts.append(box->text());
                titles.append(box->windowTitle());
                icons.append(box->icon());
                buttons.append(int(box->buttons().size()));
                box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click()
                                             : box->accept();
            }
        });
        m_timer.start();
    }
    QStringList texts;
    QStringList titles;
    QList<QMessageBox::Icon> icons;
    QList<int> buttons;
    std::function<void()> seen; // runs while the box is still up

private:
    QTimer m_timer;
};

// Acts once on a modal window when it becomes the active modal widget, then (unless told
// to leave it) closes it so that the handler blocked in its exec() returns.
class WhenModal : public QObject {
public:
    enum Afterwards { Close, Leave };
    WhenModal(QWidget *target, std::function<void()> act) : WhenModal(target, Close, std::move(act)) {}
    WhenModal(QWidget *target, Afterwards afterwards, std::function<void()> act) {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this,
                [this, target, afterwards, act = std::move(act)] {
                    if (QApplication::activeModalWidget() != target)
                        return;
                    m_timer.stop();
                    seen = true;
                    act();
                    if (auto *d = qobject_cast<QDialog *>(target);
                        afterwards == Close && d && d->isVisible())
                        d->reject();
                });
        m_timer.start();
    }
    bool seen = false;

private:
    QTimer m_timer;
};

// Waits while the event loop runs until pred holds or ms pass.
inline bool waitUntil(const std::function<bool()> &pred, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > ms)
            return false;
        PauseMs(10);
    }
    return true;
}

// Runs fn later from the event loop (so that a handler with waits can run while the test
// keeps watching), then returns at once.
inline void later(int ms, std::function<void()> fn) {
    QTimer::singleShot(ms, qApp, [fn = std::move(fn)] { Guard(fn); });
}

// A function-3 reply of regCount registers holding regs[first..], good CRC.
inline QByteArray makeReply(const QList<quint16> &regs, quint8 address = 255) {
    QByteArray reply;
    reply.append(char(address));
    reply.append(char(3));
    reply.append(char(regs.size() * 2));
    for (quint16 v : regs) {
        reply.append(char(v >> 8));
        reply.append(char(v & 0xFF));
    }
    const quint16 crc = crc16Modbus(reply);
    reply.append(char(crc & 0xFF));
    reply.append(char(crc >> 8));
    return reply;
}

// The main window with its dialogs, its port opened on a fresh pty.
struct WindowOnPty {
    PtyPeer peer;
    WindowOnPty() { CreateForms(); }
    ~WindowOnPty() { DestroyForms(); }
    TForm_Main *w() const { return Form_Main; }
    bool openPort() {
        w()->cbb_Port->setEditText(peer.slavePath());
        w()->btn_ConnectClick();
        return w()->Comm1->isOpen();
    }
};

// The exchange status (panel 5) as it changed, with times on the peer's clock.
struct StatusLog {
    StatusLog(TForm_Main *w, const PtyPeer &peer) {
        QObject::connect(w->StatusBar1, &TStatusBar::panelTextChanged, w,
                         [this, &peer](int panel, const QString &text) {
                             if (panel == 5)
                                 entries.append({peer.elapsed(), text});
                         });
    }
    struct Entry {
        qint64 ms;
        QString text;
    };
    QList<Entry> entries;
    QStringList texts() const {
        QStringList l;
        for (const auto &e : entries)
            l << e.text;
        return l;
    }
};

// Echoes every write frame, as the logger confirms a register write.
struct Echoer {
    explicit Echoer(PtyPeer &peer) {
        QObject::connect(&peer, &PtyPeer::bytesReceived, &peer, [this, &peer](const QByteArray &b) {
            pending += b;
            for (qsizetype at = pending.indexOf(QByteArrayView("\xFF\x06", 2)); at >= 0;
                 at = pending.indexOf(QByteArrayView("\xFF\x06", 2))) {
                if (pending.size() < at + 8)
                    return;
                const QByteArray frame = pending.mid(at, 8);
                const quint16 crc = crc16Modbus(QByteArrayView(frame).first(6));
                if (quint8(frame[6]) == (crc & 0xFF) && quint8(frame[7]) == (crc >> 8)) {
                    if (enabled)
                        peer.write(frame);
                    pending.remove(0, at + 8);
                } else {
                    pending.remove(0, at + 1);
                }
            }
            if (pending.size() > 1)
                pending = pending.right(1);
        });
    }
    QByteArray pending;
    bool enabled = true;
};

// Answers the next message box with Yes or No (a question before something irreversible).
struct QuestionAnswer {
    explicit QuestionAnswer(bool yes) {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, yes] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->button(QMessageBox::Yes))
                return;
            texts << box->text();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        timer.start();
    }
    QTimer timer;
    QStringList texts;
};

// Answers read requests like the logger would, from a register image.
struct Responder {
    Responder(PtyPeer &peer, QList<quint16> image) : image(std::move(image)) {
        QObject::connect(&peer, &PtyPeer::bytesReceived, &peer, [this, &peer](const QByteArray &b) {
            pending += b;
            while (pending.size() >= 8) {
                const auto *f = reinterpret_cast<const quint8 *>(pending.constData());
                const quint16 crc = crc16Modbus(f, 6);
                if (f[0] == 255 && (f[1] == 3 || f[1] == 6) && f[6] == (crc & 0xFF) &&
                    f[7] == (crc >> 8)) {
                    const int first = f[2] << 8 | f[3];
                    const int count = f[4] << 8 | f[5];
                    if (f[1] == 3 && enabled && first + count <= this->image.size())
                        peer.write(makeReply(this->image.mid(first, count)));
                    else if (f[1] == 6 && first < this->image.size())
                        this->image[first] = quint16(count);
                    pending.remove(0, 8);
                } else {
                    pending.remove(0, 1);
                }
            }
        });
    }
    QList<quint16> image;
    QByteArray pending;
    bool enabled = true;
};
