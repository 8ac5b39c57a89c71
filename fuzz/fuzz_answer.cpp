// The answer-line reader on any chunk, against the cut rule worked out on the raw bytes:
// e = 1-based position of the first '=' (0 if none), r = that of the first CR (0 if none),
// value = r - e - 1 bytes from position e + 1. Since the CR lies inside the chunk, the value
// always ends right before the first CR, so it never holds a CR; it starts after the first
// '=' or, with no '=', at the chunk's start; r <= e + 1 or no CR gives the empty value.

#include "Checks.h"

#include "dialogs/AnswerLine.h"
#include "link/Gbk.h"

#include <QByteArrayView>

#include <string_view>

using fuzzcheck::ExactBuffer;
using quorvel::AnswerKey;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const ExactBuffer c(data, std::min(size, fuzzcheck::kMaxChunk));
    const QByteArrayView chunk(c.bytes.get(), qsizetype(c.size));
    const std::string_view text(c.bytes.get(), c.size);

    const quorvel::AnswerLine line = quorvel::readAnswerLine(chunk);

    // Key priority: APN, then server address, then server port, wherever they stand.
    AnswerKey key = AnswerKey::None;
    if (text.find("GPRS_APN") != text.npos)
        key = AnswerKey::Apn;
    else if (text.find("GPRS_SEV1ADDR") != text.npos)
        key = AnswerKey::Host;
    else if (text.find("GPRS_SEV1PORT") != text.npos)
        key = AnswerKey::Port;
    FUZZ_CHECK(line.key == key, "key priority APN > SEV1ADDR > SEV1PORT");

    const std::string_view value(line.value.constData(), std::size_t(line.value.size()));
    FUZZ_CHECK(value.find('\r') == value.npos, "value holds no CR");
    if (key == AnswerKey::None) {
        FUZZ_CHECK(value.empty(), "no key, no value");
        return 0;
    }
    const std::size_t eq = text.find('=');
    const std::size_t cr = text.find('\r');
    const std::size_t start = eq == text.npos ? 0 : eq + 1;
    std::string_view expected;
    if (cr != text.npos && cr > start)
        expected = text.substr(start, cr - start);
    FUZZ_CHECK(value == expected, "value between the first '=' and the first CR");
    if (!value.empty()) {
        FUZZ_CHECK(start + value.size() == cr, "value ends right before the first CR");
        if (eq == text.npos)
            FUZZ_CHECK(value.find('=') == value.npos, "without '=' the value has none");
    }

    // The dialog shows the value as GBK text.
    const QString shown = fromGbk(line.value);
    FUZZ_CHECK(shown.size() <= line.value.size(), "fromGbk: no more characters than bytes");
    return 0;
}
