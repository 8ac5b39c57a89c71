#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace quorvel {

enum class AnswerKey { None, Apn, Host, Port };

struct AnswerLine {
    AnswerKey key = AnswerKey::None;
    QByteArray value;
};

// Looks for "GPRS_APN", else "GPRS_SEV1ADDR", else "GPRS_SEV1PORT" anywhere in the chunk.
// The value runs from after the chunk's first '=' to before its first CR, both searched
// from the start of the chunk, not from the key; empty when that span is empty or negative.
AnswerLine readAnswerLine(QByteArrayView chunk);

} // namespace quorvel
