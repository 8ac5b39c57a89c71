// The port watcher on a temporary folder: by-id-like links to new ptys, the simulator's
// link, and a device folder whose change makes it ask the system's port list again.
#include "PtyPeer.h"
#include "ports/PortWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ports;

namespace {

// Generous: the watcher aims at well under two seconds (figures in bench_ports).
constexpr int kFollowMs = 8000;

bool hasLink(const QList<PortLink> &links, const QString &path, const QString &target) {
    for (const PortLink &l : links)
        if (l.path == path && l.target == target)
            return true;
    return false;
}

struct Folder {
    QTemporaryDir tmp;
    QString dev() const { return tmp.filePath(QStringLiteral("dev")); }
    QString byId() const { return tmp.filePath(QStringLiteral("serial/by-id")); }
    QString sim() const { return tmp.filePath(QStringLiteral("sim-link")); }
    PortWatcher::Options options(bool poll) const {
        PortWatcher::Options o;
        o.devDir = dev();
        o.byIdDir = byId();
        o.simLink = sim();
        o.pollMs = 500;
        o.poll = poll;
        return o;
    }
};

} // namespace

class TestPortWatcher : public QObject {
    Q_OBJECT
  private slots:
    void readLinks() {
        Folder f;
        PtyPeer pty;
        QVERIFY(pty.isOpen());
        QVERIFY(QDir().mkpath(f.byId()));
        const QDir dir(f.byId());
        QVERIFY(QFile::link(pty.slavePath(), dir.filePath("absolute")));
        // udev writes relative links: ../../ttyUSB0
        QVERIFY(QFile::link(QDir(f.byId()).relativeFilePath(pty.slavePath()),
                            dir.filePath("relative")));
        QVERIFY(QFile::link(f.tmp.filePath("nothing-here"), dir.filePath("dangling")));
        const QList<PortLink> links = PortWatcher::readLinks(f.byId());
        QCOMPARE(links.size(), 2);
        QVERIFY(hasLink(links, dir.filePath("absolute"), pty.slavePath()));
        QVERIFY(hasLink(links, dir.filePath("relative"), pty.slavePath()));
        QCOMPARE(PortWatcher::readLinks(f.tmp.filePath("absent")), QList<PortLink>());
        QCOMPARE(PortWatcher::readLink(dir.filePath("dangling")), PortLink());
    }

    void hotPlug_data() {
        QTest::addColumn<bool>("poll");
        QTest::newRow("watching folders") << false;
        QTest::newRow("polling") << true;
    }
    // A pty appears with a by-id-like link to it, in a by-id folder that did not exist
    // before, and goes with its link, as udev removes an adapter's link; a second comes and
    // goes the same way. Last, a link whose device goes while the link stays behind, as when
    // the simulator is killed: its stand-in is a file of the temporary folder, because a
    // closed pty's number may be taken by another program at once and make the link live.
    void hotPlug() {
        QFETCH(bool, poll);
        Folder f;
        QVERIFY(QDir().mkpath(f.dev()));
        PortWatcher watcher({}, f.options(poll));
        QCOMPARE(watcher.watching(), !poll);
        QVERIFY(watcher.scan().byId.isEmpty());

        QVERIFY(QDir().mkpath(f.byId()));
        const QString link = QDir(f.byId()).filePath("usb-Test_Adapter_0001-if00-port0");
        for (int round = 0; round < 2; ++round) {
            PtyPeer pty;
            QVERIFY(pty.isOpen());
            QVERIFY(QFile::link(pty.slavePath(), link));
            QTRY_VERIFY_WITH_TIMEOUT(hasLink(watcher.scan().byId, link, pty.slavePath()),
                                     kFollowMs);
            pty.vanish();
            QVERIFY(QFile::remove(link));
            QTRY_VERIFY_WITH_TIMEOUT(watcher.scan().byId.isEmpty(), kFollowMs);
        }

        QFile standIn(f.tmp.filePath("pts-stand-in"));
        QVERIFY(standIn.open(QIODevice::WriteOnly));
        standIn.close();
        QVERIFY(QFile::link(standIn.fileName(), link));
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.scan().byId.isEmpty(), kFollowMs);
        QVERIFY(standIn.remove());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.scan().byId.isEmpty(), kFollowMs);
        QVERIFY(QFileInfo(link).isSymLink());
    }

    void simulatorLink() {
        Folder f;
        PortWatcher watcher({}, f.options(false));
        QSignalSpy changed(&watcher, &PortWatcher::changed);
        QCOMPARE(watcher.scan().simLink, PortLink());
        PtyPeer sim;
        QVERIFY(QFile::link(sim.slavePath(), f.sim()));
        QTRY_COMPARE_WITH_TIMEOUT(watcher.scan().simLink, (PortLink{f.sim(), sim.slavePath()}),
                                  kFollowMs);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().value<PortScan>().simLink.path, f.sim());
        QVERIFY(QFile::remove(f.sim()));
        QTRY_COMPARE_WITH_TIMEOUT(watcher.scan().simLink, PortLink(), kFollowMs);
        QCOMPARE(changed.size(), 2);
    }

    void simulatorLinkPath_data() {
        QTest::addColumn<QString>("setting"); // "unset", or the variable's value
        QTest::addColumn<bool>("expectLink"); // whether the watcher finds the link made there
        QTest::newRow("unset: the simulator's own default") << "unset" << false;
        QTest::newRow("a path of the test's") << "own" << true;
        QTest::newRow("set and empty: nowhere") << "" << false;
    }
    // QUORVEL_SIM_LINK tells where the simulator's link is looked for; the tests' runner sets
    // it per test, so a simulator running on the machine is not seen.
    void simulatorLinkPath() {
        QFETCH(QString, setting);
        QFETCH(bool, expectLink);
        const QByteArray saved = qgetenv("QUORVEL_SIM_LINK");
        const bool wasSet = qEnvironmentVariableIsSet("QUORVEL_SIM_LINK");
        Folder f;
        PtyPeer sim;
        QVERIFY(QFile::link(sim.slavePath(), f.sim()));
        if (setting == "unset")
            qunsetenv("QUORVEL_SIM_LINK");
        else
            qputenv("QUORVEL_SIM_LINK", (setting == "own" ? f.sim() : setting).toLocal8Bit());
        const PortWatcher::Options o;
        const PortScan scan = PortWatcher::look({}, o);
        if (wasSet)
            qputenv("QUORVEL_SIM_LINK", saved);
        else
            qunsetenv("QUORVEL_SIM_LINK");

        if (setting == "unset")
            QCOMPARE(o.simLink, QStringLiteral("/tmp/quorvel-sim"));
        else
            QCOMPARE(o.simLink, setting == "own" ? f.sim() : QString());
        if (expectLink)
            QCOMPARE(scan.simLink, (PortLink{f.sim(), sim.slavePath()}));
        else if (setting != "unset") // the machine's own link is not the test's to judge
            QCOMPARE(scan.simLink, PortLink());
    }

    // A node appearing in the device folder makes the watcher ask the system's list again;
    // while nothing changes it reports nothing.
    void deviceFolder_data() {
        QTest::addColumn<bool>("poll");
        QTest::newRow("watching folders") << false;
        QTest::newRow("polling") << true;
    }
    void deviceFolder() {
        QFETCH(bool, poll);
        Folder f;
        QVERIFY(QDir().mkpath(f.dev()));
        auto present = std::make_shared<QList<PortDescription>>();
        auto asked = std::make_shared<int>(0);
        PortWatcher watcher(
            [present, asked] {
                ++*asked;
                return *present;
            },
            f.options(poll));
        QSignalSpy changed(&watcher, &PortWatcher::changed);
        QCOMPARE(*asked, 1);

        QTest::qWait(1500);
        QCOMPARE(changed.size(), 0);
        if (!poll)
            QCOMPARE(*asked, 1); // links are polled; the system's list is not

        const PortDescription adapter{"ttyUSB0", "/dev/ttyUSB0", "CP2102", "Silicon Labs", "01"};
        *present << adapter;
        QFile node(QDir(f.dev()).filePath("ttyUSB0"));
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, kFollowMs);
        QCOMPARE(watcher.scan().ports, QList<PortDescription>{adapter});

        present->clear();
        QVERIFY(node.remove());
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, kFollowMs);
        QVERIFY(watcher.scan().ports.isEmpty());
    }

    // Where nothing can be watched (no such folders, as on Windows) the watcher polls.
    void fallsBackToPolling() {
        Folder f;
        PortWatcher::Options o = f.options(false);
        o.devDir = f.tmp.filePath("no/such/dev");
        o.byIdDir.clear();
        auto present = std::make_shared<QList<PortDescription>>();
        PortWatcher watcher([present] { return *present; }, o);
        QVERIFY(!watcher.watching());
        *present << PortDescription{"COM3", "\\\\.\\COM3", "", "", ""};
        QTRY_COMPARE_WITH_TIMEOUT(watcher.scan().ports.size(), 1, kFollowMs);
    }
};

QTEST_GUILESS_MAIN(TestPortWatcher)
#include "tst_ports_watcher.moc"
