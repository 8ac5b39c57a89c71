/*
 * Converts text to a 32-bit integer digit by digit. Any input other than leading blanks, an
 * optional sign and decimal digits throws EConvertError quoting the text.
 */
#include "app/StrToInt.h"

#include <limits>

qint32 StrToInt(const QString &text) {
    const auto fail = [&]() {
        return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    };
    // Leading blanks are skipped, as the platform conversion does; trailing ones are not.
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty string, blanks alone or a lone sign throw here.
    if (i == text.size())
        throw fail();
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            throw fail();
        value = value * 10 + (c - u'0');
        // The bound is max + 1 so that "-2147483648" passes the loop. Checking after each digit
        // keeps the 64-bit value from overflowing.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            throw fail();
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        throw fail();
    return static_cast<qint32>(value);
}
