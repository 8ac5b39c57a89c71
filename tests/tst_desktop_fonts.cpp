// Every character the window can show has a visible glyph in the fonts the window ends up
// drawing with: the texts of the layout files, of the code, of the translation and of the help
// pages, laid out in each font the window's widgets use (so Qt's choice of font per script,
// and its fallbacks, are the ones the user gets).
#include "UiHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>
#include <QTextLayout>
#include <QXmlStreamReader>

namespace {

const QString kSource = QStringLiteral(QUORVEL_SOURCE_DIR);

bool hasInk(const QRawFont &font, quint32 glyph) {
    if (!font.pathForGlyph(glyph).isEmpty())
        return true;
    // A bitmap font has no outlines: look at the pixels.
    const QImage image = font.alphaMapForGlyph(glyph);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) || qGray(image.pixel(x, y)))
                return true;
    return false;
}

bool needsInk(char32_t c) {
    const QChar::Category kind = QChar::category(c);
    return !QChar::isSpace(c) && kind != QChar::Other_Control && kind != QChar::Other_Format;
}

// The characters of text that come out as nothing (the font's "no glyph") or as an empty glyph
// when text is laid out in font, after Qt's choice of font for each script and its fallbacks.
QList<char32_t> blankCharacters(const QString &text, const QFont &font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    // Whole text first: a glyph that is missing, or empty where no space is expected.
    bool suspect = false;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> spaces =
            raw.glyphIndexesForString(QStringLiteral(" \t\u00a0\u3000\u2002\u2003\u2009"));
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0 || (!spaces.contains(glyph) && !hasInk(raw, glyph)))
                suspect = true;
    }
    QList<char32_t> blank;
    if (!suspect)
        return blank;
    // Then character by character, to name the culprits.
    for (int i = 0; i < text.size();) {
        const char32_t c = QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text[i], text[i + 1])
                               : text[i].unicode();
        const int length = QChar::requiresSurrogates(c) ? 2 : 1;
        if (needsInk(c)) {
            for (const QGlyphRun &run : layout.glyphRuns(i, length))
                for (quint32 glyph : run.glyphIndexes())
                    if ((glyph == 0 || !hasInk(run.rawFont(), glyph)) && !blank.contains(c))
                        blank.append(c);
        }
        i += length;
    }
    return blank;
}

QString describe(const QList<char32_t> &chars) {
    QStringList parts;
    for (char32_t c : chars)
        parts << QStringLiteral("U+%1 %2")
                     .arg(uint(c), 4, 16, QChar(u'0'))
                     .toUpper()
                     .arg(QString::fromUcs4(&c, 1));
    return parts.join(QStringLiteral(", "));
}

QString readText(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Texts of the elements named in a layout (.ui) or translation (.ts) file.
QStringList xmlTexts(const QString &path, const QStringList &elements) {
    QStringList texts;
    QXmlStreamReader xml(readText(path));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            elements.contains(xml.name().toString()))
            texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
    return texts;
}

// String literals of the program's source files (the window's folders: not the tests, the
// benchmarks, the simulator or the command-line tool, which the window does not show).
QStringList codeTexts() {
    static const QStringList skipped = {"tests", "bench", "fuzz", "sim", "cli", "docs", "scripts"};
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    QStringList texts;
    const QStringList folders = QDir(kSource).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders) {
        if (skipped.contains(folder) || folder.startsWith(QLatin1String("build")))
            continue;
        QDirIterator files(kSource + u'/' + folder, {"*.cpp", "*.h"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString code = readText(files.next());
            for (const QRegularExpressionMatch &m : literal.globalMatch(code))
                texts << m.captured(1);
        }
    }
    return texts;
}

QStringList helpTexts() {
    QStringList texts;
    for (const QString &page : {QStringLiteral("help.htm"), QStringLiteral("help_en.htm")}) {
        QTextDocument document;
        document.setHtml(readText(kSource + QStringLiteral("/assets/") + page));
        texts << document.toPlainText().split(u'\n', Qt::SkipEmptyParts);
    }
    return texts;
}

QString realFamily(QFont font) {
    font.setStyleStrategy(QFont::NoFontMerging);
    return QFontInfo(font).family();
}

bool writesChinese(const QString &family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
}

bool installed(const QString &family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

} // namespace

class TestDesktopFonts : public QObject {
    Q_OBJECT
  private slots:
    // The check itself: it finds a missing glyph and an empty one, and no fault in spaces.
    void blankCharacters_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("merging"); // may Qt take glyphs from other fonts
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("blank");
        QTest::newRow("WenQuanYi Micro Hei: U+2103 is an empty glyph")
            << "WenQuanYi Micro Hei" << true << "主板温度：25.00℃" << describe({0x2103});
        QTest::newRow("DejaVu Sans alone: no Chinese")
            << "DejaVu Sans" << false << "温度 25℃" << describe({0x6e29, 0x5ea6});
        QTest::newRow("Noto Sans CJK SC: every one")
            << TApplication::kChineseFamily << true << "主板温度：25.00℃ → GPRS&GSM" << QString();
        QTest::newRow("spaces need no ink")
            << "WenQuanYi Micro Hei" << true << "A B\t1\u3000二" << QString();
    }
    void blankCharacters() {
        QFETCH(QString, family);
        QFETCH(bool, merging);
        QFETCH(QString, text);
        QFETCH(QString, blank);
        if (!installed(family))
            QSKIP(qPrintable(family + QStringLiteral(" is not installed")));
        QFont font(family);
        font.setPixelSize(12);
        if (!merging)
            font.setStyleStrategy(QFont::NoFontMerging);
        QCOMPARE(describe(::blankCharacters(text, font)), blank);
    }

    // The window asks for the CJK font by name, and Chinese texts are drawn in it, also where
    // the desktop's own font covers Chinese (whose "℃" may be empty); Latin texts keep the
    // desktop's font.
    void chineseTextsUseTheChineseFont_data() {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("latin");
        const QFont app = QApplication::font();
        QTest::newRow("the application font")
            << app << TApplication::kChineseFamily << app.families().value(0);
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        const QString fixedFamily = realFamily(fixed);
        QTest::newRow("the fixed font, by its desktop name")
            << fixed << TApplication::kChineseFixedFamily
            << (writesChinese(fixedFamily) ? TApplication::kChineseFixedFamily : fixedFamily);
        QFont wqy = app;
        wqy.setFamilies(
            TApplication::UiFontFamilies(QStringLiteral("WenQuanYi Micro Hei"), true, false));
        QTest::newRow("a desktop font with Chinese")
            << wqy << TApplication::kChineseFamily << TApplication::kChineseFamily;
    }
    void chineseTextsUseTheChineseFont() {
        QFETCH(QFont, font);
        QFETCH(QString, chinese);
        QFETCH(QString, latin);
        QVERIFY2(installed(chinese),
                 "the CJK font is not installed (scripts/deps.sh installs fonts-noto-cjk)");
        const auto familiesUsed = [&](const QString &text) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            QStringList used;
            for (const QGlyphRun &run : layout.glyphRuns())
                used << run.rawFont().familyName().toLower(); // substitutes come in lower case
            return used;
        };
        QCOMPARE(familiesUsed(QStringLiteral("主板温度")), QStringList{chinese.toLower()});
        QCOMPARE(familiesUsed(QStringLiteral("Battery 12.3 V")), QStringList{latin.toLower()});
        QCOMPARE(describe(::blankCharacters(QStringLiteral("主板温度：25.00℃"), font)), QString());
    }

    void everyShownCharacterHasAGlyph() {
        CreateForms();
        QStringList texts;
        for (const QString &ui : QDir(kSource + QStringLiteral("/ui")).entryList({"*.ui"}))
            texts << xmlTexts(kSource + QStringLiteral("/ui/") + ui, {"string"});
        const QStringList translations =
            QDir(kSource + QStringLiteral("/i18n")).entryList({"*.ts"});
        QVERIFY(!translations.isEmpty());
        for (const QString &ts : translations)
            texts << xmlTexts(kSource + QStringLiteral("/i18n/") + ts,
                              {"source", "translation", "numerusform"});
        const QStringList code = codeTexts();
        QVERIFY2(code.join(QString()).contains(QStringLiteral("℃")), "code literals not found");
        texts << code << helpTexts();
        QString ascii;
        for (char c = 0x20; c < 0x7f; ++c)
            ascii += QLatin1Char(c);
        texts << ascii;
        texts.removeDuplicates();

        // Every font a widget of the windows draws with, the chart's texts included.
        QList<QFont> fonts = {QApplication::font()};
        QList<QWidget *> widgets = Form_Main->findChildren<QWidget *>();
        widgets << Form_Main;
        for (QWidget *w : widgets) {
            fonts << w->font();
            if (auto *view = qobject_cast<QGraphicsView *>(w); view && view->scene())
                for (QGraphicsItem *item : view->scene()->items()) {
                    if (auto *t = dynamic_cast<QGraphicsTextItem *>(item))
                        fonts << t->font();
                    else if (auto *s = dynamic_cast<QGraphicsSimpleTextItem *>(item))
                        fonts << s->font();
                }
        }
        QSet<QString> seen;
        QStringList faults;
        int checked = 0;
        for (const QFont &font : fonts) {
            if (seen.contains(font.key()))
                continue;
            seen.insert(font.key());
            ++checked;
            for (const QString &text : texts) {
                const QList<char32_t> blank = ::blankCharacters(text, font);
                if (!blank.isEmpty())
                    faults << QStringLiteral("%1 in \"%2\" (font %3)")
                                  .arg(describe(blank), text.left(40), font.families().join(u'/'));
            }
        }
        DestroyForms();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 20).join(u'\n')));
        QVERIFY(checked >= 2);
        QVERIFY(texts.size() > 500);
    }
};

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toLocal8Bit());
    // QUORVEL_DESKTOP_FONT: the desktop's font, as a Chinese desktop may have it.
    if (qEnvironmentVariableIsSet("QUORVEL_DESKTOP_FONT"))
        QApplication::setFont(QFont(qEnvironmentVariable("QUORVEL_DESKTOP_FONT")));
    TApplication app(argc, argv);
    TestDesktopFonts tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_desktop_fonts.moc"
