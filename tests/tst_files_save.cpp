/*
 * Checks files::saveWhole, files::refuseTarget and files::withSuffix against real entries in a
 * temporary folder. A save returns an empty QString on success and an error text on failure. The
 * rows check that a save replaces the whole content, writes through a symlink to its target,
 * refuses fifos, folders, sockets, dangling links and devices without changing them, and keeps the
 * previous content when FileSizeLimit makes the write fail. After each save the folder is counted,
 * so a save that leaves an extra entry beside its target fails the test.
 */
#include "FailingDisk.h"
#include "files/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A file that cannot be opened yields the marker "<unreadable>", so a missing file never compares
// equal to an expected content, not even an empty one.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
} // namespace

class TestFilesSave : public QObject {
    Q_OBJECT
  private slots:
    void savesWholeAndReplaces();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void suffixAddedOnlyWhenMissing_data();
    void suffixAddedOnlyWhenMissing();
};

void TestFilesSave::savesWholeAndReplaces() {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.json");
    // Success is signalled by an empty string, so comparing with QString() also checks that no
    // error text came back.
    QCOMPARE(files::saveWhole(path, "first"), QString());
    QCOMPARE(readAll(path), QByteArray("first"));
    QCOMPARE(files::saveWhole(path, "second, longer"), QString());
    QCOMPARE(readAll(path), QByteArray("second, longer"));
    // A link to a regular file is written through: the link stays a link.
    const QString link = dir.filePath("link.json");
    QVERIFY(QFile::link(path, link));
    QCOMPARE(files::saveWhole(link, "third"), QString());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(path), QByteArray("third"));
    // Hidden and System are included so dot-files count too; exactly two entries (the file and the
    // link) means nothing else was left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
    // The parent folder does not exist, so the save must fail with a non-empty error.
    QVERIFY(!files::saveWhole(dir.filePath("no/such/folder.json"), "x").isEmpty());
}

void TestFilesSave::refusesWhatIsNotARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("socket") << "socket";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("character device") << "device";
}

void TestFilesSave::refusesWhatIsNotARegularFile() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath("target");
    // Stays -1 unless the socket row creates one, so the close further down runs only for that
    // row.
    int sock = -1;
    if (kind == "fifo") {
        QCOMPARE(mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("target"));
    } else if (kind == "socket") {
        sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        // sun_path has a fixed size; the path must be strictly shorter so the zeroed addr{} still
        // ends it with a terminating zero.
        QVERIFY(size_t(p.size()) < sizeof addr.sun_path);
        memcpy(addr.sun_path, p.constData(), p.size());
        QCOMPARE(bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(dir.filePath("nowhere"), path));
    } else {
        path = "/dev/null"; // present on every machine; nothing may be renamed over it
    }
    const QFileInfo before(path);
    QVERIFY(!files::refuseTarget(path).isEmpty());
    QVERIFY(!files::saveWhole(path, "data").isEmpty());
    const QFileInfo after(path);
    // QFileInfo follows links, so a dangling link reads as not existing; isSymLink keeps that row
    // passing while it still requires the entry to be there.
    QCOMPARE(after.exists() || after.isSymLink(), true);
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.isSymLink(), before.isSymLink());
    if (kind == "device")
        QVERIFY(!QFileInfo("/dev/null").isFile());
    // The socket is closed before the folder is counted; the bound socket file itself is the one
    // entry expected.
    if (sock >= 0)
        ::close(sock);
    // Nothing was left behind beside the target.
    if (kind != "device")
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size(), 1);
}

void TestFilesSave::fullDiskKeepsTheOldFile_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("small, held in the buffer") << 600;
    // 600 bytes and 200000 bytes both exceed the 512-byte limit; the row names separate a write
    // held in the buffer from one larger than it.
    QTest::newRow("larger than the buffer") << 200000;
}

void TestFilesSave::fullDiskKeepsTheOldFile() {
    QFETCH(int, size);
    QTemporaryDir dir;
    const QString path = dir.filePath("p.json");
    QCOMPARE(files::saveWhole(path, "old"), QString());
    {
        FileSizeLimit limit(512);
        QVERIFY(limit.active());
        QVERIFY(!files::saveWhole(path, QByteArray(size, 'x')).isEmpty());
    }
    QCOMPARE(readAll(path), QByteArray("old"));
    // One file only: a failed save left no extra entry beside p.json.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
}

void TestFilesSave::suffixAddedOnlyWhenMissing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare") << "/tmp/x/site-a" << "/tmp/x/site-a.json";
    QTest::newRow("has one") << "/tmp/x/site-a.json" << "/tmp/x/site-a.json";
    QTest::newRow("other suffix kept") << "/tmp/x/site.txt" << "/tmp/x/site.txt";
    // A dot in a folder name does not count as a suffix; only the last path component is looked
    // at, so "/tmp/x.d/site" still gets ".json".
    QTest::newRow("dot in folder only") << "/tmp/x.d/site" << "/tmp/x.d/site.json";
}

void TestFilesSave::suffixAddedOnlyWhenMissing() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(files::withSuffix(name, ".json"), expected);
}

QTEST_GUILESS_MAIN(TestFilesSave)
#include "tst_files_save.moc"
