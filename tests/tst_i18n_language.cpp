// Which language the window starts in, where the choice is kept, and that the English
// catalogue built into the program answers for the texts of the layout and the code.
#include "i18n/Language.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

// Holds the settings for the whole test class; it lives as long as the object, so every slot
// writes into the same throwaway folder.
class TestLanguage : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;

  private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        // Points user-scope native settings at the temporary folder, so storing a language never
        // touches the settings of the account running the tests.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    }
    void init() {
        // Clearing before each slot means every slot starts with nothing stored;
        // choiceIsRemembered depends on stored() being empty at its start.
        QSettings s(QStringLiteral("Quorvel"), QStringLiteral("quorvel-config"));
        s.clear();
    }

    // resolve(stored, locale): a stored choice it recognises ("en" or "zh_CN") wins over the
    // locale. An unknown choice such as "fr" is ignored and the locale decides. Chinese locales of
    // either region, "C", "POSIX" and an empty locale all give zh_CN, while en_US and de_DE both
    // give "en", so any other named language falls to English.
    void resolve_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("chinese locale") << ""
                                        << "zh_CN"
                                        << "zh_CN";
        QTest::newRow("taiwan locale") << ""
                                       << "zh_TW"
                                       << "zh_CN";
        QTest::newRow("english locale") << ""
                                        << "en_US"
                                        << "en";
        QTest::newRow("german locale") << ""
                                       << "de_DE"
                                       << "en";
        QTest::newRow("C locale keeps the original") << ""
                                                     << "C"
                                                     << "zh_CN";
        QTest::newRow("POSIX") << ""
                               << "POSIX"
                               << "zh_CN";
        QTest::newRow("no locale") << ""
                                   << ""
                                   << "zh_CN";
        QTest::newRow("choice beats locale: en") << "en"
                                                 << "zh_CN"
                                                 << "en";
        QTest::newRow("choice beats locale: zh") << "zh_CN"
                                                 << "en_GB"
                                                 << "zh_CN";
        QTest::newRow("unknown choice ignored") << "fr"
                                                << "zh_CN"
                                                << "zh_CN";
        QTest::newRow("unknown choice, english locale") << "de"
                                                        << "en_US"
                                                        << "en";
    }
    void resolve() {
        QFETCH(QString, stored);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(QuorvelLanguage::resolve(stored, locale), expected);
    }

    // store() of an unrecognised code writes nothing readable: both stored() and the raw
    // ui/language key read back empty.
    void choiceIsRemembered_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("kept");
        QTest::newRow("english") << "en"
                                 << "en";
        QTest::newRow("chinese") << "zh_CN"
                                 << "zh_CN";
        QTest::newRow("unknown is not stored") << "xx"
                                               << "";
    }
    void choiceIsRemembered() {
        QFETCH(QString, chosen);
        QFETCH(QString, kept);
        QCOMPARE(QuorvelLanguage::stored(), QString());
        QuorvelLanguage::store(chosen);
        QCOMPARE(QuorvelLanguage::stored(), kept);
        QSettings s(QStringLiteral("Quorvel"), QStringLiteral("quorvel-config"));
        QCOMPARE(s.value(QStringLiteral("ui/language")).toString(), kept);
        // current() is compared only when something was stored; after the "xx" row it is left
        // unchecked.
        if (!kept.isEmpty())
            QCOMPARE(QuorvelLanguage::current(), kept);
    }

    // The key is written directly, bypassing store(), to show that stored() checks what it reads
    // and returns empty for an unknown value.
    void storedGarbageIsIgnored() {
        QSettings(QStringLiteral("Quorvel"), QStringLiteral("quorvel-config"))
            .setValue(QStringLiteral("ui/language"), QStringLiteral("klingon"));
        QCOMPARE(QuorvelLanguage::stored(), QString());
    }

    // Chinese uses the unsuffixed help.htm, English help_en.htm; the Qt catalogue name is
    // "qtbase_" followed by the language code in both cases.
    void files_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("qt");
        QTest::newRow("chinese") << "zh_CN"
                                 << "help.htm"
                                 << "qtbase_zh_CN";
        QTest::newRow("english") << "en"
                                 << "help_en.htm"
                                 << "qtbase_en";
    }
    void files() {
        QFETCH(QString, language);
        QFETCH(QString, help);
        QFETCH(QString, qt);
        QCOMPARE(QuorvelLanguage::helpPage(language), help);
        QCOMPARE(QuorvelLanguage::qtCatalogue(language), qt);
    }

    // locale(language, system): the system locale is kept when its language matches the chosen one
    // (en_GB for English, zh_TW for Chinese). Otherwise the result is en_US for English or zh_CN
    // for Chinese, and a "C" system gives zh_CN.
    void widgetLocale_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english on a british system") << "en"
                                                     << "en_GB"
                                                     << "en_GB";
        QTest::newRow("english on a german system") << "en"
                                                    << "de_DE"
                                                    << "en_US";
        QTest::newRow("english on a chinese system") << "en"
                                                     << "zh_CN"
                                                     << "en_US";
        QTest::newRow("chinese on a taiwan system") << "zh_CN"
                                                    << "zh_TW"
                                                    << "zh_TW";
        QTest::newRow("chinese on a C system") << "zh_CN"
                                               << "C"
                                               << "zh_CN";
        QTest::newRow("chinese on an english system") << "zh_CN"
                                                      << "en_US"
                                                      << "zh_CN";
    }
    void widgetLocale() {
        QFETCH(QString, language);
        QFETCH(QString, system);
        QFETCH(QString, expected);
        QCOMPARE(QuorvelLanguage::locale(language, QLocale(system)).name(), expected);
    }

    // The .qm compiled from quorvel_en.ts: layout texts, code texts, and the multi-line About.
    void englishCatalogue_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("english");
        // Each row pairs a translation context, the form's class name, with a Chinese source text
        // and its expected English text.
        QTest::newRow("link") << "TForm_Main"
                              << "关于"
                              << "About";
        QTest::newRow("button") << "TForm_Main"
                                << "连接端口"
                                << "Open port";
        QTest::newRow("page") << "TForm_Main"
                              << "端口调试"
                              << "Port debug";
        QTest::newRow("status caption") << "TForm_Main"
                                        << "蓄电池电压："
                                        << "Battery:";
        QTest::newRow("clock dialog") << "TForm_SetDT"
                                      << "设置"
                                      << "Set";
        QTest::newRow("gprs dialog") << "TForm_GPRS"
                                     << "写入"
                                     << "Write";
        QTest::newRow("help message")
            << "TForm_Main"
            << "请看[帮助]选项卡，再不行就打电话吧"
            << "See the [Help] tab; if that does not help, give us a call";
    }
    void englishCatalogue() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, english);
        QTranslator t;
        // loadApp must report success for English, and the loaded catalogue must then answer
        // translate() for the row's context and source text.
        QVERIFY(QuorvelLanguage::loadApp(t, QStringLiteral("en")));
        QCOMPARE(t.translate(context.toUtf8().constData(), source.toUtf8().constData()), english);
    }

    // Chinese is the language of the source texts, so no app catalogue loads: loadApp returns
    // false and the translator stays empty.
    void chineseLoadsNoCatalogue() {
        QTranslator t;
        QVERIFY(!QuorvelLanguage::loadApp(t, QStringLiteral("zh_CN")));
        QVERIFY(t.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_i18n_language.moc"
