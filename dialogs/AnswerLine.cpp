/*
 * Tells which of three GPRS settings a module answer chunk carries, and cuts out the text after
 * its '='.
 */
#include "dialogs/AnswerLine.h"

namespace quorvel {

AnswerLine readAnswerLine(QByteArrayView chunk) {
    AnswerLine line;
    if (chunk.contains(QByteArrayView("GPRS_APN")))
        line.key = AnswerKey::Apn;
    else if (chunk.contains(QByteArrayView("GPRS_SEV1ADDR")))
        line.key = AnswerKey::Host;
    else if (chunk.contains(QByteArrayView("GPRS_SEV1PORT")))
        line.key = AnswerKey::Port;
    else
        return line;
    // 1-based positions as the logger's answer format is described; 0 = not found.
    const qsizetype e = chunk.indexOf('=') + 1;
    const qsizetype r = chunk.indexOf('\r') + 1;
    // Example: "GPRS_APN=cmnet\r\n" gives e = 9 and r = 15, so the length is 5 and the value is
    // "cmnet". With no CR, r is 0, the length is negative and the value stays empty.
    const qsizetype length = r - e - 1;
    if (length > 0 && e < chunk.size())
        line.value = chunk.sliced(e, std::min(length, chunk.size() - e)).toByteArray();
    return line;
}

} // namespace quorvel
