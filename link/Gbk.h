#pragma once

#include <QByteArray>
#include <QString>

// The window's texts meet bytes in GBK (code page 936).
QString fromGbk(const QByteArray &bytes);
QByteArray toGbk(const QString &text);
