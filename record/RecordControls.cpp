/*
 * Adds a record button, an export button and a state label to a column of the window and drives
 * them from the window's accepted blocks. While recording, each accepted sensor block becomes a
 * CSV row stamped with its arrival time, and a single-shot timer asks the recorder to sync
 * whenever it reports a sync due. The last accepted system block is kept for export, which stays
 * disabled until the first one arrives. A failed recording stops the timer, refreshes the label
 * and shows a message.
 */
#include "record/RecordControls.h"

#include "app/TApplication.h"
#include "files/SafeFile.h"
#include "i18n/Retranslate.h"
#include "record/Export.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace record {

RecordControls::RecordControls(seams::BlockView *blocks, QVBoxLayout *column, QWidget *parent)
    : QObject(parent) {
    // Both click handlers ask for their file names only through this member.
    m_askFileName = [parent](const QString &caption, const QString &filter, QString *selected,
                             QFileDialog::Options options) {
        return TApplication::AskSaveFileName(parent, caption, filter, selected, options);
    };
    QWidget *side = column->parentWidget();
    m_record = new QPushButton(side);
    m_record->setObjectName(QStringLiteral("btn_Record"));
    m_export = new QPushButton(side);
    m_export->setObjectName(QStringLiteral("btn_ExportPars"));
    m_export->setEnabled(false); // until a good system block was read
    m_state = new QLabel(side);
    m_state->setObjectName(QStringLiteral("lbl_RecordState"));
    m_state->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);
    column->addWidget(m_record);
    column->addWidget(m_export);
    column->addWidget(m_state);
    // showState runs in the same lambda, so the record button's text and the state label are set
    // along with the export text.
    i18n::keepTranslated(m_export, [this] {
        m_export->setText(QCoreApplication::translate("Record", "导出参数…"));
        showState();
    });

    m_sync.setSingleShot(true);
    connect(&m_sync, &QTimer::timeout, this, [this] {
        Guard([this] {
            // A failed sync goes to recordingFailed; a good one rearms the timer for the next sync
            // due.
            if (!m_recorder.syncIfDue())
                recordingFailed();
            else
                armSync();
        });
    });

    connect(m_record, &QPushButton::clicked, this, [this] {
        Guard([this] {
            // The same button stops a running recording and otherwise starts a new one.
            if (m_recorder.isRecording()) {
                stopRecording();
                return;
            }
            // An existing name is not overwritten: the recording goes to a new name beside it.
            const QString path =
                m_askFileName(QCoreApplication::translate("Record", "记录到 CSV 文件"),
                              QCoreApplication::translate("Record", "CSV 文件 (*.csv)"), nullptr,
                              QFileDialog::DontConfirmOverwrite);
            // An empty path means the dialog was cancelled; nothing starts.
            if (!path.isEmpty())
                startRecording(files::withSuffix(path, QStringLiteral(".csv")));
        });
    });
    connect(m_export, &QPushButton::clicked, this, [this] { Guard([this] { exportClicked(); }); });
    connect(blocks, &seams::BlockView::systemAccepted, this, [this, blocks] {
        m_pars = blocks->system();
        m_export->setEnabled(true);
    });
    connect(blocks, &seams::BlockView::sensorAccepted, this,
            [this, blocks] { sensorBlockAccepted(blocks->sensor()); });
}

void RecordControls::exportClicked() {
    QString filter;
    const QString path = m_askFileName(
        QCoreApplication::translate("Record", "导出系统参数"),
        QCoreApplication::translate("Record", "CSV 文件 (*.csv)") + QStringLiteral(";;") +
            QCoreApplication::translate("Record", "JSON 文件 (*.json)"),
        &filter, {});
    if (path.isEmpty())
        return;
    // The format follows the filter chosen in the dialog; exportSystemParameters decides again
    // from the target's extension.
    const bool json = filter.contains(QStringLiteral("*.json"));
    const QString target =
        files::withSuffix(path, json ? QStringLiteral(".json") : QStringLiteral(".csv"));
    if (!TApplication::MayReplace(path, target))
        return;
    exportSystemParameters(target);
}

bool RecordControls::startRecording(const QString &wanted) {
    if (!m_recorder.start(wanted, sensorColumns())) {
        TApplication::ShowMessage(
            QCoreApplication::translate("Record", "无法开始记录到 %1：%2").arg(wanted, m_recorder.errorString()));
        showState();
        return false;
    }
    armSync();
    showState();
    return true;
}

void RecordControls::stopRecording() {
    // The timer stops first so no sync fires on a stopped recorder; stop() returns false when its
    // last write could not be synced, which is then reported.
    m_sync.stop();
    const bool synced = m_recorder.stop();
    showState();
    if (!synced)
        TApplication::ShowMessage(QCoreApplication::translate("Record", "写入 %1 失败：%2")
                                      .arg(m_recorder.fileName(), m_recorder.errorString()));
}

void RecordControls::sensorBlockAccepted(const TQuorvelPAR &par) {
    if (!m_recorder.isRecording())
        return;
    // Each row gets the time the block was accepted here, not a time from the logger.
    if (!m_recorder.append(QDateTime::currentDateTime(), sensorValues(par))) {
        recordingFailed();
        return;
    }
    armSync();
    showState();
}

void RecordControls::armSync() {
    // A negative delay means no sync is pending; 0 fires on the next turn of the event loop.
    const qint64 due = m_recorder.msUntilSyncDue();
    if (due < 0)
        m_sync.stop();
    else
        m_sync.start(int(due));
}

void RecordControls::recordingFailed() {
    m_sync.stop();
    showState();
    // fileLost tells a removed or renamed file from a failed write; only the failed write reports
    // the count of complete rows kept.
    if (m_recorder.fileLost())
        TApplication::ShowMessage(
            QCoreApplication::translate("Record", "记录文件 %1 已被删除或改名，记录已停止。")
                .arg(m_recorder.fileName()));
    else
        TApplication::ShowMessage(
            QCoreApplication::translate(
                "Record", "写入 %1 失败：%2\n记录已停止，文件中保留此前完整的 %3 行。")
                .arg(m_recorder.fileName(), m_recorder.errorString())
                .arg(m_recorder.rows()));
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
    // The extension, in any letter case, picks the format: "PARS.JSON" gives JSON.
    const bool json = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    const QString error =
        writeWholeFile(path, json ? systemParametersJson(m_pars) : systemParametersCsv(m_pars));
    if (!error.isEmpty()) {
        TApplication::ShowMessage(QCoreApplication::translate("Record", "无法导出到 %1：%2").arg(path, error));
        return false;
    }
    return true;
}

void installRecordControls(seams::BlockView *blocks, QVBoxLayout *column, QWidget *parent) {
    // The parent owns the controls through QObject, so no pointer is kept; the object name lets
    // them be found with findChild.
    auto *controls = new RecordControls(blocks, column, parent);
    controls->setObjectName(QStringLiteral("RecordControls"));
}

} // namespace record
