#include "link/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstdint>

// Opening a converter costs ten times what a short text does, and the receive log converts
// every line of every chunk. Each thread keeps one of each; a conversion starts from a clean
// state, so a lead byte left at the end of one text never joins the next.
namespace {
QStringDecoder &gbkDecoder() {
    thread_local QStringDecoder decoder("GBK");
    decoder.resetState();
    return decoder;
}

QStringEncoder &gbkEncoder() {
    thread_local QStringEncoder encoder("GBK");
    encoder.resetState();
    return encoder;
}
} // namespace

QString fromGbk(QByteArrayView bytes) {
    QStringDecoder &decoder = gbkDecoder();
    return decoder.isValid() ? decoder(bytes) : QString::fromLatin1(bytes);
}

QByteArray toGbk(const QString &text) {
    QStringEncoder &encoder = gbkEncoder();
    return encoder.isValid() ? QByteArray(encoder(text)) : text.toLatin1();
}

qsizetype gbkSize(QStringView text) {
    // The code page maps each character of the basic plane on its own, so the length of a
    // text is the sum of its characters' lengths, each found once. Surrogates are left to
    // the encoder.
    thread_local std::array<std::uint8_t, 0x10000> known{}; // 0: not yet asked, else length + 1
    qsizetype size = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            ++size;
            continue;
        }
        if (c.isSurrogate())
            return toGbk(text.toString()).size();
        if (known[u] == 0)
            known[u] = std::uint8_t(toGbk(QString(c)).size() + 1);
        size += known[u] - 1;
    }
    return size;
}
