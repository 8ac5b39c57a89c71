#include "link/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString fromGbk(const QByteArray &bytes) {
    QStringDecoder decoder("GBK");
    return decoder.isValid() ? decoder(bytes) : QString::fromLatin1(bytes);
}

QByteArray toGbk(const QString &text) {
    QStringEncoder encoder("GBK");
    return encoder.isValid() ? QByteArray(encoder(text)) : text.toLatin1();
}
