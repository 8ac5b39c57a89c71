#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTime>
#include <cstdint>

namespace traffic {

enum class Direction : std::uint8_t { Received, Sent };

// The last read request that went out, so that a reply can name the registers it carries.
struct ReadContext {
    int first = -1; // -1: no read request seen
    int count = 0;
};

// "FF 03 00 64": upper-case pairs separated by one space.
QString hexBytes(QByteArrayView bytes);

// A short note on a chunk that holds a register frame at its start: the request or reply
// it is, or that its CRC is wrong. Empty for anything else (text commands, noise, a frame
// cut short). A sent chunk is read as a request, a received one as a reply.
QString decodedNote(Direction dir, QByteArrayView bytes, const ReadContext &lastRead);

// The read request a sent chunk carries, if any (CRC checked); else lastRead unchanged.
ReadContext updateReadContext(Direction dir, QByteArrayView bytes, const ReadContext &lastRead);

// A line of a saved file: "12:00:01.234 收 [145] " + hex + " — " + note.
QString linePrefix(const QTime &time, Direction dir, qsizetype length);
QString noteSuffix(const QString &note);
QString formatLine(const QTime &time, Direction dir, QByteArrayView bytes, const QString &note);

// What the view shows before the bytes: the line prefix, then the note, so that the note of
// a long reply is in sight: "12:00:01.234 收 [145] 读回 70 个寄存器 — " + hex.
QString viewLead(const QTime &time, Direction dir, qsizetype length, const QString &note);

} // namespace traffic
