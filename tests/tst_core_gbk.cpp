#include "link/Gbk.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

// The window's texts and the logger's text fields are GBK; without a working GBK codec the
// conversion would fall back to Latin-1 and garble every Chinese text without a word.
class TestGbk : public QObject {
    Q_OBJECT

  private slots:
    void roundTrip_data();
    void roundTrip();
    void eachConversionStartsClean();
    void sizeWithoutBytes_data();
    void sizeWithoutBytes();
    void sizeOfEveryCharacter();
};

void TestGbk::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gbk");

    QTest::newRow("one character") << QString::fromUtf8("中") << QByteArray::fromHex("D6D0");
    QTest::newRow("status caption")
        << QString::fromUtf8("蓄电池电压：") << QByteArray::fromHex("D0EEB5E7B3D8B5E7D1B9A3BA");
    QTest::newRow("mixed with ASCII") << QString::fromUtf8("Quorvel 中文 ok")
                                      << QByteArray::fromHex("51756F7276656C20D6D0CEC4206F6B");
    QTest::newRow("ASCII only") << QStringLiteral("$SETP=40,13800138000.\r")
                                << QByteArray("$SETP=40,13800138000.\r");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestGbk::roundTrip() {
    QFETCH(QString, text);
    QFETCH(QByteArray, gbk);

    QCOMPARE(toGbk(text).toHex(' '), gbk.toHex(' '));
    QCOMPARE(fromGbk(gbk), text);
}

// The converters are kept between calls: what one text leaves half-done must not reach the next.
void TestGbk::eachConversionStartsClean() {
    // D6 D0 is one character; apart, each is a lead byte without its trail.
    const QString alone = QStringDecoder("GBK")(QByteArray("\xD0"));
    QCOMPARE(fromGbk(QByteArray("\xD6")), QStringDecoder("GBK")(QByteArray("\xD6")));
    QCOMPARE(fromGbk(QByteArray("\xD0")), alone);
    QVERIFY(!fromGbk(QByteArray("\xD0")).contains(QChar(0x4E2D)));

    // A high surrogate at the end of one text, the low one at the start of the next.
    const QString low(QChar(0xDE00));
    const QByteArray lowAlone = QByteArray(QStringEncoder("GBK")(low));
    (void)toGbk(QString(QChar(0xD83D)));
    QCOMPARE(toGbk(low).toHex(), lowAlone.toHex());
}

// The receive log counts its text in GBK bytes after every chunk; the count must be exactly
// what the encoder would produce.
void TestGbk::sizeWithoutBytes_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("ASCII") << QStringLiteral("12:00:00$SYSP=1,2,3.");
    QTest::newRow("Chinese") << QString::fromUtf8("蓄电池电压：12.8V");
    QTest::newRow("euro sign, one byte") << QString::fromUtf8("€5");
    QTest::newRow("replacement character") << QString::fromUtf8("a\uFFFDb");
    QTest::newRow("no GBK form") << QString::fromUtf8("\u00A0\u00FF\u0E01");
    QTest::newRow("private use") << QString(QChar(0xE000)) + QChar(0xE4C5);
    QTest::newRow("pair of surrogates") << QString::fromUtf8("x😀y");
    QTest::newRow("lone high surrogate") << QStringLiteral("x") + QChar(0xD83D) + u'y';
    QTest::newRow("lone low surrogate") << QString(QChar(0xDE00)) + QStringLiteral("中");
    QTest::newRow("control characters") << QStringLiteral("\x01\t\x1B[0m\x7F");

    // What the log is really given: random bytes, decoded.
    QRandomGenerator random(936);
    for (int n = 0; n < 4; ++n) {
        QByteArray bytes(512, Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(256));
        QTest::addRow("random bytes, decoded (%d)", n) << QStringDecoder("GBK")(bytes).operator QString();
    }
}

void TestGbk::sizeWithoutBytes() {
    QFETCH(QString, text);

    const qsizetype expected = QByteArray(QStringEncoder("GBK")(text)).size();
    QCOMPARE(gbkSize(text), expected);
    QCOMPARE(gbkSize(text), expected); // again, from what the first call learned
}

void TestGbk::sizeOfEveryCharacter() {
    QStringEncoder encoder("GBK");
    QVERIFY(encoder.isValid());
    QString all;
    for (char32_t u = 1; u < 0x10000; ++u) {
        if (QChar::isSurrogate(u))
            continue;
        const QString one{QChar(char16_t(u))};
        encoder.resetState();
        const qsizetype expected = QByteArray(encoder(one)).size();
        if (gbkSize(one) != expected)
            QFAIL(qPrintable(QStringLiteral("U+%1: %2 bytes, the encoder gives %3")
                                 .arg(uint(u), 4, 16, QChar(u'0'))
                                 .arg(gbkSize(one))
                                 .arg(expected)));
        all += one;
    }
    encoder.resetState();
    QCOMPARE(gbkSize(all), QByteArray(encoder(all)).size());
}

QTEST_GUILESS_MAIN(TestGbk)
#include "tst_core_gbk.moc"
