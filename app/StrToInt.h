#pragma once

#include <QString>
#include <stdexcept>

// An error whose text is shown by the application's default error handler.
class EQuorvelError : public std::runtime_error {
public:
    explicit EQuorvelError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// Text that is not a decimal integer.
class EConvertError : public EQuorvelError {
public:
    using EQuorvelError::EQuorvelError;
};

// A file that could not be opened or read (banner, status pictures).
class EFOpenError : public EQuorvelError {
public:
    using EQuorvelError::EQuorvelError;
};

// Strict decimal conversion: leading blanks, an optional sign and digits, within 32 bits,
// nothing else (no trailing blanks, no hexadecimal). Throws EConvertError "'text' is not a valid integer value".
qint32 StrToInt(const QString &text);
