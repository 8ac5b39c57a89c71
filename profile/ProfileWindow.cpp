#include "profile/ProfileWindow.h"

#include "app/MainFrm.h"
#include "app/StrToInt.h"
#include "app/TApplication.h"
#include "device/Format.h"
#include "device/Quorvel.h"
#include "link/PauseMs.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Below the SMS-mode row and beside the GPRS button of the system page, where the layout
// leaves room: nothing existing moves.
const QRect kSaveGeometry(90, 284, 80, 22);
const QRect kLoadGeometry(176, 284, 80, 22);

// Fixed waits of the window's own exchanges: one second for the answer.
constexpr int kReplyWaitMs = 1000;

QString shown(const profile::ParamDef &def, const profile::Value &v) {
    return profile::displayValue(def, v);
}

} // namespace

TForm_ProfileDiff::TForm_ProfileDiff(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_ProfileDiff"));
    setWindowTitle(tr("载入配置"));
    auto *layout = new QVBoxLayout(this);
    lbl_File = new QLabel(this);
    lbl_File->setObjectName(QStringLiteral("lbl_File"));
    lbl_File->setTextFormat(Qt::PlainText);
    lbl_File->setWordWrap(true);
    grd_Diff = new QTableWidget(0, 3, this);
    grd_Diff->setObjectName(QStringLiteral("grd_Diff"));
    grd_Diff->setHorizontalHeaderLabels({tr("参数"), tr("上次读取"), tr("文件中")});
    grd_Diff->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grd_Diff->verticalHeader()->setVisible(false);
    grd_Diff->horizontalHeader()->setStretchLastSection(true);
    btns = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btns->setObjectName(QStringLiteral("btns"));
    btns->button(QDialogButtonBox::Ok)->setText(tr("写入"));
    btns->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(btns, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(btns, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(lbl_File);
    layout->addWidget(grd_Diff);
    layout->addWidget(btns);
    resize(520, 360);
}

void TForm_ProfileDiff::ShowDifferences(const QString &file,
                                        const QList<profile::Difference> &differences) {
    lbl_File->setText(tr("%1\n以下 %2 项与上次读取的参数不同，写入吗？")
                          .arg(QDir::toNativeSeparators(file))
                          .arg(differences.size()));
    grd_Diff->setRowCount(int(differences.size()));
    for (int row = 0; row < differences.size(); ++row) {
        const auto &d = differences[row];
        // QTableWidgetItem shows plain text: device text is never taken as markup.
        grd_Diff->setItem(row, 0, new QTableWidgetItem(QString::fromLatin1(d.def->name)));
        grd_Diff->setItem(row, 1, new QTableWidgetItem(shown(*d.def, d.current)));
        grd_Diff->setItem(row, 2, new QTableWidgetItem(shown(*d.def, d.wanted)));
    }
    grd_Diff->resizeColumnsToContents();
}

ProfileButtons::ProfileButtons(TForm_Main *form) : QObject(form), m_form(form) {
    setObjectName(QStringLiteral("ProfileButtons"));
    btn_SaveProfile = new QPushButton(tr("保存配置"), form->TabSheet1);
    btn_SaveProfile->setObjectName(QStringLiteral("btn_SaveProfile"));
    btn_SaveProfile->setGeometry(kSaveGeometry);
    btn_LoadProfile = new QPushButton(tr("载入配置"), form->TabSheet1);
    btn_LoadProfile->setObjectName(QStringLiteral("btn_LoadProfile"));
    btn_LoadProfile->setGeometry(kLoadGeometry);
    // Both work on the last system read: nothing to save or compare before one.
    btn_SaveProfile->setEnabled(false);
    btn_LoadProfile->setEnabled(false);
    Form_ProfileDiff = new TForm_ProfileDiff(form);

    connect(form, &TForm_Main::systemBlockShown, this, [this] {
        ++m_systemReads;
        btn_SaveProfile->setEnabled(!m_busy);
        btn_LoadProfile->setEnabled(!m_busy);
    });
    connect(form, &TForm_Main::sensorBlockShown, this, [this] { m_sensorsRead = true; });
    connect(btn_SaveProfile, &QPushButton::clicked, this,
            [this] { Guard([&] { btn_SaveProfileClick(); }); });
    connect(btn_LoadProfile, &QPushButton::clicked, this,
            [this] { Guard([&] { btn_LoadProfileClick(); }); });
}

void ProfileButtons::btn_SaveProfileClick() {
    const QString path =
        QFileDialog::getSaveFileName(m_form, tr("保存配置"), QString(), tr("参数配置 (*.json)"));
    if (!path.isEmpty())
        SaveProfileTo(path);
}

void ProfileButtons::btn_LoadProfileClick() {
    const QString path = QFileDialog::getOpenFileName(m_form, tr("载入配置"), QString(),
                                                      tr("参数配置 (*.json);;所有文件 (*)"));
    if (!path.isEmpty())
        LoadProfileFrom(path);
}

void ProfileButtons::SaveProfileTo(const QString &path) {
    QStringList skipped;
    const auto p = profile::profileFromDevice(DevPar, false, m_sensorsRead,
                                              QDateTime::currentDateTimeUtc(), &skipped);
    // Whole or not at all: a temporary file beside the target, renamed over it.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(profile::writeProfile(p)) < 0 || !f.commit())
        throw EQuorvelError(
            tr("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), f.errorString()));
    QString text =
        tr("已保存 %1 项参数到 %2").arg(p.params.size()).arg(QDir::toNativeSeparators(path));
    if (!m_sensorsRead)
        text += tr("\n传感器类型和数量尚未读取，未保存");
    if (!skipped.isEmpty())
        text += tr("\n未保存（记录仪中的值无法写回）：\n") + skipped.join(u'\n');
    TApplication::ShowMessage(text);
}

void ProfileButtons::LoadProfileFrom(const QString &path) {
    if (m_busy)
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQuorvelError(
            tr("无法读取 %1：%2").arg(QDir::toNativeSeparators(path), f.errorString()));
    profile::ParseError err;
    const auto p = profile::parseProfile(f.readAll(), &err);
    if (!p)
        throw EQuorvelError(
            tr("%1 第 %2 行：%3").arg(QFileInfo(path).fileName()).arg(err.line).arg(err.reason));
    const auto differences = profile::diff(*p, DevPar, m_sensorsRead);
    bool sensorFields = false;
    for (const auto &e : p->params)
        sensorFields = sensorFields || e.def->block == profile::Block::Sensor;
    QString note;
    if (sensorFields && !m_sensorsRead)
        note = tr("\n（传感器类型和数量尚未读取，未比较，也不写入）");
    if (differences.isEmpty()) {
        TApplication::ShowMessage(tr("文件中的参数与上次读取的相同，无需写入") + note);
        return;
    }
    Form_ProfileDiff->ShowDifferences(path, differences);
    if (Form_ProfileDiff->exec() != QDialog::Accepted)
        return;

    m_busy = true;
    btn_SaveProfile->setEnabled(false);
    btn_LoadProfile->setEnabled(false);
    const auto steps = profile::applyPlan(differences);
    int written = 0;
    bool completed = false;
    int readsBefore = 0;
    try {
        completed = WriteSteps(steps, &written);
        readsBefore = m_systemReads;
        ReadBack(sensorFields && m_sensorsRead);
    } catch (...) {
        m_busy = false;
        btn_SaveProfile->setEnabled(true);
        btn_LoadProfile->setEnabled(true);
        throw;
    }
    m_busy = false;
    btn_SaveProfile->setEnabled(true);
    btn_LoadProfile->setEnabled(true);

    const auto left = profile::diff(*p, DevPar, m_sensorsRead);
    QString text = completed ? tr("已写入 %1 项").arg(differences.size())
                             : tr("已取消：完成了 %1/%2 次写入").arg(written).arg(steps.size());
    if (m_systemReads == readsBefore) {
        text += tr("，但读回系统参数时记录仪无应答，无法核对");
    } else if (left.isEmpty()) {
        text += tr("，读回核对无误");
    } else {
        text += tr("，读回后以下 %1 项与文件不同：").arg(left.size());
        for (const auto &d : left)
            text += tr("\n%1：记录仪为“%2”，文件中为“%3”")
                        .arg(QLatin1StringView(d.def->name), shown(*d.def, d.current),
                             shown(*d.def, d.wanted));
    }
    TApplication::ShowMessage(text + note);
}

bool ProfileButtons::WriteSteps(const QList<profile::Step> &steps, int *written) {
    QProgressDialog progress(tr("正在写入参数..."), tr("取消"), 0, int(steps.size()), m_form);
    progress.setObjectName(QStringLiteral("dlg_ProfileProgress"));
    progress.setWindowTitle(tr("载入配置"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    // One suspension around the whole sequence, as the SMS-centre write does: no poll
    // request falls between the writes, and each write finds polling off.
    const bool wasOn = m_form->SuspendPolling();
    bool completed = true;
    for (int k = 0; k < steps.size(); ++k) {
        if (progress.wasCanceled()) {
            completed = false;
            break;
        }
        const profile::Step &s = steps[k];
        progress.setLabelText(tr("正在写入 %1 (%2/%3)...")
                                  .arg(QLatin1StringView(s.def->name))
                                  .arg(k + 1)
                                  .arg(steps.size()));
        if (s.kind == profile::Step::Kind::Register) {
            m_form->WriteRegister(DevAddr, s.reg, s.value);
        } else {
            // The phone-number path: four pieces back to back, then the exchange's wait so
            // the logger has taken the line before the next request.
            for (const QByteArray &piece : quorvel::setpPieces(s.reg, s.text))
                m_form->SendText(piece);
            PauseMs(kReplyWaitMs);
        }
        *written = k + 1;
        progress.setValue(k + 1);
    }
    if (progress.wasCanceled())
        completed = *written == steps.size() && completed;
    m_form->RestorePolling(wasOn);
    return completed;
}

void ProfileButtons::ReadBack(bool withSensors) {
    m_form->btn_ReadSysParsClick();
    if (withSensors) {
        m_form->btn_ReadSensorClick();
        PauseMs(kReplyWaitMs);
    }
}

ProfileButtons *AddProfileButtons(TForm_Main *form) {
    return new ProfileButtons(form);
}
