#include "link/Gbk.h"

#include <QTest>

// The window's texts and the logger's text fields are GBK; without a working GBK codec the
// conversion would fall back to Latin-1 and garble every Chinese text without a word.
class TestGbk : public QObject {
    Q_OBJECT

  private slots:
    void roundTrip_data();
    void roundTrip();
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

QTEST_GUILESS_MAIN(TestGbk)
#include "tst_core_gbk.moc"
