// The client's reply matcher on any received bytes, against a reference scan.
// Input: byte 0 picks the request (system read, sensor read, a write of the next four bytes'
// register and value, or a read of 1..127 registers); byte 1 a split point; the rest is what
// arrived.

#include "Checks.h"

#include "client/ReplyMatch.h"
#include "protocol/Frames.h"
#include "protocol/Unit_CRC32.h"

#include <QByteArray>

using fuzzcheck::ExactBuffer;

namespace {

constexpr std::uint8_t kAddr = 255;
constexpr std::size_t kExceptionSize = 5;

bool crcOk(const ExactBuffer &b, std::size_t start, std::size_t len) {
    const std::uint16_t crc =
        crc16Modbus(reinterpret_cast<const std::uint8_t *>(b.bytes.get()) + start, len - 2);
    return b.at(start + len - 2) == (crc & 0xFF) && b.at(start + len - 1) == (crc >> 8);
}

// What a reply to request at offset i looks like, told without the matcher: 1 a whole reply,
// 2 a whole exception reply, 0 neither (yet).
int referenceAt(const QByteArray &request, const ExactBuffer &b, std::size_t i) {
    const std::uint8_t fn = std::uint8_t(request[1]);
    const std::size_t avail = b.size - i;
    if (avail >= kExceptionSize && b.at(i) == kAddr && b.at(i + 1) == (fn | 0x80) &&
        crcOk(b, i, kExceptionSize))
        return 2;
    std::size_t whole = 0;
    if (fn == frames::kFnRead)
        whole = 5 + 2 * ((std::uint8_t(request[4]) << 8) | std::uint8_t(request[5]));
    else
        whole = 8;
    if (avail < whole)
        return 0;
    if (fn == frames::kFnWrite) {
        for (std::size_t k = 0; k < whole; ++k)
            if (b.at(i + k) != std::uint8_t(request[qsizetype(k)]))
                return 0;
        return 1;
    }
    return b.at(i) == kAddr && b.at(i + 1) == fn && b.at(i + 2) + 5u == whole && crcOk(b, i, whole)
               ? 1
               : 0;
}

// Could bytes appended after the buffer still make a reply start at offset i?
bool couldStart(const QByteArray &request, const ExactBuffer &b, std::size_t i) {
    const std::uint8_t fn = std::uint8_t(request[1]);
    const std::size_t avail = b.size - i;
    if (b.at(i) != kAddr)
        return false;
    if (avail < 2)
        return true;
    if (b.at(i + 1) == (fn | 0x80))
        return avail < kExceptionSize;
    if (b.at(i + 1) != fn)
        return false;
    const std::size_t whole = std::size_t(client::expectedReplySize(request));
    if (fn == frames::kFnWrite) {
        for (std::size_t k = 0; k < avail && k < whole; ++k)
            if (b.at(i + k) != std::uint8_t(request[qsizetype(k)]))
                return false;
        return avail < whole;
    }
    if (avail < 3)
        return true;
    return b.at(i + 2) + 5u == whole && avail < whole;
}

QByteArray requestFrom(const std::uint8_t *data, std::size_t size) {
    const std::uint8_t pick = size > 0 ? data[0] : 0;
    switch (pick % 4) {
    case 0:
        return frames::readRequest(kAddr, 0, 120);
    case 1:
        return frames::readRequest(kAddr, 100, 70);
    case 2: {
        const int reg = size > 3 ? data[2] << 8 | data[3] : 7;
        const int value = size > 5 ? data[4] << 8 | data[5] : 300;
        return frames::writeRequest(kAddr, reg, value);
    }
    default:
        return frames::readRequest(kAddr, 0, 1 + (pick >> 2) % 127);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2 || size > fuzzcheck::kMaxChunk + 2)
        return 0;
    const QByteArray request = requestFrom(data, size);
    FUZZ_CHECK(client::expectedReplySize(request) > 0,
               "a request the client sends has a reply size");
    const ExactBuffer buffer(data + 2, size - 2);
    const QByteArrayView view(buffer.bytes.get(), qsizetype(buffer.size));
    const client::ReplyMatch m = client::matchReply(request, view);

    // The reference: the first offset holding a whole reply or exception reply.
    std::size_t first = buffer.size;
    int kind = 0;
    for (std::size_t i = 0; i < buffer.size && !kind; ++i)
        if ((kind = referenceAt(request, buffer, i)))
            first = i;

    switch (m.status) {
    case client::MatchStatus::Complete:
        FUZZ_CHECK(kind == 1 && std::size_t(m.start) == first, "complete at the first whole reply");
        FUZZ_CHECK(m.length == client::expectedReplySize(request),
                   "reply length by its byte count");
        FUZZ_CHECK(std::size_t(m.start + m.length) <= buffer.size, "reply inside the buffer");
        break;
    case client::MatchStatus::Exception:
        FUZZ_CHECK(kind == 2 && std::size_t(m.start) == first,
                   "exception at the first whole reply");
        FUZZ_CHECK(m.length == qsizetype(kExceptionSize), "exception reply is 5 bytes");
        FUZZ_CHECK(m.exceptionCode == buffer.at(first + 2), "exception code is byte 2");
        break;
    case client::MatchStatus::NeedMore:
        FUZZ_CHECK(kind == 0, "no whole reply missed");
        FUZZ_CHECK(m.keepFrom >= 0 && std::size_t(m.keepFrom) <= buffer.size, "keepFrom inside");
        for (std::size_t i = 0; i < std::size_t(m.keepFrom); ++i)
            FUZZ_CHECK(!couldStart(request, buffer, i), "dropped bytes could not start a reply");
        if (std::size_t(m.keepFrom) < buffer.size)
            FUZZ_CHECK(couldStart(request, buffer, std::size_t(m.keepFrom)),
                       "keepFrom is where a reply could start");
        break;
    }

    // The same bytes in two pieces, the first trimmed by keepFrom as the client does, give the
    // same reply bytes.
    const std::size_t cut = buffer.size ? data[1] % (buffer.size + 1) : 0;
    QByteArray part(buffer.bytes.get(), qsizetype(cut));
    const client::ReplyMatch m1 = client::matchReply(request, part);
    if (m1.status == client::MatchStatus::NeedMore) {
        part.remove(0, m1.keepFrom);
        part.append(buffer.bytes.get() + cut, qsizetype(buffer.size - cut));
        const client::ReplyMatch m2 = client::matchReply(request, part);
        FUZZ_CHECK(m2.status == m.status, "same outcome in two pieces");
        if (m.status != client::MatchStatus::NeedMore)
            FUZZ_CHECK(part.mid(m2.start, m2.length) ==
                           view.sliced(m.start, m.length).toByteArray(),
                       "same reply in two pieces");
    } else {
        FUZZ_CHECK(m.status != client::MatchStatus::NeedMore,
                   "a prefix cannot hold more than the whole");
    }
    return 0;
}
