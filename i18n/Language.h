#pragma once

#include <QLocale>
#include <QString>

class QTranslator;

// The two languages of the user interface. Chinese is the source language of every text, so
// choosing it installs no translation of our own; English loads quorvel_en.qm.
namespace QuorvelLanguage {

inline constexpr char kChinese[] = "zh_CN";
inline constexpr char kEnglish[] = "en";
// QSettings key (organization "Quorvel", application "quorvel-config") of the user's choice.
inline constexpr char kSettingsKey[] = "ui/language";

// The language to show: a remembered choice wins; otherwise the system locale decides.
// A Chinese locale, and a locale that states no language ("C", "POSIX", empty), keep the
// original Chinese; any other locale gets English, the one translation there is.
QString resolve(const QString &stored, const QString &localeName);

// The remembered choice, or an empty text; only the two known codes are ever stored.
QString stored();
void store(const QString &language);

// resolve(stored(), system locale name).
QString current();

// The locale of Qt's own widget texts (the calendar): the system's when it speaks the chosen
// language, else that language's main locale (en_US, zh_CN).
QLocale locale(const QString &language, const QLocale &system);

// Help page file name, relative to the asset folder.
QString helpPage(const QString &language);

// Base name of Qt's own catalogue for the language ("qtbase_zh_CN", "qtbase_en").
QString qtCatalogue(const QString &language);

// Loads our catalogue for the language into `app` (false for Chinese: nothing to load) and
// Qt's own into `qt` from Qt's translations folder (false when that package is missing).
bool loadApp(QTranslator &app, const QString &language);
bool loadQt(QTranslator &qt, const QString &language);

} // namespace QuorvelLanguage
