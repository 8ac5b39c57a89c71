#pragma once

#include "device/Quorvel.h"

#include <QByteArray>
#include <QString>

namespace record {

// The system parameters of the record: "参数,名称,值" rows with the field names, or a JSON
// object keyed by the field names. Texts are decoded from GBK.
QByteArray systemParametersCsv(const TQuorvelPAR &par);
QByteArray systemParametersJson(const TQuorvelPAR &par);

// Writes the bytes to path whole or not at all; returns an error text, empty when done.
QString writeWholeFile(const QString &path, const QByteArray &bytes);

} // namespace record
