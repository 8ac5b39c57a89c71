#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The window's texts meet bytes in GBK (code page 936).
QString fromGbk(QByteArrayView bytes);
QByteArray toGbk(const QString &text);
// toGbk(text).size(), without building the bytes.
qsizetype gbkSize(QStringView text);
