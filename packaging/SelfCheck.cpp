/*
 * Runs an unattended check of an installation. A 50 ms timer, started on construction, records and
 * dismisses any modal message box that appears while the windows are built. finish() then stops
 * the timer and writes one ok or MISSING line per asset to standard output. It checks the banner,
 * each distinct status picture, both help pages, the help text actually shown and the English
 * translation, and every recorded message counts as a failure. The exit code is 0 only when every
 * line was ok.
 */
#include "packaging/SelfCheck.h"

#include "app/MainFrm.h"
#include "device/Format.h"
#include "i18n/Language.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QTextStream>
#include <QTranslator>

bool SelfCheck::requested() {
    // Only the exact value 1 turns the check on; an unset or non-numeric variable reads as 0.
    return qEnvironmentVariableIntValue("QUORVEL_SELF_CHECK") == 1;
}

SelfCheck::SelfCheck() {
    m_watch.setInterval(50);
    connect(&m_watch, &QTimer::timeout, this, [this] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            m_boxes.append(box->text());
            // Ending the dialog returns its exec() call, so building the windows carries on
            // instead of waiting for a click.
            box->done(QMessageBox::Ok);
        }
    });
    m_watch.start();
}

int SelfCheck::finish() {
    m_watch.stop();
    QTextStream out(stdout);
    bool ok = true;
    const auto report = [&](bool good, const QString &what, const QString &detail) {
        out << (good ? "ok      " : "MISSING ") << what << "  " << detail << '\n';
        // Once any check fails, ok stays false for the rest of the report.
        ok = ok && good;
    };
    out << "assets  " << AppPath << '\n';
    report(Form_Main && Form_Main->img_Banner->pixmap().isNull() == false, QStringLiteral("banner"),
           AppPath + QStringLiteral("img/banner.jpg"));
    // Every status picture the decoder can choose.
    QStringList pictures;
    for (int stat : {0, 5})
        pictures << quorvel::roamingPicture(stat);
    for (int stat : {0, 1})
        pictures << quorvel::gprsPicture(stat);
    for (int signal : {0, 1, 7, 13, 19, 25})
        pictures << quorvel::signalPicture(signal);
    // Different states can map to the same file; each file is read and reported once.
    pictures.removeDuplicates();
    for (const QString &picture : pictures)
        report(!QImageReader(AppPath + picture).read().isNull(), QStringLiteral("picture"),
               AppPath + picture);
    for (const char *language : {QuorvelLanguage::kChinese, QuorvelLanguage::kEnglish}) {
        const QString page = AppPath + QuorvelLanguage::helpPage(QLatin1String(language));
        report(QFileInfo(page).isFile() && QFileInfo(page).size() > 0, QStringLiteral("help"),
               page);
    }
    report(Form_Main && !Form_Main->WebBrowser1->toPlainText().trimmed().isEmpty(),
           QStringLiteral("help shown"),
           Form_Main ? Form_Main->WebBrowser1->source().toString() : QString());
    QTranslator english;
    report(QuorvelLanguage::loadApp(english, QLatin1String(QuorvelLanguage::kEnglish)),
           QStringLiteral("english"), QStringLiteral(":/i18n/quorvel_en.qm"));
    for (const QString &text : std::as_const(m_boxes))
        report(false, QStringLiteral("message"), QString(text).replace(u'\n', u' '));
    out << (ok ? "self-check passed" : "self-check FAILED") << '\n';
    out.flush();
    return ok ? 0 : 1;
}
