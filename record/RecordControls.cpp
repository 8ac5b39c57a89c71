#include "record/RecordControls.h"

#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "device/Quorvel.h"
#include "record/Export.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace record {

namespace {
} // namespace

RecordControls::RecordControls(TForm_Main *form) : QObject(form), m_form(form) {
    QWidget *side = form->findChild<QWidget *>(QStringLiteral("pnl_TrendSide"));
    auto *column = qobject_cast<QVBoxLayout *>(side->layout());
    m_record = new QPushButton(side);
    m_record->setObjectName(QStringLiteral("btn_Record"));
    m_export = new QPushButton(QCoreApplication::translate("Record", "导出参数…"), side);
    m_export->setObjectName(QStringLiteral("btn_ExportPars"));
    m_export->setEnabled(false); // until a system block was read
    m_state = new QLabel(side);
    m_state->setObjectName(QStringLiteral("lbl_RecordState"));
    m_state->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);
    column->addWidget(m_record);
    column->addWidget(m_export);
    column->addWidget(m_state);
    showState();

    connect(m_record, &QPushButton::clicked, this, [this] {
        Guard([this] {
            if (m_recorder.isRecording()) {
                stopRecording();
                return;
            }
            // An existing name is not overwritten: the recording goes to a new name beside it.
            const QString path = QFileDialog::getSaveFileName(
                m_form, QCoreApplication::translate("Record", "记录到 CSV 文件"), QString(), QCoreApplication::translate("Record", "CSV 文件 (*.csv)"), nullptr,
                QFileDialog::DontConfirmOverwrite);
            if (!path.isEmpty())
                startRecording(path);
        });
    });
    connect(m_export, &QPushButton::clicked, this, [this] {
        Guard([this] {
            QString filter;
            const QString path = QFileDialog::getSaveFileName(
                m_form, QCoreApplication::translate("Record", "导出系统参数"), QString(),
                QCoreApplication::translate("Record", "CSV 文件 (*.csv)") + QStringLiteral(";;") + QCoreApplication::translate("Record", "JSON 文件 (*.json)"), &filter);
            if (path.isEmpty())
                return;
            const bool json = filter.contains(QStringLiteral("*.json"));
            exportSystemParameters(
                QFileInfo(path).suffix().isEmpty()
                    ? path + (json ? QStringLiteral(".json") : QStringLiteral(".csv"))
                    : path);
        });
    });
    connect(form, &TForm_Main::systemBlockShown, m_export, [this] { m_export->setEnabled(true); });
    connect(form, &TForm_Main::sensorBlockShown, this, &RecordControls::sensorBlockShown);
}

bool RecordControls::startRecording(const QString &wanted) {
    if (!m_recorder.start(wanted, sensorColumns())) {
        TApplication::ShowMessage(
            QCoreApplication::translate("Record", "无法开始记录到 %1：%2").arg(wanted, m_recorder.errorString()));
        showState();
        return false;
    }
    showState();
    return true;
}

void RecordControls::stopRecording() {
    m_recorder.stop();
    showState();
}

void RecordControls::sensorBlockShown() {
    if (!m_recorder.isRecording())
        return;
    if (!m_recorder.append(QDateTime::currentDateTime(), sensorValues(DevPar))) {
        showState();
        TApplication::ShowMessage(QCoreApplication::translate("Record", "写入 %1 失败：%2\n记录已停止，文件中保留此前完整的 %3 行。")
                                      .arg(m_recorder.fileName(), m_recorder.errorString())
                                      .arg(m_recorder.rows()));
        return;
    }
    showState();
}

void RecordControls::showState() {
    m_record->setText(m_recorder.isRecording() ? QCoreApplication::translate("Record", "停止记录") : QCoreApplication::translate("Record", "开始记录…"));
    m_state->setText(m_recorder.isRecording()
                         ? QCoreApplication::translate("Record", "记录到 %1：%2 行")
                               .arg(QFileInfo(m_recorder.fileName()).fileName())
                               .arg(m_recorder.rows())
                         : QString());
}

bool RecordControls::exportSystemParameters(const QString &path) {
    const bool json = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    const QString error =
        writeWholeFile(path, json ? systemParametersJson(DevPar) : systemParametersCsv(DevPar));
    if (!error.isEmpty()) {
        TApplication::ShowMessage(QCoreApplication::translate("Record", "无法导出到 %1：%2").arg(path, error));
        return false;
    }
    return true;
}

void installRecordControls(TForm_Main *form) {
    auto *controls = new RecordControls(form);
    controls->setObjectName(QStringLiteral("RecordControls"));
}

} // namespace record
