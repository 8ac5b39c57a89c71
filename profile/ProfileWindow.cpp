/*
 * Adds two buttons to the system page that save the last good parameter read as a profile file and
 * load such a file into the logger, plus the dialog that lists what would change. Signals from the
 * block view keep snapshots of the last accepted system and sensor reads and count reads, accepted
 * and shown. Saving builds a profile from those snapshots. Loading parses a file, compares it with
 * the snapshots, lets the user confirm, then, with polling suspended, writes the plan step by
 * step, reads the blocks back to prove what landed and may send a save command. Text fields and
 * the save command are judged from raw line chunks collected in m_heard, which fills only while
 * m_listening is set.
 */
#include "profile/ProfileWindow.h"

#include "app/StrToInt.h"
#include "app/TApplication.h"
#include "device/Format.h"
#include "device/Quorvel.h"
#include "files/SafeFile.h"
#include "i18n/Retranslate.h"
#include "link/PauseMs.h"
#include "protocol/Frames.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Below the SMS-mode row and beside the GPRS button of the system page, where the layout
// leaves room: nothing existing moves.
const QRect kSaveGeometry(90, 284, 80, 22);
// Six pixels right of the save button, which ends at 90 + 80 = 170.
const QRect kLoadGeometry(176, 284, 80, 22);

// Fixed waits of the window's own exchanges: one second for the answer.
constexpr int kReplyWaitMs = 1000;
// A "$SETP=" field is read back within that second: first once the text is through the line
// and the silence that ends a frame has passed, then again while a try finds the old text or
// nothing. A try waits for its reply (a chunk ends after 100 ms of silence) even past the
// second, so that the reply never runs into the next request's.
constexpr int kTextSettleMs = 100;
// Each read-back try waits up to 300 ms for its reply; a new try starts only while the time used
// plus the coming pause stays under kReplyWaitMs.
constexpr int kTextTryMs = 300;
// 8N1 puts 10 bits on the line per byte; Modbus RTU ends a frame with 3.5 characters of
// silence, reckoned at 11 bits each.
constexpr int kBitsPerByte = 10;
// That is 38.5 bits of silence added once per transmission by lineMs.
constexpr double kFrameGapBits = 3.5 * 11;
// A function-3 reply: address, function, byte count, the registers, CRC.
constexpr int kReplyHead = 3;
// A reply's length is kReplyHead + 2 × registers + kCrcBytes; for six registers, 3 + 12 + 2 = 17
// bytes.
constexpr int kCrcBytes = 2;

// The profile's own wording of a value, used in tooltips and in the read-back report, where the
// window's wording could hide the stored form.
QString shown(const profile::ParamDef &def, const profile::Value &v) {
    return profile::displayValue(def, v);
}

// The parameter as the system page names it, with its unit.
QString labelOf(const profile::ParamDef &def) {
    // The unit is appended in parentheses only when the parameter has one.
    const QString unit = def.param->unitText();
    return params::label(*def.param) +
           (unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unit));
}

// A value as the window's controls show it: a list's item, a check box ticked or not.
QString shownInWindow(const profile::ParamDef &def, const profile::Value &v) {
    // ListIndex and Switch get the window's wording; every other kind falls back to the profile's
    // wording.
    if (def.kind == profile::Kind::ListIndex)
        return params::itemText(*def.param, v.number);
    if (def.kind == profile::Kind::Switch)
        return v.number ? TForm_ProfileDiff::tr("是") : TForm_ProfileDiff::tr("否");
    return shown(def, v);
}

} // namespace

// Widgets are built in code with object names, and their texts are set inside keepTranslated so a
// change of language sets them again.
TForm_ProfileDiff::TForm_ProfileDiff(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_ProfileDiff"));
    auto *layout = new QVBoxLayout(this);
    lbl_File = new QLabel(this);
    lbl_File->setObjectName(QStringLiteral("lbl_File"));
    lbl_File->setTextFormat(Qt::PlainText);
    lbl_File->setWordWrap(true);
    // Starts with no rows; ShowDifferences sets the row count each time the dialog is filled.
    grd_Diff = new QTableWidget(0, 3, this);
    grd_Diff->setObjectName(QStringLiteral("grd_Diff"));
    grd_Diff->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grd_Diff->verticalHeader()->setVisible(false);
    grd_Diff->horizontalHeader()->setStretchLastSection(true);
    btns = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btns->setObjectName(QStringLiteral("btns"));
    connect(btns, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(btns, &QDialogButtonBox::rejected, this, &QDialog::reject);
    chk_SaveAfter = new QCheckBox(this);
    chk_SaveAfter->setObjectName(QStringLiteral("chk_SaveAfter"));
    chk_SaveAfter->setChecked(true);
    i18n::keepTranslated(this, [this] {
        setWindowTitle(tr("载入配置"));
        grd_Diff->setHorizontalHeaderLabels({tr("参数"), tr("上次读取"), tr("文件中")});
        btns->button(QDialogButtonBox::Ok)->setText(tr("写入"));
        btns->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
        chk_SaveAfter->setText(tr("写入后保存到记录仪"));
    });
    layout->addWidget(lbl_File);
    layout->addWidget(grd_Diff);
    layout->addWidget(chk_SaveAfter);
    layout->addWidget(btns);
    resize(520, 360);
}

// One row per difference. A value whose window wording differs from the profile's wording (a
// switch shown as 是 rather than true) carries the profile's wording as a tooltip.
void TForm_ProfileDiff::ShowDifferences(const QString &file,
                                        const QList<profile::Difference> &differences) {
    lbl_File->setText(tr("%1\n以下 %2 项与上次读取的参数不同，写入吗？")
                          .arg(QDir::toNativeSeparators(file))
                          .arg(differences.size()));
    grd_Diff->setRowCount(int(differences.size()));
    for (int row = 0; row < differences.size(); ++row) {
        const auto &d = differences[row];
        // QTableWidgetItem shows plain text: device text is never taken as markup. The key
        // and the value as the file holds them are in the tooltips.
        auto *name = new QTableWidgetItem(labelOf(*d.def));
        name->setToolTip(QString::fromLatin1(d.def->name));
        grd_Diff->setItem(row, 0, name);
        int column = 1;
        // Current goes to column 1 and wanted to column 2, matching the header order set above.
        for (const profile::Value &v : {d.current, d.wanted}) {
            auto *value = new QTableWidgetItem(shownInWindow(*d.def, v));
            if (value->text() != shown(*d.def, v))
                value->setToolTip(shown(*d.def, v));
            grd_Diff->setItem(row, column++, value);
        }
    }
    grd_Diff->resizeColumnsToContents();
    // The dialog is reused between loads, so the box is ticked again here and an earlier untick
    // does not carry over.
    chk_SaveAfter->setChecked(true);
}

// Created on first use, parented to the host window and kept for later loads.
TForm_ProfileDiff *ProfileButtons::ProfileDiff() {
    if (!m_diff)
        m_diff = new TForm_ProfileDiff(m_window);
    return m_diff;
}

// The buttons stay disabled until a system read is accepted. Line chunks are always delivered but
// kept only while m_listening is set.
ProfileButtons::ProfileButtons(seams::Host &host, seams::Exchange &line,
                               seams::BlockView *blocks)
    : QObject(host.hostWidget()), m_window(host.hostWidget()), m_line(line), m_blocks(blocks) {
    setObjectName(QStringLiteral("ProfileButtons"));
    btn_SaveProfile = new QPushButton(host.systemPage());
    btn_SaveProfile->setObjectName(QStringLiteral("btn_SaveProfile"));
    btn_SaveProfile->setGeometry(kSaveGeometry);
    btn_LoadProfile = new QPushButton(host.systemPage());
    btn_LoadProfile->setObjectName(QStringLiteral("btn_LoadProfile"));
    btn_LoadProfile->setGeometry(kLoadGeometry);
    i18n::keepTranslated(btn_LoadProfile, [this] {
        btn_SaveProfile->setText(tr("保存配置"));
        btn_LoadProfile->setText(tr("载入配置"));
    });
    // Both work on the last good system read: nothing to save or compare before one.
    btn_SaveProfile->setEnabled(false);
    btn_LoadProfile->setEnabled(false);

    // Each accepted system read replaces the snapshot; the buttons are enabled only when no load
    // run is in progress.
    connect(blocks, &seams::BlockView::systemAccepted, this, [this] {
        ++m_systemReads;
        m_goodSystem = m_blocks->system();
        btn_SaveProfile->setEnabled(!m_busy);
        btn_LoadProfile->setEnabled(!m_busy);
    });
    // Counts every displayed system block, good or not; ReadBack compares it with m_systemReads to
    // tell a damaged reply from none.
    connect(blocks, &seams::BlockView::systemShown, this, [this] { ++m_systemShown; });
    // Once any sensor read is accepted, m_sensorsRead stays true, so sensor fields are saved and
    // compared from then on.
    connect(blocks, &seams::BlockView::sensorAccepted, this, [this] {
        ++m_sensorReads;
        m_goodSensor = m_blocks->sensor();
        m_sensorsRead = true;
    });
    connect(line.lineEvents(), &seams::LineEvents::received, this,
            [this](const QByteArray &chunk) {
                if (m_listening)
                    m_heard += chunk;
            });
    connect(btn_SaveProfile, &QPushButton::clicked, this,
            [this] { Guard([&] { btn_SaveProfileClick(); }); });
    connect(btn_LoadProfile, &QPushButton::clicked, this,
            [this] { Guard([&] { btn_LoadProfileClick(); }); });
}

void ProfileButtons::btn_SaveProfileClick() {
    const QString typed =
        TApplication::AskSaveFileName(m_window, tr("保存配置"), tr("参数配置 (*.json)"));
    // An empty path ends without saving, as does a refusal to replace an existing file.
    const QString path = files::withSuffix(typed, QStringLiteral(".json"));
    if (path.isEmpty() || !TApplication::MayReplace(typed, path))
        return;
    SaveProfileTo(path);
}

void ProfileButtons::btn_LoadProfileClick() {
    const QString path = QFileDialog::getOpenFileName(m_window, tr("载入配置"), QString(),
                                                      tr("参数配置 (*.json);;所有文件 (*)"));
    if (!path.isEmpty())
        LoadProfileFrom(path);
}

void ProfileButtons::RequireGoodRead() const {
    if (m_systemReads == 0)
        throw EQuorvelError(tr("尚未读到校验正确的系统参数。请先读取系统参数。"));
}

// The sensor type and count come from the sensor snapshot, so the merged record holds both blocks;
// before any sensor read those two fields come from whatever m_goodSensor holds initially.
TQuorvelPAR ProfileButtons::lastGoodRead() const {
    TQuorvelPAR par = m_goodSystem;
    par.DsType = m_goodSensor.DsType;
    par.DsCount = m_goodSensor.DsCount;
    return par;
}

void ProfileButtons::SaveProfileTo(const QString &path) {
    // The window shows a damaged block as it came; a profile made of it would carry the
    // noise of one line to every logger it is applied to.
    RequireGoodRead();
    // m_systemReads only proves that some read succeeded; the latest one may still have failed its
    // check.
    if (!m_blocks->lastSystemGood())
        throw EQuorvelError(tr("上次读取的系统参数校验错误，不能保存为配置。请重新读取系统参数。"));
    QStringList skipped;
    // Identity fields are left out; sensor fields go in only when a sensor read was accepted.
    const auto p = profile::profileFromDevice(lastGoodRead(), false, m_sensorsRead,
                                              QDateTime::currentDateTimeUtc(), &skipped);
    // saveWhole returns an empty string on success and the reason otherwise.
    if (const QString why = files::saveWhole(path, profile::writeProfile(p)); !why.isEmpty())
        throw EQuorvelError(tr("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), why));
    QString text =
        tr("已保存 %1 项参数到 %2").arg(p.params.size()).arg(QDir::toNativeSeparators(path));
    if (!m_sensorsRead)
        text += tr("\n传感器类型和数量尚未读取，未保存");
    if (!skipped.isEmpty())
        text += tr("\n未保存（记录仪中的值无法写回）：\n") + skipped.join(u'\n');
    TApplication::ShowMessage(text);
}

namespace {

// Polling as it was before a run, also when the run ends by an exception or with the port
// lost: Timer1 keeps running on a closed port and polls again once it is reopened. A change
// of 连续读取 during the run is the user's and wins.
class PollingHold {
  public:
    // Records whether the user's tick asks for polling and whether polling was actually running.
    // The destructor restores the running state unless the tick changed meanwhile. Example: ticked
    // and running at start, then unticked by the user during the run, so false differs from true
    // and polling stays off.
    explicit PollingHold(seams::Exchange &line)
        : m_line(line), m_ticked(line.pollingWanted()), m_wasOn(line.suspendPollingUntilQuiet()) {}
    ~PollingHold() {
        const bool ticked = m_line.pollingWanted();
        m_line.restorePolling(ticked == m_ticked ? m_wasOn : ticked);
    }
    PollingHold(const PollingHold &) = delete;
    PollingHold &operator=(const PollingHold &) = delete;

  private:
    seams::Exchange &m_line;
    bool m_ticked;
    bool m_wasOn;
};

} // namespace

void ProfileButtons::LoadProfileFrom(const QString &path) {
    // A second load is ignored while a run is in progress.
    if (m_busy)
        return;
    RequireGoodRead();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQuorvelError(
            tr("无法读取 %1：%2").arg(QDir::toNativeSeparators(path), f.errorString()));
    profile::ParseError err;
    const auto p = profile::parseProfile(f.readAll(), &err);
    if (!p)
        throw EQuorvelError(
            tr("%1 第 %2 行：%3").arg(QFileInfo(path).fileName()).arg(err.line).arg(err.reason));
    // Compares with the merged snapshot; sensor-block fields take part only when a sensor read
    // exists.
    const auto differences = profile::diff(*p, lastGoodRead(), m_sensorsRead);
    bool sensorFields = false;
    // True when the profile holds any sensor-block entry, whether it differs or not; it decides
    // the note and whether sensors are read back.
    for (const auto &e : p->params)
        sensorFields = sensorFields || e.def->block == profile::Block::Sensor;
    QString note;
    if (sensorFields && !m_sensorsRead)
        note = tr("\n（传感器类型和数量尚未读取，未比较，也不写入）");
    // Nothing to write: a message, no dialog, no line traffic.
    if (differences.isEmpty()) {
        TApplication::ShowMessage(tr("文件中的参数与上次读取的相同，无需写入") + note);
        return;
    }
    TForm_ProfileDiff *dialog = ProfileDiff();
    dialog->ShowDifferences(path, differences);
    if (dialog->exec() != QDialog::Accepted)
        return;
    // Read now, before a later load can reuse and reset the dialog.
    const bool saveAfter = dialog->chk_SaveAfter->isChecked();

    // Release clears m_busy and enables both buttons on every exit from here, an exception
    // included.
    m_busy = true;
    btn_SaveProfile->setEnabled(false);
    btn_LoadProfile->setEnabled(false);
    struct Release {
        ProfileButtons *b;
        ~Release() {
            b->m_busy = false;
            b->btn_SaveProfile->setEnabled(true);
            b->btn_LoadProfile->setEnabled(true);
        }
    } release{this};

    const auto steps = profile::applyPlan(differences);
    const bool withSensors = sensorFields && m_sensorsRead;
    QString text;
    {
        // One suspension around the writes, the read-back and the save: no poll request
        // falls between them, and each exchange finds polling off.
        PollingHold hold(m_line);
        // WriteSteps stops at the first step it cannot prove; writeStates turns its two counts
        // into a state per difference.
        const Run run = WriteSteps(steps);
        auto states = profile::writeStates(differences, steps, run.sent, run.confirmed);

        // confirmed is the index of the first unproven step. Example: steps 0 to 2 echoed and step
        // 3 fails, so sent = 4, confirmed = 3, and steps[3] is named.
        if (run.stop)
            text = tr("写入 %1 时停止（%2）")
                       .arg(QLatin1StringView(steps[run.confirmed].def->name),
                            m_line.outcomeText(*run.stop));
        else if (run.cancelled)
            text = tr("已取消：完成了 %1/%2 次写入").arg(run.sent).arg(steps.size());
        else
            text = tr("已写入 %1 项").arg(differences.size());

        bool sensorsBack = false;
        QString why;
        // Reading back runs after a stop or cancel too, so a write sent without proof can still be
        // confirmed by what the logger now holds.
        const bool back = ReadBack(withSensors, &sensorsBack, &why);
        const TQuorvelPAR now = lastGoodRead();
        int differing = 0;
        QStringList lines;
        for (int k = 0; k < differences.size(); ++k) {
            const auto &d = differences[k];
            // A field counts as checked only when the read-back succeeded and its own block was
            // read; sensor fields need sensorsBack.
            const bool checked = back && (d.def->block == profile::Block::System || sensorsBack);
            const profile::Value held = profile::deviceValue(*d.def, now);
            // A text field is proven by reading it; a register write by its echo.
            bool byReading = d.def->kind == profile::Kind::Phone;
            // Only NotConfirmed is promoted; a NotSent field that happens to read as wanted stays
            // NotSent.
            if (checked && held == d.wanted && states[k] == profile::WriteState::NotConfirmed) {
                states[k] = profile::WriteState::Confirmed;
                byReading = true;
            }
            QString line = QStringLiteral("%1：").arg(QLatin1StringView(d.def->name));
            switch (states[k]) {
            case profile::WriteState::Confirmed:
                line += byReading ? tr("已确认（读回相同）") : tr("已确认（记录仪回显）");
                break;
            case profile::WriteState::NotConfirmed:
                line += tr("未确认（已发送，无法证明已生效）");
                break;
            case profile::WriteState::NotSent:
                line += tr("未发送");
                break;
            }
            // The read-back match is added only when it is not already the stated proof.
            if (checked && held == d.wanted) {
                if (!(states[k] == profile::WriteState::Confirmed && byReading))
                    line += tr("，读回相同");
            } else if (checked) {
                ++differing;
                line += tr("，读回后记录仪为“%1”，文件中为“%2”")
                            .arg(shown(*d.def, held), shown(*d.def, d.wanted));
            }
            lines << line;
        }
        // The summary gives the read-back failure reason, a clean result, a system-only result
        // when sensors did not come back, or the count of fields that differ.
        if (!back)
            text += why;
        else if (differing == 0 && (!withSensors || sensorsBack))
            text += tr("，读回核对无误");
        else if (differing == 0)
            text += tr("，读回系统参数无误，但传感器参数未读回");
        else
            text += tr("，读回后 %1 项与文件不同").arg(differing);
        text += u'\n' + lines.join(u'\n');

        // $SAVE is sent only when the user asked for it, every difference is Confirmed and nothing
        // read back differs.
        const bool allConfirmed = !states.contains(profile::WriteState::NotConfirmed) &&
                                  !states.contains(profile::WriteState::NotSent);
        if (!saveAfter)
            text += tr("\n未保存到记录仪：记录仪断电后会恢复原来的值（可点击“保存参数”保存）");
        else if (!allConfirmed)
            text += tr("\n未保存到记录仪：写入没有全部确认，没有发送保存命令");
        else if (differing > 0)
            text += tr("\n未保存到记录仪：读回与文件不同，没有发送保存命令");
        else
            text += u'\n' + SaveToLogger();
    }
    // Shown after the hold has ended, so polling is already restored while the message is up.
    TApplication::ShowMessage(text + note);
}

// done is tested before the clock, so a condition already true returns true even with a zero wait;
// otherwise it polls every 2 ms until ms have passed.
bool ProfileButtons::waitFor(const std::function<bool()> &done, int ms) {
    constexpr int kSliceMs = 2;
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= ms)
            return false;
        PauseMs(kSliceMs);
    }
    return true;
}

// sent counts steps handed to the line and confirmed those that returned Done. Cancel and a closed
// port are checked only between steps, never during one.
ProfileButtons::Run ProfileButtons::WriteSteps(const QList<profile::Step> &steps) {
    QProgressDialog progress(tr("正在写入参数..."), tr("取消"), 0, int(steps.size()), m_window);
    progress.setObjectName(QStringLiteral("dlg_ProfileProgress"));
    progress.setWindowTitle(tr("载入配置"));
    progress.setWindowModality(Qt::WindowModal);
    // Shown at once; with auto close and reset off, reaching the maximum neither hides nor resets
    // the dialog before the function returns.
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    Run run;
    for (int k = 0; k < steps.size(); ++k) {
        if (progress.wasCanceled()) {
            run.cancelled = true;
            break;
        }
        // A port lost during an earlier write: this one never leaves.
        if (!m_line.isOpen()) {
            run.stop = Outcome::PortClosed;
            break;
        }
        const profile::Step &s = steps[k];
        progress.setLabelText(tr("正在写入 %1 (%2/%3)...")
                                  .arg(params::label(*s.def->param))
                                  .arg(k + 1)
                                  .arg(steps.size()));
        // A register write's Outcome comes from the exchange; a text field is judged by
        // WriteTextField's own read-back.
        const Outcome outcome = s.kind == profile::Step::Kind::Register
                                    ? m_line.writeRegister(s.reg, s.value)
                                    : WriteTextField(s.reg, s.text);
        run.sent = k + 1;
        progress.setValue(k + 1);
        if (outcome != Outcome::Done) {
            run.stop = outcome;
            break;
        }
        run.confirmed = k + 1;
    }
    return run;
}

namespace {

// How long bytes take through the line at that speed, with the silence after them.
int lineMs(qsizetype bytes, int baud) {
    // max(1, baud) keeps a zero rate from dividing by zero. Example: 30 bytes at 9600 baud give
    // ceil((300 + 38.5) × 1000 / 9600) = ceil(35.26) = 36 ms.
    return int(
        std::ceil((double(bytes) * kBitsPerByte + kFrameGapBits) * 1000 / std::max(1, baud)));
}

} // namespace

// Sends the field's pieces, then reads its registers back until they hold the new text, the port
// closes or the one-second budget for starting tries runs out.
ProfileButtons::Outcome ProfileButtons::WriteTextField(int firstReg, const QByteArray &text) {
    // The phone-number path of the window: four pieces back to back.
    qsizetype sent = 0;
    // The pieces go out without waits between them; their total length sets the first pause.
    for (const QByteArray &piece : quorvel::setpPieces(firstReg, text)) {
        m_line.sendText(piece);
        sent += piece.size();
    }
    const int regCount = quorvel::kPhoneRegs;
    const int replySize = kReplyHead + 2 * regCount + kCrcBytes;
    // Address, function 3 and byte count open a read reply; the reply is found in m_heard by this
    // head.
    const char headBytes[] = {char(m_line.address()), char(frames::kFnRead), char(2 * regCount)};
    const QByteArray head(headBytes, sizeof headBytes);
    bool answered = false;
    bool damaged = false;
    bool held = false;
    QElapsedTimer clock;
    clock.start();
    m_listening = true;
    // The first pause lets the pieces through the line; later tries pause kTextSettleMs. Example:
    // 40 bytes at 9600 baud give a first pause of ceil(45.68) = 46 ms.
    for (int pause = lineMs(sent, m_line.baudRate());
         !held && m_line.isOpen() && clock.elapsed() + pause < kReplyWaitMs;
         pause = kTextSettleMs) {
        PauseMs(pause);
        if (!m_line.isOpen())
            break;
        // Cleared before each request so a reply from an earlier try is not matched again.
        m_heard.clear();
        m_line.requestRegisters(firstReg, regCount);
        waitFor(
            [&] {
                // Anything before the reply (an "OK" line of a logger that gives one) is
                // passed over.
                for (qsizetype at = m_heard.indexOf(head); at >= 0;
                     at = m_heard.indexOf(head, at + 1)) {
                    const QByteArray reply = m_heard.mid(at, replySize);
                    if (reply.size() < replySize)
                        return false;
                    if (!frames::replyCrcOk(reply)) {
                        damaged = true;
                        continue;
                    }
                    answered = true;
                    // A good reply ends the try; if it still holds the old text, held stays false
                    // and the loop tries again.
                    held = quorvel::textField(reply, firstReg, firstReg, regCount) == text;
                    return true;
                }
                // A closed port ends the wait at once rather than after the full try.
                return !m_line.isOpen();
            },
            kTextTryMs);
    }
    m_listening = false;
    m_heard.clear();
    // Done needs the text read back; BadReply is chosen only when replies came but none passed its
    // CRC. Anything else, a good reply with other text included, is NoReply.
    const Outcome outcome = held                   ? Outcome::Done
                            : !m_line.isOpen()     ? Outcome::PortClosed
                            : damaged && !answered ? Outcome::BadReply
                                                   : Outcome::NoReply;
    m_line.showOutcome(outcome);
    return outcome;
}

// The counters are taken before the blocking read, so a rise proves a new block was accepted.
bool ProfileButtons::ReadBack(bool withSensors, bool *sensorsBack, QString *why) {
    *sensorsBack = false;
    if (!m_line.isOpen()) {
        *why = tr("，端口已关闭，无法读回核对");
        return false;
    }
    const int systemBefore = m_systemReads;
    const int shownBefore = m_systemShown;
    m_line.readSystemBlockUntilAnswered();
    // No accepted read: the port closed, a block was shown but failed its check, or nothing came.
    if (m_systemReads == systemBefore) {
        *why = !m_line.isOpen()              ? tr("，读回时端口已关闭，无法核对")
               : m_systemShown > shownBefore ? tr("，但读回的系统参数校验错误，无法核对")
                                             : tr("，但读回系统参数时记录仪无应答，无法核对");
        return false;
    }
    // The sensor block gets up to one second; a missing sensor reply leaves sensorsBack false, yet
    // the read-back still counts as done.
    if (withSensors && m_line.isOpen()) {
        const int sensorBefore = m_sensorReads;
        m_line.requestSensorBlock();
        waitFor([&] { return m_sensorReads > sensorBefore || !m_line.isOpen(); }, kReplyWaitMs);
        *sensorsBack = m_sensorReads > sensorBefore;
    }
    return true;
}

// The command's result is judged by the text heard while it ran: a closed port first, then ERROR,
// which wins over OK when both appear, then OK, else no answer.
QString ProfileButtons::SaveToLogger() {
    if (!m_line.isOpen())
        return tr("未保存到记录仪：端口已关闭");
    m_heard.clear();
    m_listening = true;
    const Outcome outcome = m_line.sendCommand(QByteArrayLiteral("$SAVE\r"));
    m_listening = false;
    const bool ok = m_heard.contains("OK\r\n");
    const bool refused = m_heard.contains("ERROR");
    m_heard.clear();
    if (outcome == Outcome::PortClosed)
        return tr("未保存到记录仪：发送保存命令时端口已关闭");
    if (refused)
        return tr("未保存到记录仪：记录仪对保存命令回答 ERROR");
    if (ok)
        return tr("已保存到记录仪（记录仪对保存命令回答 OK）");
    return tr("已发送保存命令 $SAVE（记录仪对此命令没有应答，无法确认已保存）");
}

// The object is parented to the host widget through its QObject constructor.
ProfileButtons *AddProfileButtons(seams::Host &host, seams::Exchange &line,
                                  seams::BlockView *blocks) {
    return new ProfileButtons(host, line, blocks);
}
