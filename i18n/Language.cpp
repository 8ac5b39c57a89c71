/*
 * Chooses and remembers the interface language, either zh_CN or en, and maps it to a locale, a
 * help page and translation catalogues. current() combines the choice stored in QSettings with the
 * system locale name through resolve(). stored() and store() use the same settings organization
 * and application, and both ignore any value other than the two codes. Every mapping treats any
 * text other than the English code as Chinese.
 */
#include "i18n/Language.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

namespace QuorvelLanguage {

namespace {

bool known(const QString &language) {
    return language == QLatin1String(kChinese) || language == QLatin1String(kEnglish);
}
} // namespace

QString resolve(const QString &stored, const QString &localeName) {
    if (known(stored))
        return stored;
    const QString name = localeName.trimmed();
    // Worked cases: "zh_TW" or "ZH_cn" give Chinese through the case-insensitive prefix, as do "C"
    // and a blank name after trimming; "de_DE" gives English.
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX") ||
        name.startsWith(QLatin1String("zh"), Qt::CaseInsensitive))
        return QLatin1String(kChinese);
    return QLatin1String(kEnglish);
}

QString stored() {
    QSettings s(QStringLiteral("Quorvel"), QStringLiteral("quorvel-config"));
    const QString value = s.value(QLatin1String(kSettingsKey)).toString();
    return known(value) ? value : QString();
}

void store(const QString &language) {
    if (!known(language))
        return;
    QSettings s(QStringLiteral("Quorvel"), QStringLiteral("quorvel-config"));
    s.setValue(QLatin1String(kSettingsKey), language);
    // sync writes the value to storage at once instead of waiting for QSettings to flush on its
    // own.
    s.sync();
}

QString current() {
    return resolve(stored(), QLocale::system().name());
}

QLocale locale(const QString &language, const QLocale &system) {
    const bool english = language == QLatin1String(kEnglish);
    const QLocale::Language wanted = english ? QLocale::English : QLocale::Chinese;
    // An en_GB system keeps its own locale when English is chosen; a system in the other language
    // gets en_US or zh_CN.
    if (system.language() == wanted)
        return system;
    return english ? QLocale(QLocale::English, QLocale::UnitedStates)
                   : QLocale(QLocale::Chinese, QLocale::China);
}

QString helpPage(const QString &language) {
    return language == QLatin1String(kEnglish) ? QStringLiteral("help_en.htm")
                                               : QStringLiteral("help.htm");
}

QString qtCatalogue(const QString &language) {
    return language == QLatin1String(kEnglish) ? QStringLiteral("qtbase_en")
                                               : QStringLiteral("qtbase_zh_CN");
}

bool loadApp(QTranslator &app, const QString &language) {
    if (language != QLatin1String(kEnglish))
        return false;
    // Built into the program as a resource, so it cannot go missing beside the assets.
    return app.load(QStringLiteral(":/i18n/quorvel_en.qm"));
}

bool loadQt(QTranslator &qt, const QString &language) {
    return qt.load(qtCatalogue(language), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace QuorvelLanguage
