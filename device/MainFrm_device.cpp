// Showing the two register blocks, and every parameter write.
#include "app/MainFrm.h"
#include "app/StrToInt.h"
#include "app/TApplication.h"
#include "device/Format.h"
#include "device/Quorvel.h"
#include "link/Gbk.h"
#include "link/PauseMs.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QLocale>

namespace {

// A register holds 16 bits, so 0..65535 is the range a write accepts.
constexpr int kRegisterMax = 0xFFFF;
constexpr int kPhoneFieldBytes = 2 * quorvel::kPhoneRegs;

QString decimal(std::int32_t v) { return QString::number(v); }

// A register holds 16 bits: a value that would be cut on the wire is refused before
// anything is sent.
std::int32_t registerValue(const QString &text) {
    const std::int32_t v = StrToInt(text);
    // Checked before any write: "70000" and "-1" are both refused, with the field's text in the
    // message.
    if (v < 0 || v > kRegisterMax)
        throw EQuorvelError(
            QCoreApplication::translate("TForm_Main", "%1 超出寄存器范围 0..65535，未发送")
                .arg(text));
    return v;
}

} // namespace

// The path is AppPath plus the relative name. An unreadable image throws EFOpenError with the
// reader's reason and leaves the label's earlier picture in place.
void TForm_Main::LoadPicture(QLabel *picture, const QString &relativePath) {
    const QString file = AppPath + relativePath;
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull())
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(file), reader.errorString()));
    picture->setPixmap(QPixmap::fromImage(image));
}

bool TForm_Main::DecodeSystemBlock(const QByteArray &frame, int length) {
    // Only the first length bytes are decoded. On failure this returns before any widget changes,
    // so the window keeps the last good values.
    if (!quorvel::decodeSystemBlock(QByteArrayView(frame.constData(), length), DevPar))
        return false;
    const TQuorvelPAR &p = DevPar;
    edt_EquAddr->setText(decimal(p.EquAddr));
    edt_EquId->setText(decimal(p.EquId));
    edt_INTE->setText(decimal(p.Inte));
    lbl_DateTime->setText(quorvel::dateText(p.ClockYearMonth, p.ClockDayHour, p.ClockMinSec));
    edt_Time1->setText(decimal(p.Time1));
    edt_Time2->setText(decimal(p.Time2));
    // An index the list does not have clears the selection rather than pointing past the end.
    const auto select = [](QComboBox *list, int index) {
        list->setCurrentIndex(index < list->count() ? index : -1);
    };
    select(cbb_RM, p.RM);
    select(cbb_DataPro, p.DataPro);
    select(cbb_SmsType, p.SmsType);
    // Company and phone fields are GBK bytes; the SMS centre is plain digits, read as Latin-1.
    lbl_Company->setText(fromGbk(p.Company));
    lbl_HWVer->setText(decimal(p.HWVer));
    lbl_SFVer->setText(decimal(p.SFVer));
    chk_UesSMSC->setChecked(p.UseSMSC);
    edt_SMSC->setText(QString::fromLatin1(p.SMSC));
    edt_GSM_SEVPH1->setText(fromGbk(p.SEVPH1));
    edt_GSM_SEVPH2->setText(fromGbk(p.SEVPH2));
    edt_GSM_SEVPH3->setText(fromGbk(p.SEVPH3));
    edt_GSM_SEVPH4->setText(fromGbk(p.SEVPH4));
    edt_GSM_SETPH1->setText(fromGbk(p.SETPH1));
    edt_GSM_SETPH2->setText(fromGbk(p.SETPH2));
    edt_GSM_SETPH3->setText(fromGbk(p.SETPH3));
    edt_GSM_SETPH4->setText(fromGbk(p.SETPH4));
    edt_Ghost->setText(decimal(p.Ghost));
    // The pictures load last: if one is missing, the fields are already filled but the throw skips
    // systemBlockShown.
    LoadPicture(img_Roaming, quorvel::roamingPicture(p.NetStat));
    LoadPicture(img_GSM, quorvel::signalPicture(p.Signal));
    LoadPicture(img_GPRS, quorvel::gprsPicture(p.GprsStat));
    emit systemBlockShown();
    return true;
}

bool TForm_Main::DecodeSensorBlock(const QByteArray &frame, int length) {
    if (!quorvel::decodeSensorBlock(QByteArrayView(frame.constData(), length), DevPar))
        return false;
    const TQuorvelPAR &p = DevPar;
    const QString dp = QLocale().decimalPoint();
    // The locale's decimal point is used, falling back to '.' when the locale gives none.
    const QChar point = dp.isEmpty() ? QChar(u'.') : dp.front();
    const auto fixed = [point](double v) { return quorvel::formatFixed2(v, point); };
    // The voltage registers hold millivolts; dividing by 1000 shows volts.
    StatusBar1->setPanelText(0, tr("蓄电池电压：") + fixed(p.BatVolt / 1000) + u'V');
    StatusBar1->setPanelText(1, tr("太阳能电压：") + fixed(p.SolarVolt / 1000) + u'V');
    StatusBar1->setPanelText(2, tr("实时功耗：") + fixed(p.PowerCur) + QStringLiteral("mA"));
    StatusBar1->setPanelText(3, tr("充电功率：") + fixed(p.ChargeCur) + QStringLiteral("mA"));
    StatusBar1->setPanelText(4, tr("主板温度：") + fixed(p.BoardTemp) + QStringLiteral("℃"));
    lbl_RcdNum->setText(decimal(p.RcdNum));
    lbl_Puls->setText(decimal(p.Puls));
    lbl_VRef01->setText(decimal(p.VRef1));
    lbl_VRef02->setText(decimal(p.VRef2));
    lbl_VRef03->setText(decimal(p.VRef3));
    QLabel *const adc[16] = {lbl_ADC01, lbl_ADC02, lbl_ADC03, lbl_ADC04, lbl_ADC05, lbl_ADC06,
                                   lbl_ADC07, lbl_ADC08, lbl_ADC09, lbl_ADC10, lbl_ADC11, lbl_ADC12,
                                   lbl_ADC13, lbl_ADC14, lbl_ADC15, lbl_ADC16};
    QLabel *const ds[16] = {lbl_DS01, lbl_DS02, lbl_DS03, lbl_DS04, lbl_DS05, lbl_DS06,
                                  lbl_DS07, lbl_DS08, lbl_DS09, lbl_DS10, lbl_DS11, lbl_DS12,
                                  lbl_DS13, lbl_DS14, lbl_DS15, lbl_DS16};
    for (int k = 0; k < 16; ++k)
        adc[k]->setText(decimal(p.ADC[k]));
    for (int k = 0; k < 16; ++k)
        ds[k]->setText(decimal(p.DS[k]));
    QComboBox *const types[4] = {cbb_DsType01, cbb_DsType02, cbb_DsType03, cbb_DsType04};
    for (int k = 0; k < 4; ++k) {
        QComboBox *list = types[k];
        // A sensor type is matched by its text, not its index. A match changes the list only when
        // it differs from the current item.
        const int match = list->findText(decimal(p.DsType[k]), Qt::MatchExactly);
        if (match >= 0) {
            if (match != list->currentIndex())
                list->setCurrentIndex(match);
        } else if (list->currentIndex() >= 0) {
            list->setCurrentIndex(-1);
            list->setEditText(QString());
        }
    }
    edt_DsCount->setText(decimal(p.DsCount));
    emit sensorBlockShown();
    return true;
}

// The value of a field, or, when it is refused, the field marked and the error passed on
// with its text unchanged.
template <typename Read> static auto fieldValue(QWidget *field, Read read) {
    // Only EQuorvelError marks the field; anything else read() throws passes on with no mark.
    try {
        return read();
    } catch (const EQuorvelError &) {
        TForm_Main::MarkField(field);
        throw;
    }
}

void TForm_Main::WriteEditRegister(QLineEdit *edit, int reg) {
    // The range check runs before WriteRegister, so a refused value sends nothing.
    const std::int32_t value = fieldValue(edit, [&] { return registerValue(edit->text()); });
    WriteRegister(DevAddr, reg, value);
}

void TForm_Main::WriteListIndexRegister(QComboBox *list, int reg) {
    const int index = list->currentIndex();
    if (index < 0) {
        MarkField(list);
        throw EQuorvelError(tr("请先在列表中选择一项，未发送"));
    }
    // The item's index is written, not its text, so the list order must match the device's
    // numbering.
    WriteRegister(DevAddr, reg, index);
}

void TForm_Main::WriteListTextRegister(QComboBox *list, int reg) {
    // The list's current text, which may have been typed, is the value written.
    const std::int32_t value = fieldValue(list, [&] { return registerValue(list->currentText()); });
    WriteRegister(DevAddr, reg, value);
}

void TForm_Main::WritePhoneNumber(QLineEdit *edit, int firstReg) {
    // The length is counted in GBK bytes, where a Chinese character takes two.
    const QByteArray text = toGbk(edit->text());
    // The logger's field holds 6 registers; a longer text would spill into the next field.
    if (text.size() > kPhoneFieldBytes) {
        MarkField(edit);
        throw EQuorvelError(tr("号码“%1”超过 %2 字节，未发送")
                                .arg(edit->text())
                                .arg(kPhoneFieldBytes));
    }
    // Checked after validation, so a number that is too long is reported even when the port is
    // closed.
    RequirePortOpen();
    // Four pieces back to back, with no event handled between them.
    for (const QByteArray &piece : quorvel::setpPieces(firstReg, text))
        SendText(piece);
}

// The number written is the one shown: a typed "+86 138..." is shown as the logger holds
// it before it goes out.
void TForm_Main::btn_Write_SMSCClick() {
    QString error;
    const QString number = quorvel::normalizeSmsCentre(edt_SMSC->text(), &error);
    if (number.isEmpty()) {
        MarkField(edt_SMSC);
        throw EQuorvelError(error);
    }
    // Packing runs before the port check and before the field is changed, so text that fails
    // leaves the field as typed.
    const auto packed = quorvel::packSmsCentre(number);
    RequirePortOpen();
    edt_SMSC->setText(number);
    // Polling stays off for the four writes and the pause; wasOn brings back whatever state it had
    // before.
    const bool wasOn = SuspendPolling();
    const std::int32_t values[] = {packed[0], packed[1], packed[2],
                                   chk_UesSMSC->isChecked() ? 1 : 0};
    for (int k = 0; k < 4; ++k)
        if (WriteRegister(DevAddr, 104 + k, values[k]) == Outcome::PortClosed) {
            RestorePolling(wasOn);
            return;
        }
    PauseMs(1000);
    RestorePolling(wasOn);
}

namespace {
QString zeroRecordQuestion() {
    return TForm_Main::tr("确定要把记录仪的记录号清零吗？清零后不能恢复。");
}
QString zeroPulseQuestion() {
    return TForm_Main::tr("确定要把记录仪的脉冲计数清零吗？清零后不能恢复。");
}
} // namespace

void TForm_Main::btn_PulsTo0Click() {
    // The port is checked first, so no question is asked that could not be carried out.
    RequirePortOpen();
    if (!TApplication::Confirm(zeroPulseQuestion()))
        return;
    // Pulse count spans registers 119 and 120; if the first write finds the port closed, the
    // second is not tried.
    if (WriteRegister(DevAddr, 119, 0) == Outcome::PortClosed)
        return;
    WriteRegister(DevAddr, 120, 0);
}

void TForm_Main::lbl_PulsDblClick() {
    RequirePortOpen();
    // This path zeroes only register 120, the second of the two pulse-count registers.
    if (TApplication::Confirm(zeroPulseQuestion()))
        WriteRegister(DevAddr, 120, 0);
}

void TForm_Main::lbl_RcdNumDblClick() {
    RequirePortOpen();
    // Register 118 is the second of the two record-number registers, 117 and 118.
    if (TApplication::Confirm(zeroRecordQuestion()))
        WriteRegister(DevAddr, 118, 0);
}

// Sent with no confirmation step.
void TForm_Main::btn_SaveParsClick() { SendCommand(QByteArrayLiteral("$SAVE\r")); }
