// Where the program finds its assets: beside the executable in the build folder, under
// <prefix>/share/quorvel once installed; and the self-check that proves it without a human,
// run on a real `cmake --install` into a temporary prefix.
#include "packaging/AssetDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Makes the parent folders first, then writes one byte. It returns true only if the open and the
// write both succeed, so a failed mkpath shows up as a failed open.
bool touch(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x", 1) == 1;
}

// Result of run(): -1 is only the default, -2 means the child was killed after the timeout, and -3
// means it ended abnormally. Otherwise the field holds the child's own exit code, and output holds
// stdout and stderr together.
struct Run {
    int code = -1;
    QString output;
};

// Starts the program with the system environment, a fresh XDG_CONFIG_HOME and any extra KEY=VALUE
// pairs. It then waits up to 120 s for the child to finish.
Run run(const QString &program, const QStringList &args, const QStringList &env = {}) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Settings of the child's own, in a short folder wherever the build tree sits.
    QTemporaryDir settings;
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    // The key is the text before the first '=' and the value is everything after it, so "A=b=c"
    // sets A to "b=c".
    for (const QString &kv : env)
        e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    p.setProcessEnvironment(e);
    // Merging the channels lets one readAll() return both streams, so the checks below find the
    // self-check lines whichever stream they were written to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // On timeout the child is killed and waited for, so the QProcess is not destroyed while the
    // child still runs. Whatever output arrived is returned with code -2.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-2, QString::fromLocal8Bit(p.readAll())};
    }
    // An abnormal end maps to -3 rather than the exit code, so a crash can never pass for 0 or 1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3,
            QString::fromLocal8Bit(p.readAll())};
}

// Offscreen lets the window run with no display. With QUORVEL_SELF_CHECK set, the tests below
// expect the program to print its asset folder and a passed or FAILED verdict, and to exit 0 or 1.
const QStringList kSelfCheck = {QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                QStringLiteral("QUORVEL_SELF_CHECK=1")};

} // namespace

// m_prefix holds the tree installed once in initTestCase. Later tests only read it or copy it, so
// they never change each other's input.
class TestPackagingInstall : public QObject {
    Q_OBJECT
    QTemporaryDir m_prefix;

  private slots:
    // Files and exeDir are relative to a temporary root. Expected is the folder AssetFolder should
    // return, always with a trailing slash.
    void assetFolder_data() {
        QTest::addColumn<QStringList>("files"); // made under a temporary root
        QTest::addColumn<QString>("exeDir");
        QTest::addColumn<QString>("expected");
        QTest::newRow("build folder: banner beside")
            << QStringList{"build/bin/img/banner.jpg"} << "build/bin"
            << "build/bin/";
        QTest::newRow("build folder: help page beside")
            << QStringList{"build/bin/help.htm"} << "build/bin"
            << "build/bin/";
        QTest::newRow("installed under a prefix")
            << QStringList{"usr/share/quorvel/help.htm", "usr/share/quorvel/img/banner.jpg"}
            << "usr/bin"
            << "usr/share/quorvel/";
        // help.htm alone under share/quorvel is enough to pick the share folder, even with no
        // banner anywhere.
        QTest::newRow("installed, banner lost: still the share folder")
            << QStringList{"opt/q/share/quorvel/help.htm"} << "opt/q/bin"
            << "opt/q/share/quorvel/";
        // When both places hold the banner, the folder beside the executable is chosen.
        QTest::newRow("beside wins over share")
            << QStringList{"p/bin/img/banner.jpg", "p/share/quorvel/img/banner.jpg"} << "p/bin"
            << "p/bin/";
        // With no asset found anywhere, the answer falls back to the executable's own folder.
        QTest::newRow("nothing anywhere: beside the program")
            << QStringList{"lone/bin/quorvel-config"} << "lone/bin"
            << "lone/bin/";
        // A trailing slash already in exeDir is kept once, not doubled.
        QTest::newRow("trailing slash given") << QStringList{"s/bin/help.htm"} << "s/bin/"
                                              << "s/bin/";
    }
    void assetFolder() {
        QFETCH(QStringList, files);
        QFETCH(QString, exeDir);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        for (const QString &f : files)
            QVERIFY(touch(root.filePath(f)));
        // The expected value is built the same way as the argument, for example
        // <root>/usr/share/quorvel/ for the installed row.
        QCOMPARE(AssetFolder(root.path() + u'/' + exeDir), root.path() + u'/' + expected);
    }

    // Qt Test runs initTestCase before every test function, so the install into m_prefix exists
    // before any test that needs it.
    void initTestCase() {
        QVERIFY(m_prefix.isValid());
        const Run install = run(QStringLiteral(QUORVEL_CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(QUORVEL_BINARY_DIR),
                                 QStringLiteral("--prefix"), m_prefix.path()});
        QVERIFY2(install.code == 0, qPrintable(install.output));
    }

    // One row per file that the install must produce, each row named by its path.
    void installedTreeHoldsItsFiles_data() {
        QTest::addColumn<QString>("file");
        for (const char *f : {"bin/quorvel-config", "bin/quorvel-sim", "share/quorvel/help.htm",
                              "share/quorvel/help_en.htm", "share/quorvel/img/banner.jpg",
                              "share/quorvel/img/signal05.png",
                              "share/applications/org.quorvel.QuorvelConfig.desktop",
                              "share/metainfo/org.quorvel.QuorvelConfig.metainfo.xml",
                              "share/icons/hicolor/scalable/apps/quorvel-config.svg",
                              "share/icons/hicolor/48x48/apps/quorvel-config.png"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void installedTreeHoldsItsFiles() {
        QFETCH(QString, file);
        QVERIFY2(QFileInfo(m_prefix.filePath(file)).isFile(), qPrintable(file));
    }

    void installedProgramFindsItsAssets() {
        const Run r = run(m_prefix.filePath(QStringLiteral("bin/quorvel-config")), {}, kSelfCheck);
        QVERIFY2(r.code == 0, qPrintable(r.output));
        // The line must read "assets", two spaces, then the share folder with its trailing slash,
        // ending at a newline.
        QVERIFY2(r.output.contains(QStringLiteral("assets  ") + m_prefix.path() +
                                   QStringLiteral("/share/quorvel/\n")),
                 qPrintable(r.output));
        QVERIFY(r.output.contains(QStringLiteral("self-check passed")));
    }

    // The self-check must fail, and say what is missing, when an asset is gone.
    void selfCheckReportsMissingAssets_data() {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("reported");
        QTest::newRow("banner") << "share/quorvel/img/banner.jpg"
                                << "MISSING banner";
        QTest::newRow("status picture") << "share/quorvel/img/G02.png"
                                        << "MISSING picture";
        QTest::newRow("english help") << "share/quorvel/help_en.htm"
                                      << "MISSING help";
    }
    // Each row works on its own copy of the installed tree and removes one file from it, so the
    // other rows still see a whole install in m_prefix.
    void selfCheckReportsMissingAssets() {
        QFETCH(QString, removed);
        QFETCH(QString, reported);
        QTemporaryDir copy;
        QVERIFY(copy.isValid());
        const Run cp =
            run(QStringLiteral("cp"), {QStringLiteral("-a"), m_prefix.path() + "/.", copy.path()});
        QVERIFY2(cp.code == 0, qPrintable(cp.output));
        QVERIFY(QFile::remove(copy.filePath(removed)));
        const Run r = run(copy.filePath(QStringLiteral("bin/quorvel-config")), {}, kSelfCheck);
        QCOMPARE(r.code, 1);
        // The report is the MISSING label, two spaces, then the full path of the removed file.
        QVERIFY2(r.output.contains(reported + QStringLiteral("  ") + copy.filePath(removed)),
                 qPrintable(r.output));
        QVERIFY(r.output.contains(QStringLiteral("self-check FAILED")));
    }

    // The missing-banner error is the one box it always was, naming the file it looked for.
    void missingBannerGivesItsOneMessage() {
        // Only the executable is copied, with no assets beside it and no share folder. As in the
        // "nothing anywhere" row, it looks beside itself, so exactly one MISSING message line
        // names <lone>/img/banner.jpg.
        QTemporaryDir lone;
        QVERIFY(lone.isValid());
        QVERIFY(QFile::copy(m_prefix.filePath(QStringLiteral("bin/quorvel-config")),
                            lone.filePath(QStringLiteral("quorvel-config"))));
        const Run r = run(lone.filePath(QStringLiteral("quorvel-config")), {}, kSelfCheck);
        QCOMPARE(r.code, 1);
        const QStringList messages =
            r.output.split(u'\n').filter(QStringLiteral("MISSING message"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(lone.filePath(QStringLiteral("img/banner.jpg"))),
                 qPrintable(messages[0]));
    }
};

QTEST_GUILESS_MAIN(TestPackagingInstall)
#include "tst_packaging_install.moc"
