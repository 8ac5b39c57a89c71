#pragma once

#include <QByteArrayView>
#include <cstdint>

namespace client {

// What the received bytes hold for one request.
enum class MatchStatus {
    NeedMore,  // no complete matching reply yet
    Complete,  // a whole reply for this request, CRC good
    Exception, // the logger refused: address, function | 0x80, code, CRC good
};

struct ReplyMatch {
    MatchStatus status = MatchStatus::NeedMore;
    qsizetype start = -1; // where the reply begins in the buffer
    qsizetype length = 0;
    int exceptionCode = 0;
    // A run shaped like the reply (header and length right) whose CRC is wrong was seen.
    bool sawBadCrc = false;
    // Bytes before this offset can never begin a reply to this request: the caller may drop
    // them. Equals the buffer size when nothing is pending.
    qsizetype keepFrom = 0;
};

// Bytes of a whole reply to request (an 8-byte function-3 or function-6 frame): 5 + 2n for a
// read of n registers, 8 for a write (the logger echoes it). 0 for anything else.
qsizetype expectedReplySize(QByteArrayView request);

// Looks for the reply to request anywhere in buffer, so bytes before it (garbage, a text
// answer, a stale reply) do not matter. A reply counts as complete by its byte count alone,
// without waiting for silence. Function 3: same address and function, byte count twice the
// registers asked for, CRC over everything before it. Function 6: the exact echo. Pure.
ReplyMatch matchReply(QByteArrayView request, QByteArrayView buffer);

} // namespace client
