#pragma once

#include "device/Quorvel.h"

#include <QByteArray>
#include <QString>

namespace record {

// The system parameters of the record: "参数,名称,值,单位" rows (key, label, value, unit), or a
// JSON object keyed by the parameters' keys, the keys of a profile. Texts are decoded from GBK.
QByteArray systemParametersCsv(const TQuorvelPAR &par);
QByteArray systemParametersJson(const TQuorvelPAR &par);

// Writes the bytes to path whole or not at all; returns an error text, empty when done.
QString writeWholeFile(const QString &path, const QByteArray &bytes);

} // namespace record
