#include "client/ReplyMatch.h"

#include "protocol/Frames.h"
#include "protocol/Unit_CRC32.h"

#include <algorithm>

namespace client {

namespace {

constexpr qsizetype kExceptionSize = 5; // address, function | 0x80, code, CRC
constexpr std::uint8_t kExceptionFlag = 0x80;

std::uint8_t at(QByteArrayView v, qsizetype i) {
    return static_cast<std::uint8_t>(v[i]);
}

// CRC-16/MODBUS of the bytes before the last two, which carry it low byte first.
bool crcGood(QByteArrayView frame) {
    const qsizetype body = frame.size() - 2;
    const std::uint16_t crc = crc16Modbus(frame.first(body));
    return at(frame, body) == (crc & 0xFF) && at(frame, body + 1) == (crc >> 8);
}

} // namespace

qsizetype expectedReplySize(QByteArrayView request) {
    if (request.size() != frames::kRequestSize)
        return 0;
    const int field2 = (at(request, 4) << 8) | at(request, 5);
    switch (at(request, 1)) {
    case frames::kFnRead:
        // The byte count travels in one byte: at most 127 registers can be answered.
        return field2 >= 1 && 2 * field2 <= 0xFF ? 5 + 2 * field2 : 0;
    case frames::kFnWrite:
        return frames::kRequestSize;
    }
    return 0;
}

ReplyMatch matchReply(QByteArrayView request, QByteArrayView buffer) {
    ReplyMatch m;
    m.keepFrom = buffer.size();
    const qsizetype whole = expectedReplySize(request);
    if (whole == 0)
        return m;
    const std::uint8_t address = at(request, 0);
    const std::uint8_t function = at(request, 1);
    const auto pending = [&m](qsizetype i) {
        if (i < m.keepFrom)
            m.keepFrom = i;
    };
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        if (at(buffer, i) != address)
            continue;
        const QByteArrayView rest = buffer.sliced(i);
        if (rest.size() < 2) {
            pending(i);
            continue;
        }
        const std::uint8_t fn = at(rest, 1);
        if (fn == (function | kExceptionFlag)) {
            if (rest.size() < kExceptionSize) {
                pending(i);
            } else if (crcGood(rest.first(kExceptionSize))) {
                m.status = MatchStatus::Exception;
                m.start = i;
                m.length = kExceptionSize;
                m.exceptionCode = at(rest, 2);
                return m;
            }
            continue;
        }
        if (fn != function)
            continue;
        if (function == frames::kFnRead) {
            if (rest.size() < 3) {
                pending(i);
                continue;
            }
            if (at(rest, 2) + 5 != whole)
                continue;
        } else {
            // The echo: everything up to the CRC equals the request.
            const qsizetype have = std::min<qsizetype>(rest.size(), frames::kRequestSize - 2);
            if (rest.first(have) != request.first(have))
                continue;
        }
        if (rest.size() < whole) {
            // An echo is known to be wrong as soon as one of its bytes differs.
            if (function == frames::kFnRead || rest == request.first(rest.size()))
                pending(i);
            continue;
        }
        if (crcGood(rest.first(whole))) {
            m.status = MatchStatus::Complete;
            m.start = i;
            m.length = whole;
            return m;
        }
        m.sawBadCrc = true;
    }
    return m;
}

} // namespace client
