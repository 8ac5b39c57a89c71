// The parameter record as the window shows it: the system and sensor block decoders, and
// every parameter write, with the test playing the logger on a pseudo-terminal.
#include "UiHelpers.h"

#include "device/Quorvel.h"
#include "protocol/Frames.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <limits>

namespace {
// Every lower bound on a measured gap below subtracts this many milliseconds. A 1000 ms wait
// therefore passes when the window's timer fires at 940 ms or later.
constexpr int kSlack = 60; // timers may fire a little early on the peer's clock

// Tells fillSource how to prepare a control before a write. Edit fills a line edit, SelectIndex
// reads the input as a combo box index, and TypeText puts the input in the combo box's edit field
// without choosing an item.
enum SourceKind { Edit, SelectIndex, TypeText };

// The asset pictures and help page are looked up beside the test executable, with a trailing slash
// so that relative names can be appended directly.
QString binDir() { return QCoreApplication::applicationDirPath() + u'/'; }

// A text field as the logger holds it: two bytes per register, the first in the low byte.
void putText(QList<quint16> &image, int firstReg, const QByteArray &bytes) {
    // Writes one register per two bytes and adds no terminator. For example, "13900" fills three
    // registers, and the third holds '0' in its low byte with zero above. An even-length text
    // writes no zero byte at all, so only the field's end or an untouched zero register can stop
    // it.
    for (qsizetype k = 0; 2 * k < bytes.size(); ++k) {
        const quint8 lo = quint8(bytes[2 * k]);
        const quint8 hi = 2 * k + 1 < bytes.size() ? quint8(bytes[2 * k + 1]) : 0;
        image[firstReg + int(k)] = quint16(hi << 8 | lo);
    }
}

// Both replies come from one 170-register image: the system block is registers 0..119 and the
// sensor block is 100..169. Registers 100..119 appear in both, which lets the tests check that
// each decoder writes only its own fields.
QByteArray systemReply(const QList<quint16> &image) { return makeReply(image.mid(0, 120)); }
QByteArray sensorReply(const QList<quint16> &image) { return makeReply(image.mid(100, 70)); }

// Pixmaps come back premultiplied; compare in that format so no alpha rounding differs.
QImage comparable(const QImage &image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Which of the asset pictures a label shows, or "none".
QString pictureShown(const QLabel *label, const QStringList &names) {
    // A label without a pixmap gives a null image, which equals none of the loaded files, so the
    // result is "none". A file that fails to load is skipped rather than compared.
    const QImage shown = comparable(label->pixmap().toImage());
    for (const QString &name : names) {
        const QImage file(binDir() + QStringLiteral("img/") + name);
        if (!file.isNull() && comparable(file) == shown)
            return name;
    }
    return QStringLiteral("none");
}

// The three picture families a status decode chooses from; pictureShown compares a label with each
// list in order and reports the first match.
const QStringList kRoamingFiles = {"roaming00.png", "roaming01.png"};
const QStringList kGprsFiles = {"G01.png", "G02.png"};
const QStringList kSignalFiles = {"signal00.png", "signal01.png", "signal02.png",
                                  "signal03.png", "signal04.png", "signal05.png"};

QLabel *label(TForm_Main *f, const QString &prefix, int k) {
    // The name is the prefix plus a two-digit, zero-padded number, so ("lbl_ADC", 3) finds
    // "lbl_ADC03".
    return f->findChild<QLabel *>(prefix + QStringLiteral("%1").arg(k, 2, 10, QChar(u'0')));
}

// Everything either decoder may touch, as text, to see that a reply changed nothing.
QStringList shownValues(TForm_Main *f) {
    QStringList v;
    for (QLineEdit *e : f->findChildren<QLineEdit *>())
        v << e->objectName() + u'=' + e->text();
    // Each label contributes its pixmap's cache key as well as its text, so a swapped picture
    // changes the list even when the label's text stays the same.
    for (QLabel *l : f->findChildren<QLabel *>())
        v << l->objectName() + u'=' + l->text() + u'/' +
                 QString::number(l->pixmap().cacheKey());
    for (QComboBox *c : f->findChildren<QComboBox *>())
        v << c->objectName() + u'=' + QString::number(c->currentIndex()) + u'/' + c->currentText();
    // The SMS-centre tick box and the six status bar panels are added separately, because no
    // widget loop above covers them.
    v << QString::number(f->chk_UesSMSC->isChecked());
    for (int p = 0; p < 6; ++p)
        v << f->StatusBar1->panelText(p);
    return v;
}

// Snapshots a parameter record for before/after comparison. Integer fields are taken by value, and
// only the first and last ADC and DS entries and the first DsType are sampled. Byte fields are
// taken as hex, so a changed byte that prints the same still differs, followed by the flag and the
// two floating-point readings.
QStringList recordValues(const TQuorvelPAR &p) {
    QStringList v;
    for (std::int32_t n : {p.EquAddr, p.EquId, p.Reg2, p.Inte, p.ClockYearMonth, p.Time1, p.RM,
                           p.DataPro, p.HWVer, p.SFVer, p.Ghost, p.SmsType, p.NetStat, p.GprsStat,
                           p.Signal, p.Reg100, p.BoardTemp, p.RcdNum, p.Puls, p.VRef1, p.ADC[0],
                           p.ADC[15], p.DS[0], p.DS[15], p.DsType[0], p.DsCount})
        v << QString::number(n);
    for (const QByteArray &t : {p.Company, p.SETPH1, p.SEVPH4, p.SMSC})
        v << QString::fromLatin1(t.toHex());
    v << QString::number(p.UseSMSC) << QString::number(p.BatVolt) << QString::number(p.ChargeCur);
    return v;
}

// For TypeText only the combo's edit text changes; its current index is left as it was, so a typed
// value and a selected item can disagree.
void fillSource(TForm_Main *f, const QString &source, int kind, const QString &input) {
    if (kind == Edit) {
        f->findChild<QLineEdit *>(source)->setText(input);
    } else {
        QComboBox *list = f->findChild<QComboBox *>(source);
        if (kind == SelectIndex)
            list->setCurrentIndex(input.toInt());
        else
            list->setEditText(input);
    }
}

// Drops the timestamps of the captured frames so that the byte sequences alone can be compared
// with the expected write requests.
QList<QByteArray> frameBytes(const QList<TimedFrame> &frames) {
    QList<QByteArray> b;
    for (const auto &f : frames)
        b << f.bytes;
    return b;
}
} // namespace

// Each slot builds its own WindowOnPty, so every row gets a fresh window and peer. DevPar is read
// without qualification and is not recreated per slot, so tests that expect no change take a
// snapshot of it first.
class TestDevice : public QObject {
    Q_OBJECT
private slots:
    // A whole system reply, answered during the read's own wait, fills the page, the
    // identity labels, the clock label, the pictures and the record.
    void systemReplyFillsPage() {
        WindowOnPty t;
        // The port must be open because the click sends the read; tests that only decode skip it
        // and call the decoder directly.
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        // The image has 170 registers so that it covers both blocks. Every register not assigned
        // below stays zero, so each expected value traces back to one of these assignments.
        QList<quint16> image(170, 0);
        image[0] = 17;
        image[1] = 4321;
        image[2] = 2;
        image[3] = 3;
        image[4] = 4;
        // Register 7 is shown in edt_INTE. Registers 8..10 hold the clock as two-digit pairs:
        // 0x1311 gives year 13 and month 11, 0x1513 gives day 15 and hour 13, and 0x1500 gives
        // minute 15 and second 00, which is shown below as 2013-11-15 13:15:00.
        image[7] = 300;
        image[8] = 0x1311;
        image[9] = 0x1513;
        image[10] = 0x1500;
        image[11] = 60;
        image[12] = 65535; // unsigned: never shown as -1
        image[13] = 13;
        image[14] = 4;
        image[15] = 1;
        // Register 18 is shown nowhere; it is checked only in the record, as Reg18.
        image[18] = 18;
        putText(image, 19, QByteArray("<b>\xB1\xB1\xBE\xA9</b>")); // "<b>北京</b>" in GBK
        // Registers 27 and 28 are the hardware and software versions, shown as plain decimal
        // numbers.
        image[27] = 258;
        image[28] = 1207;
        // Twelve characters fill 40..45 with no zero byte; 46 starts the next field.
        const QList<quint16> twelve = {0x3231, 0x3433, 0x3635, 0x3837, 0x3039, 0x3231};
        for (int k = 0; k < 6; ++k)
            image[40 + k] = twelve[k];
        // Text fields start six registers (twelve bytes) apart: SETPH2 at 46 and SETPH3 at 52.
        // SETPH4 at 58 is left zero and therefore shown empty.
        putText(image, 46, "13900");
        putText(image, 52, "A");
        image[64] = 64;
        // Register 65 is shown in edt_Ghost, while register 64 reaches only the record.
        image[65] = 42;
        image[66] = 2; // beyond "PDU", "TEXT"
        // Bytes 32 31 34 33 36 35 38 37 30 39 00 31: eleven digits, then the zero.
        const QList<quint16> eleven = {0x3231, 0x3433, 0x3635, 0x3837, 0x3039, 0x0031};
        for (int k = 0; k < 6; ++k)
            image[68 + k] = eleven[k];
        putText(image, 74, "+86138");
        image[80] = 0x3100; // zero low byte first: empty, whatever follows
        image[81] = 0x3332;
        putText(image, 86, QByteArray("\xD6\xD0\xCE\xC4")); // "中文"
        // Registers 96..98 choose the status pictures. NetStat 5 gives the roaming picture,
        // GprsStat 1 gives the first GPRS picture, and a signal of 24 gives signal04.
        image[96] = 5;
        image[97] = 1;
        image[98] = 24;
        image[99] = 99;
        image[100] = 100;
        // Registers 104..106 hold the SMS centre as packed digits and are shown as "86" followed
        // by 1234 5678 901, with the final F filling the last nibble. Register 107 is 2, which is
        // nonzero, so the use-SMSC box is ticked.
        image[104] = 0x1234;
        image[105] = 0x5678;
        image[106] = 0x901F;
        image[107] = 2;
        // The peer answers the read from this image. btn_ReadSysParsClick takes the reply within
        // its own wait, so the checks below run right after the click with no polling.
        Responder logger(t.peer, image);

        // Clearing and resetting these controls first makes each expectation come from the decode.
        // SmsType register 66 is 2, beyond both items, so the list must move from item 0 to no
        // selection, and the tick box must move from off to on.
        f->lbl_DateTime->clear();
        f->cbb_SmsType->setCurrentIndex(0);
        f->chk_UesSMSC->setChecked(false);
        f->btn_ReadSysParsClick();

        QCOMPARE(f->edt_EquAddr->text(), QStringLiteral("17"));
        QCOMPARE(f->edt_EquId->text(), QStringLiteral("4321"));
        QCOMPARE(f->edt_INTE->text(), QStringLiteral("300"));
        QCOMPARE(f->lbl_DateTime->text(), QStringLiteral("2013-11-15 13:15:00"));
        QCOMPARE(f->edt_Time1->text(), QStringLiteral("60"));
        // Register 12 is shown as unsigned decimal, and the record's Time2 holds the same 65535.
        QCOMPARE(f->edt_Time2->text(), QStringLiteral("65535"));
        QCOMPARE(f->cbb_RM->currentIndex(), 4);
        QCOMPARE(f->cbb_RM->currentText(), QStringLiteral("GPRS&GSM"));
        QCOMPARE(f->cbb_DataPro->currentIndex(), 1);
        QCOMPARE(f->cbb_DataPro->currentText(), QStringLiteral("1.0(新)"));
        QCOMPARE(f->cbb_SmsType->currentIndex(), -1);
        QCOMPARE(f->cbb_SmsType->currentText(), QString());
        QCOMPARE(f->lbl_Company->text(), QStringLiteral("<b>北京</b>"));
        QCOMPARE(f->lbl_HWVer->text(), QStringLiteral("258"));
        QCOMPARE(f->lbl_SFVer->text(), QStringLiteral("1207"));
        QVERIFY(f->chk_UesSMSC->isChecked());
        QCOMPARE(f->edt_SMSC->text(), QStringLiteral("8612345678901"));
        QCOMPARE(f->edt_GSM_SETPH1->text(), QStringLiteral("123456789012"));
        QCOMPARE(f->edt_GSM_SETPH2->text(), QStringLiteral("13900"));
        QCOMPARE(f->edt_GSM_SETPH3->text(), QStringLiteral("A"));
        QCOMPARE(f->edt_GSM_SETPH4->text(), QString());
        QCOMPARE(f->edt_GSM_SEVPH1->text(), QStringLiteral("12345678901"));
        QCOMPARE(f->edt_GSM_SEVPH2->text(), QStringLiteral("+86138"));
        QCOMPARE(f->edt_GSM_SEVPH3->text(), QString());
        QCOMPARE(f->edt_GSM_SEVPH4->text(), QStringLiteral("中文"));
        QCOMPARE(f->edt_Ghost->text(), QStringLiteral("42"));
        QCOMPARE(pictureShown(f->img_Roaming, kRoamingFiles), QStringLiteral("roaming01.png"));
        QCOMPARE(pictureShown(f->img_GPRS, kGprsFiles), QStringLiteral("G01.png"));
        QCOMPARE(pictureShown(f->img_GSM, kSignalFiles), QStringLiteral("signal04.png"));
        // Device text is never read as markup.
        for (QLabel *l : std::initializer_list<QLabel *>{f->lbl_Company, f->lbl_HWVer, f->lbl_SFVer, f->lbl_DateTime})
            QCOMPARE(l->textFormat(), Qt::PlainText);

        // The record keeps what is not shown too.
        QCOMPARE(DevPar.Reg2, 2);
        QCOMPARE(DevPar.Reg3, 3);
        QCOMPARE(DevPar.Reg4, 4);
        QCOMPARE(DevPar.Reg13, 13);
        QCOMPARE(DevPar.Reg18, 18);
        QCOMPARE(DevPar.Reg64, 64);
        QCOMPARE(DevPar.Reg99, 99);
        QCOMPARE(DevPar.Reg100, 100);
        QCOMPARE(DevPar.Time2, 65535);
        QCOMPARE(DevPar.SmsType, 2);
        QCOMPARE(DevPar.Company, QByteArray("<b>\xB1\xB1\xBE\xA9</b>"));
        QCOMPARE(DevPar.SETPH1, QByteArray("123456789012"));
        QCOMPARE(DevPar.SMSC, QByteArray("8612345678901"));
        QVERIFY(DevPar.UseSMSC);
        QCOMPARE(DevPar.NetStat, 5);
        QCOMPARE(DevPar.GprsStat, 1);
        QCOMPARE(DevPar.Signal, 24);
    }

    // Each row pairs raw register values with the selection indexes and clock text they must
    // produce. An index of -1 means no item is selected and the text is empty.
    void systemSelectionsClockAndSwitch_data() {
        QTest::addColumn<int>("rm");
        QTest::addColumn<int>("dataPro");
        QTest::addColumn<int>("smsType");
        QTest::addColumn<int>("rmIndex");
        QTest::addColumn<int>("dataProIndex");
        QTest::addColumn<int>("smsIndex");
        QTest::addColumn<int>("reg8");
        QTest::addColumn<int>("reg9");
        QTest::addColumn<int>("reg10");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("reg107");
        QTest::addColumn<bool>("ticked");
        // The clock registers are read as pairs of hex nibbles: 0x2412, 0x3123 and 0x5959 give
        // 2024-12-31 23:59:59.
        QTest::newRow("first items, switch off")
            << 0 << 0 << 0 << 0 << 0 << 0 << 0x2412 << 0x3123 << 0x5959 << "2024-12-31 23:59:59"
            << 0 << false;
        QTest::newRow("last items, switch 1")
            << 4 << 1 << 1 << 4 << 1 << 1 << 0x0001 << 0x0100 << 0x0000 << "2000-01-01 00:00:00"
            << 1 << true;
        // Clock nibbles are printed even when they are not decimal digits: 0x1A0B gives year 201A
        // and month 0B, and 0x0060 gives second 60. Any nonzero switch register, here 0xFFFF,
        // ticks the box.
        QTest::newRow("one beyond, not BCD")
            << 5 << 2 << 2 << -1 << -1 << -1 << 0x1A0B << 0xFF00 << 0x0060 << "201A-0B-FF 00:00:60"
            << 0xFFFF << true;
        // Selection registers far past the lists still give no item, and 0x9999 in every clock
        // register prints as 2099-99-99 99:99:99.
        QTest::newRow("far beyond") << 0xFFFF << 0x8000 << 0xFFFF << -1 << -1 << -1 << 0x9999
                                    << 0x9999 << 0x9999 << "2099-99-99 99:99:99" << 0 << false;
    }
    void systemSelectionsClockAndSwitch() {
        QFETCH(int, rm);
        QFETCH(int, dataPro);
        QFETCH(int, smsType);
        QFETCH(int, rmIndex);
        QFETCH(int, dataProIndex);
        QFETCH(int, smsIndex);
        QFETCH(int, reg8);
        QFETCH(int, reg9);
        QFETCH(int, reg10);
        QFETCH(QString, date);
        QFETCH(int, reg107);
        QFETCH(bool, ticked);
        WindowOnPty t;
        TForm_Main *f = t.w();
        // Start from other selections, so that "none" and "the same" are both seen to change.
        f->cbb_RM->setCurrentIndex(2);
        f->cbb_DataPro->setCurrentIndex(dataProIndex == 0 ? 1 : 0);
        f->cbb_SmsType->setCurrentIndex(smsIndex == 0 ? 1 : 0);
        f->chk_UesSMSC->setChecked(!ticked);
        // Only the system block is needed, so the image stops at 120 registers. The decoder is
        // called directly with the reply, with no open port and no responder.
        QList<quint16> image(120, 0);
        image[8] = quint16(reg8);
        image[9] = quint16(reg9);
        image[10] = quint16(reg10);
        image[14] = quint16(rm);
        image[15] = quint16(dataPro);
        image[66] = quint16(smsType);
        image[107] = quint16(reg107);
        const QByteArray reply = systemReply(image);
        // The length passed is the whole reply, which is exactly the system block's size;
        // misfitRepliesChangeNothing covers every other length.
        f->DecodeSystemBlock(reply, int(reply.size()));
        const QList<QPair<QComboBox *, int>> lists = {
            {f->cbb_RM, rmIndex}, {f->cbb_DataPro, dataProIndex}, {f->cbb_SmsType, smsIndex}};
        for (const auto &[list, index] : lists) {
            QCOMPARE(list->currentIndex(), index);
            // For a row expecting no selection, the combo's text must also be empty rather than
            // still showing the earlier item.
            QCOMPARE(list->currentText(), index < 0 ? QString() : list->itemText(index));
        }
        QCOMPARE(f->lbl_DateTime->text(), date);
        QCOMPARE(f->chk_UesSMSC->isChecked(), ticked);
    }

    // The rows pin the edges of the signal picture choice. A signal of 6 still gives signal01 and
    // 7 gives signal02, 25 through 31 give signal05, and 32 and 99 fall back to signal00 like 0.
    // Among these rows only NetStat 5 shows roaming, GPRS 1 or 5 shows G01, and 0 or 2 shows G02.
    void statusPictures_data() {
        QTest::addColumn<int>("netStat");
        QTest::addColumn<int>("gprsStat");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("roaming");
        QTest::addColumn<QString>("gprs");
        QTest::addColumn<QString>("gsm");
        QTest::newRow("roaming, gprs 5, 0") << 5 << 5 << 0 << "roaming01.png" << "G01.png" << "signal00.png";
        QTest::newRow("home, gprs 2, 6") << 1 << 2 << 6 << "roaming00.png" << "G02.png" << "signal01.png";
        QTest::newRow("0, 0, 7") << 0 << 0 << 7 << "roaming00.png" << "G02.png" << "signal02.png";
        QTest::newRow("18") << 0 << 1 << 18 << "roaming00.png" << "G01.png" << "signal03.png";
        QTest::newRow("25") << 0 << 0 << 25 << "roaming00.png" << "G02.png" << "signal05.png";
        QTest::newRow("31") << 0 << 0 << 31 << "roaming00.png" << "G02.png" << "signal05.png";
        QTest::newRow("32") << 0 << 0 << 32 << "roaming00.png" << "G02.png" << "signal00.png";
        QTest::newRow("99, no reading") << 0 << 0 << 99 << "roaming00.png" << "G02.png" << "signal00.png";
    }
    void statusPictures() {
        QFETCH(int, netStat);
        QFETCH(int, gprsStat);
        QFETCH(int, signal);
        QFETCH(QString, roaming);
        QFETCH(QString, gprs);
        QFETCH(QString, gsm);
        WindowOnPty t;
        TForm_Main *f = t.w();
        // Registers 96..98 are the only nonzero registers, so every other field is decoded from
        // zeros.
        QList<quint16> image(120, 0);
        image[96] = quint16(netStat);
        image[97] = quint16(gprsStat);
        image[98] = quint16(signal);
        const QByteArray reply = systemReply(image);
        f->DecodeSystemBlock(reply, int(reply.size()));
        QCOMPARE(pictureShown(f->img_Roaming, kRoamingFiles), roaming);
        QCOMPARE(pictureShown(f->img_GPRS, kGprsFiles), gprs);
        QCOMPARE(pictureShown(f->img_GSM, kSignalFiles), gsm);
    }

    // Pictures load roaming, signal, GPRS: the decode stops at a missing one with one box
    // naming it; what came before stays set, the rest keep their previous pictures.
    void missingPicture_data() {
        // The loaded column counts the pictures ahead of the missing one in load order: 0 when
        // roaming is missing, 1 when signal is missing, and 2 when GPRS is missing.
        QTest::addColumn<QString>("missing");
        QTest::addColumn<int>("loaded");
        QTest::newRow("roaming") << "roaming01.png" << 0;
        QTest::newRow("signal") << "signal04.png" << 1;
        QTest::newRow("gprs") << "G01.png" << 2;
    }
    void missingPicture() {
        QFETCH(QString, missing);
        QFETCH(int, loaded);
        // A fresh directory holds every picture except the missing one, plus help.htm and the
        // banner, all copied from beside the executable. The window is then created from this
        // directory.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("img"));
        QStringList files = {"help.htm", "img/banner.jpg"};
        for (const QString &name : kRoamingFiles + kGprsFiles + kSignalFiles)
            if (name != missing)
                files << "img/" + name;
        for (const QString &name : files)
            QVERIFY(QFile::copy(binDir() + name, dir.path() + u'/' + name));

        // The box catcher exists before CreateForms, so any box shown during creation is counted
        // too; the test expects exactly one box in all.
        BoxCatcher boxes;
        CreateForms(dir.path());
        // The local struct's destructor runs DestroyForms on every exit from the test, including
        // an early return from a failed QVERIFY or QCOMPARE.
        struct Destroy {
            ~Destroy() { DestroyForms(); }
        } destroy;
        TForm_Main *f = Form_Main;
        // The labels are ordered as the pictures load, with signal on img_GSM, so index k can be
        // compared with loaded directly.
        QLabel *const pictures[3] = {f->img_Roaming, f->img_GSM, f->img_GPRS};
        // Each picture is captured before the decode, in the comparable format, to check the ones
        // the decode never reaches.
        QImage before[3];
        for (int k = 0; k < 3; ++k)
            before[k] = comparable(pictures[k]->pixmap().toImage());
        QList<quint16> image(120, 0);
        // Registers 1 and 65 check that fields other than the pictures are still set when picture
        // loading stops.
        image[1] = 777;
        image[65] = 55;
        image[96] = 5;
        image[97] = 1;
        image[98] = 24;
        const QByteArray reply = systemReply(image);
        ReadKind = 100;
        Guard([&] { f->DecodeSystemBlock(reply, int(reply.size())); });
        // The pause lets events still pending after the decode run before the boxes are counted.
        PauseMs(150);
        QCOMPARE(boxes.texts.size(), 1);
        // The box must carry the full path inside the temporary directory, so it names the exact
        // file that is absent.
        QVERIFY2(boxes.texts[0].contains(dir.path() + QStringLiteral("/img/") + missing),
                 qPrintable(boxes.texts[0]));
        const QStringList expected = {"roaming01.png", "signal04.png", "G01.png"};
        const QStringList candidates[3] = {kRoamingFiles, kSignalFiles, kGprsFiles};
        for (int k = 0; k < 3; ++k) {
            if (k < loaded)
                QCOMPARE(pictureShown(pictures[k], candidates[k]), expected[k]);
            else
                QVERIFY2(comparable(pictures[k]->pixmap().toImage()) == before[k],
                         qPrintable(pictures[k]->objectName()));
        }
        // EquId and Ghost are filled, and the record holds the signal and GPRS values, even though
        // the decode stopped at a picture.
        QCOMPARE(f->edt_EquId->text(), QStringLiteral("777"));
        QCOMPARE(f->edt_Ghost->text(), QStringLiteral("55"));
        QCOMPARE(DevPar.Signal, 24);
        QCOMPARE(DevPar.GprsStat, 1);
    }

    // A whole sensor reply fills the status panels and the sensor page.
    void sensorReplyFillsPanelsAndPage() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        QList<quint16> image(170, 0);
        image[100] = 0x7777; // the system decoder's register, not this one's
        image[104] = 0x9999;
        // Register 107 set to 1 would tick the switch if the sensor decoder read it; the checks
        // after the decode show DevPar.UseSMSC unchanged.
        image[107] = 1;
        // Register 108 is the battery reading: 650 × 19.3359 = 12568.335, which the record keeps
        // and the first panel shows as 12.57 V. Registers 109..112 feed the next panels.
        image[108] = 650;
        image[109] = 65535;
        image[110] = 10;
        image[111] = 1000;
        image[112] = 5;
        // Registers 117 and 118 form the record count, high half first: 0x8000 and 0 give
        // 0x80000000, shown as the int32 minimum. Registers 119 and 120 give the pulse count 1 ×
        // 65536 + 2 = 65538.
        image[117] = 0x8000;
        image[118] = 0;
        image[119] = 1;
        // Registers 121..123 feed the three VRef labels, with 65535 shown unsigned.
        image[120] = 2;
        image[121] = 1;
        image[122] = 2;
        image[123] = 65535;
        // Registers 127..142 fill lbl_ADC01..16 and 143..158 fill lbl_DS01..16, so label k shows
        // 999 + k and 1999 + k.
        for (int k = 0; k < 16; ++k) {
            image[127 + k] = quint16(1000 + k);
            image[143 + k] = quint16(2000 + k);
        }
        // Registers 159..162 select the four DsType lists by item text: 50 picks item 1, 64 picks
        // item 2, and 0 picks item 0.
        image[159] = 50;
        image[160] = 64;
        image[161] = 0;
        image[162] = 7; // matches no item and none selected: the layout text stays
        // Register 164 is the DS count. The prefilled "99" makes the wait below end only once the
        // decode has written it.
        image[164] = 12;
        Responder logger(t.peer, image);
        f->edt_DsCount->setText("99");
        f->edt_SMSC->setText("unchanged");
        f->edt_EquId->setText("unchanged");
        // The record's SMS-centre fields and register 100 are captured to show that the sensor
        // decode leaves them alone.
        const QByteArray smscBefore = DevPar.SMSC;
        const bool useSmscBefore = DevPar.UseSMSC;
        const std::int32_t reg100Before = DevPar.Reg100;

        // The test waits up to three seconds for the decoded count instead of checking right after
        // the click, as the system read test does.
        f->btn_ReadSensorClick();
        QVERIFY(waitUntil([&] { return f->edt_DsCount->text() == "12"; }, 3000));

        // Panel numbers use the locale's decimal point, so the expected texts are built with it
        // rather than with a fixed dot.
        const QString dp = QLocale().decimalPoint();
        QCOMPARE(f->StatusBar1->panelText(0), "蓄电池电压：12" + dp + "57V");
        QCOMPARE(f->StatusBar1->panelText(1), "太阳能电压：1267" + dp + "18V");
        QCOMPARE(f->StatusBar1->panelText(2), "实时功耗：35" + dp + "16mA");
        QCOMPARE(f->StatusBar1->panelText(3), "充电功率：585" + dp + "90mA");
        QCOMPARE(f->StatusBar1->panelText(4), "主板温度：05" + dp + "00℃");
        QCOMPARE(f->lbl_RcdNum->text(), QStringLiteral("-2147483648"));
        QCOMPARE(f->lbl_Puls->text(), QStringLiteral("65538"));
        QCOMPARE(f->lbl_VRef01->text(), QStringLiteral("1"));
        QCOMPARE(f->lbl_VRef02->text(), QStringLiteral("2"));
        QCOMPARE(f->lbl_VRef03->text(), QStringLiteral("65535"));
        for (int k = 1; k <= 16; ++k) {
            QCOMPARE(label(f, "lbl_ADC", k)->text(), QString::number(999 + k));
            QCOMPARE(label(f, "lbl_DS", k)->text(), QString::number(1999 + k));
        }
        QCOMPARE(f->cbb_DsType01->currentText(), QStringLiteral("50"));
        QCOMPARE(f->cbb_DsType01->currentIndex(), 1);
        QCOMPARE(f->cbb_DsType02->currentIndex(), 2);
        QCOMPARE(f->cbb_DsType03->currentIndex(), 0);
        QCOMPARE(f->cbb_DsType04->currentIndex(), -1);
        QCOMPARE(f->cbb_DsType04->currentText(), QStringLiteral("cbb_DsType04"));
        QCOMPARE(f->edt_DsCount->text(), QStringLiteral("12"));
        // The record keeps the scaled value as a double, compared exactly with the same product.
        QCOMPARE(DevPar.BatVolt, 650 * 19.3359);
        QCOMPARE(DevPar.RcdNum, std::numeric_limits<std::int32_t>::min());
        // The system block's fields are left alone, registers 100..107 included.
        QCOMPARE(f->edt_SMSC->text(), QStringLiteral("unchanged"));
        QCOMPARE(f->edt_EquId->text(), QStringLiteral("unchanged"));
        QCOMPARE(DevPar.SMSC, smscBefore);
        QCOMPARE(DevPar.UseSMSC, useSmscBefore);
        QCOMPARE(DevPar.Reg100, reg100Before);

        // 7 while "50" is selected empties the list; an unchanged match is not set again,
        // so a value being typed over the selected item survives the next poll.
        image[159] = 7;
        // Typing "0" over the selected "64" item changes only the edit text, and the index stays
        // 2.
        f->cbb_DsType02->setEditText("0");
        // Counts index changes on list 2 during the second decode; a register that still matches
        // the selected item must not set it again.
        QSignalSpy reselected(f->cbb_DsType02, &QComboBox::currentIndexChanged);
        const QByteArray second = sensorReply(image);
        f->DecodeSensorBlock(second, int(second.size()));
        QCOMPARE(f->cbb_DsType01->currentIndex(), -1);
        QCOMPARE(f->cbb_DsType01->currentText(), QString());
        QCOMPARE(f->cbb_DsType02->currentIndex(), 2);
        QCOMPARE(f->cbb_DsType02->currentText(), QStringLiteral("0"));
        QCOMPARE(reselected.count(), 0);
        QCOMPARE(f->cbb_DsType04->currentText(), QStringLiteral("cbb_DsType04"));
    }

    // A reply whose byte count is not exactly its block's is not decoded at all.
    void misfitRepliesChangeNothing_data() {
        QTest::addColumn<bool>("system");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("length");
        // The image holds 121 registers of one nonzero value, so any decode that did run would
        // change visible fields. The slices give replies one register short of or past each block.
        const QList<quint16> ones(121, 0x3132);
        const auto whole = [](const QByteArray &r) { return int(r.size()); };
        const QByteArray sensorSized = makeReply(ones.mid(0, 70));
        const QByteArray systemSized = makeReply(ones.mid(0, 120));
        const QByteArray regs119 = makeReply(ones.mid(0, 119));
        const QByteArray regs121 = makeReply(ones.mid(0, 121));
        const QByteArray regs69 = makeReply(ones.mid(0, 69));
        const QByteArray regs71 = makeReply(ones.mid(0, 71));
        QTest::newRow("system: late sensor reply") << true << sensorSized << whole(sensorSized);
        QTest::newRow("system: 238 bytes") << true << regs119 << whole(regs119);
        QTest::newRow("system: 242 bytes") << true << regs121 << whole(regs121);
        // The cut rows truncate a correctly sized reply and pass the shorter frame with its own
        // length.
        QTest::newRow("system: cut at 200") << true << systemSized << 200;
        QTest::newRow("sensor: system reply") << false << systemSized << whole(systemSized);
        QTest::newRow("sensor: 138 bytes") << false << regs69 << whole(regs69);
        QTest::newRow("sensor: 142 bytes") << false << regs71 << whole(regs71);
        QTest::newRow("sensor: cut at 100") << false << sensorSized << 100;
    }
    void misfitRepliesChangeNothing() {
        QFETCH(bool, system);
        QFETCH(QByteArray, reply);
        QFETCH(int, length);
        WindowOnPty t;
        TForm_Main *f = t.w();
        // These recognisable starting values sit in fields that the two decoders write, and they
        // enter the snapshot taken next.
        f->edt_EquId->setText("before");
        f->edt_SMSC->setText("before");
        f->edt_DsCount->setText("before");
        f->cbb_RM->setCurrentIndex(1);
        const QStringList shown = shownValues(f);
        const QStringList record = recordValues(DevPar);
        // For the uncut rows, left(length) is the whole reply.
        const QByteArray frame = reply.left(length);
        if (system)
            f->DecodeSystemBlock(frame, length);
        else
            f->DecodeSensorBlock(frame, length);
        QCOMPARE(shownValues(f), shown);
        QCOMPARE(recordValues(DevPar), record);
    }

    // A sensor reply landing during the system read's wait is not shown as system values.
    void lateSensorReplyDuringSystemRead() {
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->lbl_Company->setText("before");
        f->lbl_HWVer->setText("before");
        const QStringList record = recordValues(DevPar);
        const QList<quint16> ones(70, 0x3132);
        // The sensor-sized reply is written 300 ms into the system read's wait, so it is the only
        // reply that read sees.
        later(300, [&] { t.peer.write(makeReply(ones)); });
        f->btn_ReadSysParsClick();
        QVERIFY(f->mmo_RX->toPlainText().contains("1212")); // it did arrive
        QCOMPARE(f->lbl_Company->text(), QStringLiteral("before"));
        QCOMPARE(f->lbl_HWVer->text(), QStringLiteral("before"));
        // In a fresh window this field starts empty, and the ignored reply must keep it empty.
        QCOMPARE(f->edt_EquId->text(), QString());
        QCOMPARE(recordValues(DevPar), record);
    }

    // Each single-register write: one frame from the control's content, by the exchange.
    void registerWrites_data() {
        // Each row names the button, the control it reads, how to fill that control, and the
        // register and value of the single expected request. Time2 "010" is read as decimal,
        // giving 10 rather than 8. The DsType rows write the item's number, not its index.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("value");
        QTest::newRow("EquId") << "btn_Write_EquId" << "edt_EquId" << int(Edit) << "4321" << 1 << 4321;
        QTest::newRow("Inte 65535") << "btn_Write_Inte" << "edt_INTE" << int(Edit) << "65535" << 7 << 65535;
        QTest::newRow("Time1 0") << "btn_Write_Time1" << "edt_Time1" << int(Edit) << "0" << 11 << 0;
        QTest::newRow("Time2 010 is decimal") << "btn_Write_Time2" << "edt_Time2" << int(Edit) << "010" << 12 << 10;
        QTest::newRow("Ghost, hidden") << "btn_Write_Ghost" << "edt_Ghost" << int(Edit) << "100" << 65 << 100;
        QTest::newRow("RM") << "btn_Write_RM" << "cbb_RM" << int(SelectIndex) << "4" << 14 << 4;
        QTest::newRow("DatPro") << "btn_Write_DatPro" << "cbb_DataPro" << int(SelectIndex) << "1" << 15 << 1;
        QTest::newRow("SMSType") << "btn_Write_SMSType" << "cbb_SmsType" << int(SelectIndex) << "0" << 66 << 0;
        QTest::newRow("DsType1 item 50") << "btn_Write_DsType1" << "cbb_DsType01" << int(SelectIndex) << "1" << 159 << 50;
        QTest::newRow("DsType2 typed 7") << "btn_Write_DsType2" << "cbb_DsType02" << int(TypeText) << "7" << 160 << 7;
        QTest::newRow("DsType3 item 64") << "btn_Write_DsType3" << "cbb_DsType03" << int(SelectIndex) << "2" << 161 << 64;
        QTest::newRow("DsType4 item 0") << "btn_Write_DsType4" << "cbb_DsType04" << int(SelectIndex) << "0" << 162 << 0;
        // Button1 writes the DS count to register 164.
        QTest::newRow("DsCount") << "Button1" << "edt_DsCount" << int(Edit) << "16" << 164 << 16;
    }
    void registerWrites() {
        QFETCH(QString, button);
        QFETCH(QString, source);
        QFETCH(int, kind);
        QFETCH(QString, input);
        QFETCH(int, reg);
        QFETCH(int, value);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        fillSource(f, source, kind, input);
        // The echoer and status log are attached to the peer before the click, so both the frame
        // and the status changes are captured.
        Echoer logger(t.peer);
        StatusLog status(f, t.peer);
        auto *b = f->findChild<QAbstractButton *>(button);
        QVERIFY(b);
        // Measured from the click, on the window's side: the peer may note the frame late
        // when the machine is busy, which would shorten the wait it sees.
        const qint64 click = t.peer.elapsed();
        // The hidden button (btn_Write_Ghost) is clicked in code, because a mouse click needs a
        // shown widget.
        if (b->isHidden())
            b->click();
        else
            QTest::mouseClick(b, Qt::LeftButton);
        // The request is addressed to 255, and the whole received stream must be exactly this one
        // frame.
        QCOMPARE(t.peer.receivedBytes(), frames::writeRequest(255, reg, value));
        QCOMPARE(status.texts(), QStringList({"Writing...", "Done"}));
        QVERIFY(!requestFrames(t.peer.received()).isEmpty());
        // "Done" comes at least 1000 ms after the click, less the slack.
        QVERIFY2(status.entries[1].ms - click >= 1000 - kSlack,
                 qPrintable(QString::number(status.entries[1].ms - click)));
    }

    // "$SETP=<first register>,<text as typed, GBK>.\r", at once, outside any exchange.
    void phoneNumberWrites_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("line");
        // Text fields start six registers apart: 68, 74, 80 and 86 for SEVPH1..4, and 40, 46, 52
        // and 58 for SETPH1..4, where the system decode reads them. Blanks are sent as typed, and
        // an empty field still sends the comma and the dot.
        QTest::newRow("RDC1") << "btn_Write_RDC1" << "edt_GSM_SEVPH1" << "13800138000" << QByteArray("$SETP=68,13800138000.\r");
        QTest::newRow("RDC2 blanks kept") << "btn_Write_RDC2" << "edt_GSM_SEVPH2" << " 138 " << QByteArray("$SETP=74, 138 .\r");
        QTest::newRow("RDC3 12 bytes") << "btn_Write_RDC3" << "edt_GSM_SEVPH3" << "123456789012" << QByteArray("$SETP=80,123456789012.\r");
        QTest::newRow("RDC4 GBK") << "btn_Write_RDC4" << "edt_GSM_SEVPH4" << "中文" << QByteArray("$SETP=86,\xD6\xD0\xCE\xC4.\r");
        QTest::newRow("SETPH1 empty") << "btn_Write_SETPH1" << "edt_GSM_SETPH1" << "" << QByteArray("$SETP=40,.\r");
        QTest::newRow("SETPH2") << "btn_Write_SETPH2" << "edt_GSM_SETPH2" << "+8613900" << QByteArray("$SETP=46,+8613900.\r");
        QTest::newRow("SETPH3 six Chinese") << "btn_Write_SETPH3" << "edt_GSM_SETPH3" << "一二三四五六" << QByteArray("$SETP=52,\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9.\r");
        QTest::newRow("SETPH4") << "btn_Write_SETPH4" << "edt_GSM_SETPH4" << "1" << QByteArray("$SETP=58,1.\r");
    }
    void phoneNumberWrites() {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QByteArray, line);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        // Polling on but sending nothing: the command must not suspend it.
        f->chk_AutoRead->setChecked(false);
        f->Timer1->setEnabled(true);
        f->findChild<QLineEdit *>(edit)->setText(text);
        StatusLog status(f, t.peer);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(f->findChild<QAbstractButton *>(button), Qt::LeftButton);
        // No wait at all, where a suspension alone would take 2000 ms.
        QVERIFY(clock.elapsed() < 1000);
        // The test waits for the command's bytes, then 150 ms more, so that anything sent after
        // them would also be compared.
        QVERIFY(t.peer.waitForBytes(int(line.size()), 2000));
        PauseMs(150);
        QCOMPARE(t.peer.receivedBytes(), line);
        // No status texts are expected, because this command sends outside the "Writing..."/"Done"
        // exchange.
        QVERIFY(status.entries.isEmpty());
        // The timer is still running after the send, so polling was never suspended.
        QVERIFY(f->Timer1->isActive());
    }

    void saveCommand_data() {
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("port open") << true << QByteArray("$SAVE\r")
                                   << QStringList({"Sending...", "已发送"});
        // Refused, with a message, and never "Done".
        QTest::newRow("port closed") << false << QByteArray() << QStringList({"端口已关闭"});
    }
    void saveCommand() {
        QFETCH(bool, portOpen);
        QFETCH(QByteArray, line);
        QFETCH(QStringList, texts);
        WindowOnPty t;
        if (portOpen)
            QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        StatusLog status(f, t.peer);
        BoxCatcher boxes;
        QTest::mouseClick(f->btn_SavePars, Qt::LeftButton);
        PauseMs(100);
        // When the port is closed nothing reaches the peer; only the closed-port status and one
        // box appear.
        QCOMPARE(t.peer.receivedBytes(), line);
        QCOMPARE(status.texts(), texts);
        QCOMPARE(boxes.texts.size(), portOpen ? 0 : 1);
        // The second status follows the first by at least 1000 ms, less the slack.
        if (portOpen)
            QVERIFY(status.entries[1].ms - status.entries[0].ms >= 1000 - kSlack);
    }

    // Four writes under one suspension: no poll between them, the first after the 2000 ms
    // settle when polling was on, a last 1000 ms wait, then polling as it was.
    void smsCentreWrite_data() {
        QTest::addColumn<bool>("pollingOn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QList<int>>("values");
        // For "8612345678901" the leading 86 is dropped and the remaining eleven digits are packed
        // four to a register: 1234, 5678, and 901 padded with F. The ticked box gives 1 in
        // register 107.
        QTest::newRow("polling on, ticked")
            << true << "8612345678901" << true << QList<int>{0x1234, 0x5678, 0x901F, 1};
        // Typed as people write it: the "+" and blanks go, the digits stay.
        QTest::newRow("polling off, unticked, typed with + and blanks")
            << false << "+86 98765432100" << false << QList<int>{0x9876, 0x5432, 0x100F, 0};
    }
    void smsCentreWrite() {
        QFETCH(bool, pollingOn);
        QFETCH(QString, text);
        QFETCH(bool, ticked);
        QFETCH(QList<int>, values);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        // The test relies on automatic reading being ticked in a fresh window, so Timer1 alone
        // decides whether polling is on.
        QVERIFY(f->chk_AutoRead->isChecked());
        f->Timer1->setEnabled(pollingOn);
        f->edt_SMSC->setText(text);
        f->chk_UesSMSC->setChecked(ticked);
        Echoer logger(t.peer);
        StatusLog status(f, t.peer);
        const qint64 click = t.peer.elapsed();
        QTest::mouseClick(f->btn_Write_SMSC, Qt::LeftButton);
        // The click returns only after the last wait, so back − click measures the whole sequence.
        const qint64 back = t.peer.elapsed();
        // Polling ends as it began: running when it was on, still stopped when it was off.
        QCOMPARE(f->Timer1->isActive(), pollingOn);
        const auto frames = requestFrames(t.peer.received());
        QList<QByteArray> expected;
        for (int k = 0; k < 4; ++k)
            expected << frames::writeRequest(255, 104 + k, values[k]);
        QCOMPARE(frameBytes(frames), expected);
        QCOMPARE(t.peer.receivedBytes(), expected.join());
        // With polling on, frame k is due 2000 + 1000k ms after the click, so frame 3 comes at
        // 5000 ms. Its 1000 ms wait and the final 1000 ms bring the click's return to at least
        // 7000 − 60 ms.
        const qint64 settle = pollingOn ? 2000 : 0;
        QVERIFY2(frames[0].ms - click >= settle - kSlack, qPrintable(QString::number(frames[0].ms - click)));
        // The first frame must come within a second after the settle.
        QVERIFY(frames[0].ms - click < settle + 1000);
        // One suspension for all four: 1000 ms apart, never another 2000 ms settle. The lower
        // bound counts from the click: a frame the busy peer notes late would shorten the gap
        // after it, but no frame is noted before it was sent.
        for (int k = 1; k < 4; ++k)
            QVERIFY2(frames[k].ms - click >= settle + k * 1000 - kSlack,
                     qPrintable(QString::number(frames[k].ms - click)));
        // At most 3900 ms from the first frame to the last rules out any extra settle or wait
        // between them.
        QVERIFY2(frames[3].ms - frames[0].ms < 3900, qPrintable(QString::number(frames[3].ms - frames[0].ms)));
        QVERIFY2(back - click >= settle + 3000 + 2000 - kSlack, qPrintable(QString::number(back - click)));
        QStringList texts;
        for (int k = 0; k < 4; ++k)
            texts << "Writing..." << "Done";
        QCOMPARE(status.texts(), texts);
    }

    // Counter resets write 0; "归零" clears both halves of the pulse count, high half first.
    void counterResets_data() {
        // The pulse reset button writes 119 and then 120; double-clicking the pulse label writes
        // only 120, and the record label writes only 118.
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<QList<int>>("regs");
        QTest::newRow("btn_PulsTo0") << "btn_PulsTo0" << false << QList<int>{119, 120};
        QTest::newRow("lbl_Puls") << "lbl_Puls" << true << QList<int>{120};
        QTest::newRow("lbl_RcdNum") << "lbl_RcdNum" << true << QList<int>{118};
    }
    void counterResets() {
        QFETCH(QString, control);
        QFETCH(bool, doubleClick);
        QFETCH(QList<int>, regs);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        QWidget *w = f->findChild<QWidget *>(control);
        QVERIFY(w);
        // Answers yes to every question box and records its text. Each control asks exactly once,
        // even btn_PulsTo0 with its two writes.
        QuestionAnswer yes(true); // each asks first
        const qint64 click = t.peer.elapsed();
        if (doubleClick)
            QTest::mouseDClick(w, Qt::LeftButton);
        else
            QTest::mouseClick(w, Qt::LeftButton);
        QCOMPARE(yes.texts.size(), 1);
        const auto frames = requestFrames(t.peer.received());
        QList<QByteArray> expected;
        for (int reg : regs)
            expected << frames::writeRequest(255, reg, 0);
        QCOMPARE(frameBytes(frames), expected);
        QCOMPARE(t.peer.receivedBytes(), expected.join());
        // Each later write comes at least k × 1000 ms after the click, less the slack; the second
        // pulse register comes at 940 ms or later.
        for (qsizetype k = 1; k < frames.size(); ++k)
            QVERIFY2(frames[k].ms - click >= k * 1000 - kSlack,
                     qPrintable(QString::number(frames[k].ms - click)));
    }

    // Refused input: one box, nothing on the line, no exchange begun, polling untouched.
    void refusedWrites_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message"); // empty: any text
        const auto bad = [](const QString &s) {
            return QStringLiteral("'%1' is not a valid integer value").arg(s);
        };
        // A conversion failure gives this exact message. The rows cover letters, empty text, a
        // trailing blank, a value beyond 32 bits and a combo's layout text.
        QTest::newRow("letters") << "btn_Write_EquId" << "edt_EquId" << int(Edit) << "abc" << bad("abc");
        QTest::newRow("empty") << "btn_Write_Inte" << "edt_INTE" << int(Edit) << "" << bad("");
        QTest::newRow("trailing blank") << "Button1" << "edt_DsCount" << int(Edit) << "12 " << bad("12 ");
        QTest::newRow("beyond 32 bits") << "btn_Write_Time1" << "edt_Time1" << int(Edit) << "99999999999" << bad("99999999999");
        // Values that convert but fall outside 0..65535 (70000, -1 and a typed 65536), and a combo
        // with no item, are refused with a message of any non-empty text.
        QTest::newRow("70000") << "btn_Write_Time1" << "edt_Time1" << int(Edit) << "70000" << "";
        QTest::newRow("-1") << "btn_Write_Time2" << "edt_Time2" << int(Edit) << "-1" << "";
        QTest::newRow("65536 typed") << "btn_Write_DsType2" << "cbb_DsType02" << int(TypeText) << "65536" << "";
        QTest::newRow("layout text") << "btn_Write_DsType1" << "cbb_DsType01" << int(TypeText) << "cbb_DsType01" << bad("cbb_DsType01");
        QTest::newRow("no item") << "btn_Write_RM" << "cbb_RM" << int(SelectIndex) << "-1" << "";
        // A text field holds at most twelve bytes after GBK conversion. Thirteen digits, or seven
        // Chinese characters at 14 bytes, are refused, while six Chinese characters are written.
        QTest::newRow("13 bytes") << "btn_Write_SETPH1" << "edt_GSM_SETPH1" << int(Edit) << "1234567890123" << "";
        QTest::newRow("7 Chinese, 14 bytes") << "btn_Write_RDC2" << "edt_GSM_SEVPH2" << int(Edit) << "一二三四五六七" << "";
        const auto smsc = [](const QString &s) {
            return QStringLiteral("短信中心号码“%1”无效，应为 +86 加 11 位号码，例如 +8613800100500。").arg(s);
        };
        // The SMS centre must be 86 plus eleven digits. Twelve characters, or a letter among
        // thirteen, give this message quoting the text.
        QTest::newRow("SMSC 12 characters") << "btn_Write_SMSC" << "edt_SMSC" << int(Edit) << "861234567890" << smsc("861234567890");
        QTest::newRow("SMSC letter") << "btn_Write_SMSC" << "edt_SMSC" << int(Edit) << "86123456789A1" << smsc("86123456789A1");
    }
    void refusedWrites() {
        QFETCH(QString, button);
        QFETCH(QString, source);
        QFETCH(int, kind);
        QFETCH(QString, input);
        QFETCH(QString, message);
        WindowOnPty t;
        QVERIFY(t.openPort());
        TForm_Main *f = t.w();
        f->GroupBox2->setEnabled(true);
        // Polling on, its ticks silent: a suspension would show as the timer stopping.
        f->chk_AutoRead->setChecked(false);
        f->Timer1->setEnabled(true);
        // A known status text lets panel 5 reveal any status that the refused write might set.
        f->SetStatusText("idle");
        fillSource(f, source, kind, input);
        StatusLog status(f, t.peer);
        BoxCatcher boxes;
        QTest::mouseClick(f->findChild<QAbstractButton *>(button), Qt::LeftButton);
        // Checked right after the click and again after 200 ms: polling is never suspended, not
        // even briefly.
        QVERIFY(f->Timer1->isActive());
        PauseMs(200);
        QCOMPARE(boxes.texts.size(), 1);
        if (message.isEmpty())
            QVERIFY(!boxes.texts[0].isEmpty());
        else
            QCOMPARE(boxes.texts[0], message);
        // Nothing reaches the peer, and no status change is recorded.
        QVERIFY(t.peer.received().isEmpty());
        QVERIFY(status.entries.isEmpty());
        QCOMPARE(f->StatusBar1->panelText(5), QStringLiteral("idle"));
        QVERIFY(f->Timer1->isActive());
    }
};

QUORVEL_UI_TEST_MAIN(TestDevice)
#include "tst_ui_device.moc"
