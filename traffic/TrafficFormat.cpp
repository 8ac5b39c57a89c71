/*
 * Turns raw serial chunks into text: a hex dump, a short note that decodes a register request or
 * reply at the start of a chunk, and the timestamped line prefix. A caller keeps one ReadContext
 * across chunks. updateReadContext records the first register and count of the last sent read
 * request whose CRC checks, and decodedNote uses that record to give a later read reply its
 * register numbers. Bytes after the decoded frame are not decoded; the note only counts them.
 * formatLine puts the note after the hex for saved files, while viewLead puts it before the hex.
 */
#include "traffic/TrafficFormat.h"

#include "protocol/Frames.h"
#include "protocol/Unit_CRC32.h"

#include <QCoreApplication>

namespace traffic {

namespace {

int byteAt(QByteArrayView b, qsizetype i) {
    return static_cast<std::uint8_t>(b[i]);
}
int wordAt(QByteArrayView b, qsizetype i) {
    // Big-endian 16-bit value: bytes 0x01 0x2C give 300.
    return byteAt(b, i) << 8 | byteAt(b, i + 1);
}

// CRC-16/MODBUS of bytes [0, n) against the two bytes after them, low byte first.
bool crcGood(QByteArrayView b, qsizetype n) {
    if (b.size() < n + 2)
        return false;
    const std::uint16_t crc = crc16Modbus(b.first(n));
    // The CRC is stored low byte first, so a CRC of 0x1234 must be followed by 0x34, then 0x12.
    return byteAt(b, n) == (crc & 0xFF) && byteAt(b, n + 1) == (crc >> 8);
}

QString withTail(QString note, qsizetype frameSize, qsizetype chunkSize) {
    // Counts the bytes after the decoded frame: a 10-byte chunk whose first 8 bytes are a request
    // gets a tail of 2.
    if (chunkSize > frameSize)
        note += QCoreApplication::translate("Traffic", "，其后 %1 字节").arg(chunkSize - frameSize);
    return note;
}

} // namespace

QString hexBytes(QByteArrayView bytes) {
    static const char digits[] = "0123456789ABCDEF";
    if (bytes.isEmpty())
        return QString();
    // Each byte takes two digits and a space, except the last one: 4 bytes make 11 characters. The
    // string starts filled with spaces, so the loop only writes the digits.
    QString s(bytes.size() * 3 - 1, u' ');
    QChar *out = s.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int v = byteAt(bytes, i);
        out[3 * i] = QLatin1Char(digits[v >> 4]);
        out[3 * i + 1] = QLatin1Char(digits[v & 0xF]);
    }
    return s;
}

ReadContext updateReadContext(Direction dir, QByteArrayView bytes, const ReadContext &lastRead) {
    // Only a sent read frame whose CRC over bytes 0..5 matches replaces the context. Anything else
    // keeps the old one, so a reply still pairs with the latest read even when other chunks come
    // between them.
    if (dir == Direction::Sent && bytes.size() >= frames::kRequestSize &&
        byteAt(bytes, 1) == frames::kFnRead && crcGood(bytes, 6))
        return ReadContext{wordAt(bytes, 2), wordAt(bytes, 4)};
    return lastRead;
}

QString decodedNote(Direction dir, QByteArrayView bytes, const ReadContext &lastRead) {
    // The address, the function and at least one more byte must be present before bytes 1 and 2
    // are read.
    if (bytes.size() < 3)
        return QString();
    const int function = byteAt(bytes, 1);
    const qsizetype n = bytes.size();

    if (dir == Direction::Sent) {
        // Requests are 8 bytes: address, function, two 16-bit fields, CRC.
        if (n < frames::kRequestSize ||
            (function != frames::kFnRead && function != frames::kFnWrite))
            return QString();
        if (!crcGood(bytes, 6))
            return QCoreApplication::translate("Traffic", "CRC 错误");
        const int reg = wordAt(bytes, 2);
        const int field = wordAt(bytes, 4);
        // A read note gives an inclusive range: register 100 with a count of 10 shows 100..109.
        // For a write, the second field is the value written.
        const QString note =
            function == frames::kFnRead
                ? QCoreApplication::translate("Traffic", "读 %1..%2（%3 个寄存器）")
                      .arg(reg)
                      .arg(reg + field - 1)
                      .arg(field)
                : QCoreApplication::translate("Traffic", "写 寄存器 %1 = %2").arg(reg).arg(field);
        return withTail(note, frames::kRequestSize, n);
    }

    if (function == frames::kFnRead) {
        // Address, 3, byte count N, N data bytes, CRC: N + 5 bytes.
        const int count = byteAt(bytes, 2);
        // With a byte count of 140 the frame needs 145 bytes; a shorter chunk counts as cut short
        // and gets no note.
        if (n < count + 5)
            return QString();
        if (!crcGood(bytes, count + 3))
            return QCoreApplication::translate("Traffic", "CRC 错误");
        // Two data bytes per register. An odd byte count drops its last byte from the register
        // count.
        const int regs = count / 2;
        // The range is named only when the last read asked for exactly as many registers as the
        // reply carries. A read of 10 registers followed by an 8-byte reply shows only "4
        // registers read back".
        const QString note =
            lastRead.first >= 0 && lastRead.count == regs && regs > 0
                ? QCoreApplication::translate("Traffic", "读 %1..%2 → %3 个寄存器")
                      .arg(lastRead.first)
                      .arg(lastRead.first + regs - 1)
                      .arg(regs)
                : QCoreApplication::translate("Traffic", "读回 %1 个寄存器").arg(regs);
        return withTail(note, count + 5, n);
    }
    if (function == frames::kFnWrite) {
        // The logger echoes a write request.
        if (n < frames::kRequestSize)
            return QString();
        if (!crcGood(bytes, 6))
            return QCoreApplication::translate("Traffic", "CRC 错误");
        return withTail(QCoreApplication::translate("Traffic", "写 寄存器 %1 = %2 已确认")
                            .arg(wordAt(bytes, 2))
                            .arg(wordAt(bytes, 4)),
                        frames::kRequestSize, n);
    }
    // The function byte has its high bit set and a nonzero low part, so 0x83 is an exception to
    // function 3 and 0x80 alone is excluded. In this branch a bad CRC gives an empty note, not a
    // CRC note.
    if ((function & 0x80) && (function & 0x7F) != 0 && n >= 5) {
        // Exception reply: address, function | 0x80, exception code, CRC.
        if (!crcGood(bytes, 3))
            return QString();
        return withTail(QCoreApplication::translate("Traffic", "异常回复：功能 %1，代码 %2")
                            .arg(function & 0x7F)
                            .arg(byteAt(bytes, 2)),
                        5, n);
    }
    return QString();
}

QString linePrefix(const QTime &time, Direction dir, qsizetype length) {
    return QStringLiteral("%1 %2 [%3] ")
        .arg(time.toString(QStringLiteral("HH:mm:ss.zzz")),
             dir == Direction::Received ? QCoreApplication::translate("Traffic", "收")
                                        : QCoreApplication::translate("Traffic", "发"))
        .arg(length);
}

QString noteSuffix(const QString &note) {
    return note.isEmpty() ? QString() : QStringLiteral(" — ") + note;
}

QString viewLead(const QTime &time, Direction dir, qsizetype length, const QString &note) {
    // Unlike noteSuffix, the separator here follows the note, because the hex comes after it.
    return linePrefix(time, dir, length) +
           (note.isEmpty() ? QString() : note + QStringLiteral(" — "));
}

QString formatLine(const QTime &time, Direction dir, QByteArrayView bytes, const QString &note) {
    return linePrefix(time, dir, bytes.size()) + hexBytes(bytes) + noteSuffix(note);
}

} // namespace traffic
