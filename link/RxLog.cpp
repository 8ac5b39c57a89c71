// The receive log: what each chunk adds to the text of mmo_RX, and when it is painted.
#include "app/MainFrm.h"
#include "link/Gbk.h"

#include <QBitArray>
#include <QDateTime>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTime>
#include <QTimer>

namespace {

constexpr int kLogLimit = 1000; // bytes of GBK text, a line break counting two
// Chunks that come between two paints are put into the log together: at 100 kB/s a chunk
// comes every 20 ms, and laying out and painting each one alone costs far more than the
// bytes themselves. While the data comes so fast that the log is emptied between two
// paints (a flood of 1000 bytes or more in one interval), it is painted less often: the
// text shown is the same, only the eye would not follow it anyway.
constexpr int kPaintMs = 100;
constexpr int kFloodPaintMs = 250;
// A character drawn for the first time costs its glyph's loading and rasterising, some
// 10 us; binary replies bring a thousand new CJK characters at once in the first seconds of
// traffic, and laying them out and painting them took up to 10 ms in one go. They are drawn
// ahead in slices of this many, each its own event, so input is answered in between.
constexpr int kWarmSlice = 150;
constexpr int kWarmSlicesMax = 20; // then the text is put in regardless, cold or not

qsizetype logBytes(const QString &text) {
    return gbkSize(text) + text.count(u'\n');
}

// Holds what the log will show at the next paint. The rule of the log stays per chunk: a
// chunk that finds the log (as shown plus what waits) longer than 1000 bytes empties it
// first, so only the text after the last emptying is ever handed to the widget.
class RxLogPainter : public QObject {
    Q_OBJECT
  public:
    explicit RxLogPainter(QPlainTextEdit *log) : QObject(log), m_log(log) {
        setObjectName(QStringLiteral("RxLogPainter"));
        // Binary replies decode to thousands of different CJK characters. Glyphs placed on
        // whole pixels are cached once per character; at sub-pixel places they are cached
        // again for every offset, and the cache went on growing for many minutes of traffic.
        QFont font = log->font();
        font.setHintingPreference(QFont::PreferFullHinting);
        log->setFont(font);
        m_paint.setSingleShot(true);
        connect(&m_paint, &QTimer::timeout, this, &RxLogPainter::flush);
        // Hidden behind the hex view, the log is brought up to date when it is shown again.
        log->installEventFilter(this);
        // The user may type into the log, and a test may set it: count it again then.
        connect(log->document(), &QTextDocument::contentsChanged, this, [this] {
            if (!m_own)
                m_shownBytes = -1;
        });
    }

    void append(const QString &text) {
        if (m_shownBytes < 0)
            m_shownBytes = logBytes(m_log->toPlainText());
        if ((m_clear ? 0 : m_shownBytes) + m_pendingBytes > kLogLimit) {
            m_clear = true;
            m_pending.clear();
            m_pendingBytes = 0;
        }
        m_pending += text;
        m_pendingBytes += logBytes(text);
        if (!m_paint.isActive())
            m_paint.start(m_clear ? kFloodPaintMs : kPaintMs);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_log && event->type() == QEvent::Show && !m_pending.isEmpty())
            flush();
        return false;
    }

    void flush() {
        if (m_log->isHidden())
            return; // the Show event brings it
        if (m_warmSlices < kWarmSlicesMax && warmSlice()) {
            ++m_warmSlices;
            m_paint.start(0);
            return;
        }
        m_warmSlices = 0;
        m_paint.stop();
        // The repaint the insert asks for is a posted event, and the event loop sends posted
        // events before it reads the window system's: a key, a click or a ping that came while
        // the text was laid out would wait for the paint as well. So the text and its bar take
        // no updates until the loop has gone round once, and are painted then (the frame around
        // them is left alone: updating it would repaint the page behind it too).
        const QList<QWidget *> shown{m_log->viewport(), m_log->verticalScrollBar()};
        for (QWidget *w : shown)
            w->setUpdatesEnabled(false);
        QTimer::singleShot(0, m_log, [shown] {
            for (QWidget *w : shown)
                w->setUpdatesEnabled(true);
        });
        m_own = true;
        if (m_clear)
            m_log->clear();
        if (!m_pending.isEmpty()) {
            QTextCursor cursor(m_log->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(m_pending);
        }
        m_own = false;
        m_shownBytes = -1; // as the widget holds it, counted at the next chunk
        m_pending.clear();
        m_pendingBytes = 0;
        m_clear = false;
        // The log follows the bytes down to its last line.
        QScrollBar *bar = m_log->verticalScrollBar();
        bar->setValue(bar->maximum());
    }

  private:
    // Draws up to a slice of the characters in what waits that were never drawn before into
    // a scratch image with the log's font: the font's glyph cache is shared, so the paint
    // then finds them ready. False when none was left.
    bool warmSlice() {
        QString fresh;
        for (const QChar c : std::as_const(m_pending)) {
            if (m_drawn.testBit(c.unicode()))
                continue;
            m_drawn.setBit(c.unicode());
            fresh += c;
            if (fresh.size() == kWarmSlice)
                break;
        }
        if (fresh.isEmpty())
            return false;
        QPainter painter(&m_scratch);
        painter.setFont(m_log->font());
        painter.drawText(0, m_scratch.height(), fresh);
        return true;
    }

    QPlainTextEdit *m_log;
    QBitArray m_drawn{0x10000}; // by UTF-16 unit; GBK maps to the basic plane only
    QImage m_scratch{16, 16, QImage::Format_ARGB32_Premultiplied};
    int m_warmSlices = 0;
    QTimer m_paint;
    QString m_pending;
    qsizetype m_pendingBytes = 0;
    qsizetype m_shownBytes = -1; // -1: count the widget's text again
    bool m_clear = false;
    bool m_own = false;
};

// The stamp's text changes once a second; the local time behind it costs a look at the time
// zone on every call, which a flood makes fifty times a second.
QString stampNow() {
    static qint64 second = -1;
    static QString text;
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (now != second) {
        text = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        second = now;
    }
    return text;
}

// A piece of bytes between line breaks as text; zero bytes add nothing (the log holds
// zero-terminated text), so a piece is decoded as if they were not there.
QString runText(QByteArrayView run) {
    if (!run.contains('\0'))
        return fromGbk(run);
    QByteArray kept = run.toByteArray();
    kept.removeIf([](char b) { return b == '\0'; });
    return fromGbk(kept);
}
} // namespace

void TForm_Main::AppendToLog(const QByteArray &chunk) {
    auto *painter = mmo_RX->findChild<RxLogPainter *>(QString(), Qt::FindDirectChildrenOnly);
    if (!painter)
        painter = new RxLogPainter(mmo_RX);

    // The stamp, then the bytes as GBK text: CR LF, a lone CR or a lone LF break the line.
    QString text = stampNow();
    qsizetype from = 0;
    bool afterCR = false;
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        const char b = chunk[i];
        if (b == '\0')
            continue;
        if (b == '\r' || b == '\n') {
            text += runText(QByteArrayView(chunk).sliced(from, i - from));
            if (!(b == '\n' && afterCR))
                text += u'\n';
            afterCR = b == '\r';
            from = i + 1;
            continue;
        }
        afterCR = false;
    }
    text += runText(QByteArrayView(chunk).sliced(from));
    painter->append(text);
}

#include "RxLog.moc"
