// The port list built from port descriptions, without hardware.
#include "ports/PortList.h"

#include <QTest>

using namespace ports;

// These macros let PortScan and Platform be used as columns in the data tables.
Q_DECLARE_METATYPE(ports::PortScan)
Q_DECLARE_METATYPE(ports::Platform)

namespace {

// An adapter with description, manufacturer and serial all set, so its label shows the longest
// form, "FT232R USB UART (FTDI, A50285BI)".
const PortDescription kFtdi{QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0"),
                            QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
                            QStringLiteral("A50285BI")};
// The by-id link the rows pair with kFtdi's /dev/ttyUSB0.
const QString kFtdiById =
    QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
// Only the manufacturer is known here. kTtyS0 below has just a name and a path, so its label is
// the bare path.
const PortDescription kAcm{QStringLiteral("ttyACM0"), QStringLiteral("/dev/ttyACM0"), QString(),
                           QStringLiteral("STMicroelectronics"), QString()};
const PortDescription kTtyS0{QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyS0"), QString(),
                             QString(), QString()};

// An adapter whose label carries only its description, so usb(2) lists as "/dev/ttyUSB2 — CP2102".
PortDescription usb(int n) {
    return {QStringLiteral("ttyUSB%1").arg(n), QStringLiteral("/dev/ttyUSB%1").arg(n),
            QStringLiteral("CP2102"), QString(), QString()};
}

PortDescription windowsPort(const QString &name, const QString &description = QString()) {
    return {name, QStringLiteral("\\\\.\\") + name, description, QString(), QString()};
}

// One line per entry: kind letter, name, and the label where it says more than the name;
// "?" marks an entry shown as absent.
QStringList describe(const QList<PortEntry> &entries) {
    // Indexed by the kind's value, so the letter order must match PortEntry's kinds. The rows use
    // D for device, B for by-id link, S for simulator, F for fixed and R for remembered.
    static const char kinds[] = "DBSFR";
    QStringList lines;
    for (const PortEntry &e : entries) {
        QString line = QChar::fromLatin1(kinds[e.kind]) + u' ' + e.name;
        // When the label equals the name it is left out, so "D /dev/ttyS0" means the label is just
        // the path.
        if (e.label != e.name)
            line += QStringLiteral(" = ") + e.label;
        if (!e.present)
            line += QStringLiteral(" ?");
        lines << line;
    }
    return lines;
}

// The COM1..COM16 tail, less the names already listed above it.
QStringList fixedCom(const QStringList &skip = {}) {
    QStringList lines;
    // For example, skipping {"COM3","COM10"} leaves 14 lines: COM1, COM2, COM4 to COM9 and COM11
    // to COM16.
    for (int n = 1; n <= 16; ++n)
        if (!skip.contains(QStringLiteral("COM%1").arg(n)))
            lines << QStringLiteral("F COM%1").arg(n);
    return lines;
}

} // namespace

class TestPortList : public QObject {
    Q_OBJECT
  private slots:
    // Every row passes the same shown name, "/dev/ttyUSB0", so only the part after the dash
    // changes. A manufacturer equal to the description is dropped, and a serial alone has no
    // parentheses.
    void label_data() {
        QTest::addColumn<PortDescription>("port");
        QTest::addColumn<QString>("label");
        QTest::newRow("all known") << kFtdi << "/dev/ttyUSB0 — FT232R USB UART (FTDI, A50285BI)";
        QTest::newRow("no description") << kAcm << "/dev/ttyUSB0 — STMicroelectronics";
        QTest::newRow("nothing known") << kTtyS0 << "/dev/ttyUSB0";
        QTest::newRow("serial only")
            << PortDescription{"x", "x", "", "", "0001"} << "/dev/ttyUSB0 — 0001";
        QTest::newRow("manufacturer repeats description")
            << PortDescription{"x", "x", "Prolific", "Prolific", "P1"}
            << "/dev/ttyUSB0 — Prolific (P1)";
        QTest::newRow("description only")
            << PortDescription{"x", "x", "USB Serial", "", ""} << "/dev/ttyUSB0 — USB Serial";
    }
    void label() {
        QFETCH(PortDescription, port);
        QFETCH(QString, label);
        QCOMPARE(portLabel(QStringLiteral("/dev/ttyUSB0"), port), label);
    }

    // Digit runs compare by value, so ttyUSB2 comes before ttyUSB10. When the values are equal,
    // the form with the leading zero sorts first. The 20- and 21-digit rows exceed 64 bits and
    // must still order by length of value.
    void naturalOrder_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        QTest::newRow("2 before 10") << "/dev/ttyUSB2"
                                     << "/dev/ttyUSB10" << true;
        QTest::newRow("10 after 2") << "/dev/ttyUSB10"
                                    << "/dev/ttyUSB2" << false;
        QTest::newRow("COM9 before COM10") << "COM9"
                                           << "COM10" << true;
        QTest::newRow("letters first") << "/dev/ttyACM0"
                                       << "/dev/ttyS0" << true;
        QTest::newRow("equal") << "COM3"
                               << "COM3" << false;
        QTest::newRow("prefix first") << "ttyS"
                                      << "ttyS0" << true;
        QTest::newRow("case folded") << "com2"
                                     << "COM10" << true;
        QTest::newRow("same value, leading zero, one way") << "ttyS01"
                                                           << "ttyS1" << true;
        QTest::newRow("same value, leading zero, other way") << "ttyS1"
                                                             << "ttyS01" << false;
        QTest::newRow("long numbers") << "x99999999999999999999"
                                      << "x100000000000000000000" << true;
    }
    void naturalOrder() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, less);
        QCOMPARE(naturalLess(a, b), less);
    }

    // Each row gives a scan, the platform, a remembered name and whether it exists, plus the
    // describe() lines the built list must produce.
    void build_data() {
        QTest::addColumn<PortScan>("scan");
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("rememberedExists");
        QTest::addColumn<QStringList>("expected");

        const auto onLinux = Platform::Linux;
        const auto onWindows = Platform::Windows;
        const QString ftdiLabel = "FT232R USB UART (FTDI, A50285BI)";

        // Even an empty scan yields the sixteen fixed COM entries.
        QTest::newRow("nothing present")
            << PortScan{} << onLinux << QString() << false << fixedCom();
        // A PortScan holds devices, by-id links and the simulator link. The link is listed right
        // after its device and borrows that device's description for its label.
        QTest::newRow("adapter with by-id link")
            << PortScan{{kFtdi}, {{kFtdiById, "/dev/ttyUSB0"}}, {}} << onLinux << QString() << false
            << QStringList{"D /dev/ttyUSB0 = /dev/ttyUSB0 — " + ftdiLabel,
                           "B " + kFtdiById + " = " + kFtdiById + " — " + ftdiLabel} +
                   fixedCom();
        QTest::newRow("adapter without by-id link")
            << PortScan{{kAcm}, {}, {}} << onLinux << QString() << false
            << QStringList{"D /dev/ttyACM0 = /dev/ttyACM0 — STMicroelectronics"} + fixedCom();
        // Each link follows its own device, matched by target rather than by its place in the link
        // list, and devices sort naturally.
        QTest::newRow("by-id link goes with its own device")
            << PortScan{{usb(1), kFtdi},
                        {{kFtdiById, "/dev/ttyUSB0"}, {"/by-id/b", "/dev/ttyUSB1"}},
                        {}}
            << onLinux << QString() << false
            << QStringList{"D /dev/ttyUSB0 = /dev/ttyUSB0 — " + ftdiLabel,
                           "B " + kFtdiById + " = " + kFtdiById + " — " + ftdiLabel,
                           "D /dev/ttyUSB1 = /dev/ttyUSB1 — CP2102",
                           "B /by-id/b = /by-id/b — CP2102"} +
                   fixedCom();
        QTest::newRow("natural order")
            << PortScan{{usb(10), kTtyS0, usb(2), kAcm}, {}, {}} << onLinux << QString() << false
            << QStringList{"D /dev/ttyACM0 = /dev/ttyACM0 — STMicroelectronics", "D /dev/ttyS0",
                           "D /dev/ttyUSB2 = /dev/ttyUSB2 — CP2102",
                           "D /dev/ttyUSB10 = /dev/ttyUSB10 — CP2102"} +
                   fixedCom();
        // Repeated devices and links each collapse to one entry.
        QTest::newRow("duplicate descriptions and links")
            << PortScan{{kFtdi, kFtdi},
                        {{kFtdiById, "/dev/ttyUSB0"}, {kFtdiById, "/dev/ttyUSB0"}},
                        {}}
            << onLinux << QString() << false
            << QStringList{"D /dev/ttyUSB0 = /dev/ttyUSB0 — " + ftdiLabel,
                           "B " + kFtdiById + " = " + kFtdiById + " — " + ftdiLabel} +
                   fixedCom();
        QTest::newRow("port known by name only")
            << PortScan{{{"ttyUSB3", "", "", "", ""}}, {}, {}} << onLinux << QString() << false
            << QStringList{"D /dev/ttyUSB3"} + fixedCom();
        // A link whose target is not among the devices labels itself with an arrow to that target
        // instead of a description.
        QTest::newRow("link to a device the system does not list")
            << PortScan{{}, {{"/by-id/pty", "/dev/pts/7"}}, {}} << onLinux << QString() << false
            << QStringList{"B /by-id/pty = /by-id/pty → /dev/pts/7"} + fixedCom();
        // The simulator link gets its own label with its pts target in parentheses.
        QTest::newRow("simulator's link")
            << PortScan{{kTtyS0}, {}, {"/tmp/quorvel-sim", "/dev/pts/3"}} << onLinux << QString()
            << false
            << QStringList{"D /dev/ttyS0",
                           QStringLiteral("S /tmp/quorvel-sim = /tmp/quorvel-sim — 模拟记录仪 "
                                          "(/dev/pts/3)")} +
                   fixedCom();
        // When the simulator link also appears among the by-id links, only the B entry is kept and
        // no S entry is added.
        QTest::newRow("simulator's link inside the by-id folder is listed once")
            << PortScan{{},
                        {{"/tmp/quorvel-sim", "/dev/pts/3"}},
                        {"/tmp/quorvel-sim", "/dev/pts/3"}}
            << onLinux << QString() << false
            << QStringList{"B /tmp/quorvel-sim = /tmp/quorvel-sim → /dev/pts/3"} + fixedCom();
        // Present COM ports sort naturally (COM3 before COM10), and the fixed tail drops exactly
        // those names.
        QTest::newRow("Windows: present ports first, COM names not repeated")
            << PortScan{{windowsPort("COM10"), windowsPort("COM3", "USB-SERIAL CH340")}, {}, {}}
            << onWindows << QString() << false
            << QStringList{"D COM3 = COM3 — USB-SERIAL CH340", "D COM10"} +
                   fixedCom({"COM3", "COM10"});
        // On Windows, names that differ only in case are one port. The first one scanned, "com4",
        // is kept, and COM4 leaves the fixed tail.
        QTest::newRow("Windows: names differ only in case")
            << PortScan{{windowsPort("com4"), windowsPort("COM4")}, {}, {}} << onWindows
            << QString() << false << QStringList{"D com4"} + fixedCom({"COM4"});
        QTest::newRow("Linux: COM names are not device paths")
            << PortScan{{kTtyS0}, {}, {}} << onLinux << QString() << false
            << QStringList{"D /dev/ttyS0"} + fixedCom();
        // An absent remembered name comes first, labelled with the not-found marker and shown as
        // not present ("?").
        QTest::newRow("remembered and absent: first, marked")
            << PortScan{{kTtyS0}, {}, {}} << onLinux << QString(kFtdiById) << false
            << QStringList{"R " + kFtdiById + " = " + kFtdiById + QStringLiteral(" (未找到) ?"),
                           "D /dev/ttyS0"} +
                   fixedCom();
        // A remembered name that is already listed, here as the by-id link, gets no R entry of its
        // own.
        QTest::newRow("remembered and present: not repeated")
            << PortScan{{kFtdi}, {{kFtdiById, "/dev/ttyUSB0"}}, {}} << onLinux << QString(kFtdiById)
            << false
            << QStringList{"D /dev/ttyUSB0 = /dev/ttyUSB0 — " + ftdiLabel,
                           "B " + kFtdiById + " = " + kFtdiById + " — " + ftdiLabel} +
                   fixedCom();
        // With rememberedExists true, the R entry is present and carries no marker, though the
        // scan does not list it.
        QTest::newRow("remembered, there but not listed (a typed pty)")
            << PortScan{} << onLinux << QString("/dev/pts/4") << true
            << QStringList{"R /dev/pts/4"} + fixedCom();
        // On Linux, remembered COM5 is already a fixed entry, so nothing is added. On Windows,
        // "com5" matches it ignoring case, while on Linux "com5" is a different name and gets an
        // absent R entry.
        QTest::newRow("remembered COM name")
            << PortScan{} << onLinux << QString("COM5") << false << fixedCom();
        QTest::newRow("Windows: remembered in other case")
            << PortScan{} << onWindows << QString("com5") << false << fixedCom();
        QTest::newRow("Linux: remembered in other case is another name")
            << PortScan{} << onLinux << QString("com5") << false
            << QStringList{QStringLiteral("R com5 = com5 (未找到) ?")} + fixedCom();
    }
    void build() {
        QFETCH(PortScan, scan);
        QFETCH(Platform, platform);
        QFETCH(QString, remembered);
        QFETCH(bool, rememberedExists);
        QFETCH(QStringList, expected);
        const QList<PortEntry> entries =
            buildPortList(scan, platform, remembered, rememberedExists);
        QCOMPARE(describe(entries), expected);
        // Every entry other than fixed and remembered ones must carry a non-empty target.
        for (const PortEntry &e : entries)
            QVERIFY2(e.kind == PortEntry::Fixed || e.kind == PortEntry::Remembered ||
                         !e.target.isEmpty(),
                     qPrintable(e.name));
    }

    // The rows show the order of choice: an adapter's by-id link first, then the simulator link,
    // else COM1. A built-in ttyS0, or a described COM3 on Windows, is never chosen.
    void defaultSelection_data() {
        QTest::addColumn<PortScan>("scan");
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QString>("selected");
        const PortLink sim{"/tmp/quorvel-sim", "/dev/pts/3"};
        QTest::newRow("nothing present") << PortScan{} << Platform::Linux << "COM1";
        QTest::newRow("a built-in port only")
            << PortScan{{kTtyS0}, {}, {}} << Platform::Linux << "COM1";
        QTest::newRow("USB adapter: its by-id name")
            << PortScan{{kTtyS0, kAcm, kFtdi}, {{kFtdiById, "/dev/ttyUSB0"}}, {}} << Platform::Linux
            << kFtdiById;
        QTest::newRow("simulator running")
            << PortScan{{kTtyS0}, {}, sim} << Platform::Linux << "/tmp/quorvel-sim";
        QTest::newRow("adapter before simulator")
            << PortScan{{kFtdi}, {{kFtdiById, "/dev/ttyUSB0"}}, sim} << Platform::Linux
            << kFtdiById;
        QTest::newRow("Windows: COM1 described")
            << PortScan{{windowsPort("COM3", "USB-SERIAL CH340"), windowsPort("COM1", "Port")},
                        {},
                        {}}
            << Platform::Windows << "COM1";
    }
    void defaultSelection() {
        QFETCH(PortScan, scan);
        QFETCH(Platform, platform);
        QFETCH(QString, selected);
        // Built without a remembered name.
        const QList<PortEntry> entries = buildPortList(scan, platform);
        const int i = defaultEntry(entries);
        // Every row here has some default, so a negative index would be a failure.
        QVERIFY(i >= 0);
        QCOMPARE(entries[i].name, selected);
    }

    // What was plugged in between two looks, and which of its names is selected.
    void newAdapter_data() {
        QTest::addColumn<PortScan>("before");
        QTest::addColumn<PortScan>("after");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QString>("selected");

        // Shared scans: ttyS0 alone, and ttyS0 plus the FTDI adapter with its link.
        const PortScan ttyS0{{kTtyS0}, {}, {}};
        const PortScan withFtdi{{kTtyS0, kFtdi}, {{kFtdiById, "/dev/ttyUSB0"}}, {}};
        QTest::newRow("adapter with link: the by-id name")
            << ttyS0 << withFtdi << QStringList{"/dev/ttyUSB0"} << kFtdiById;
        QTest::newRow("adapter without link: the device")
            << ttyS0 << PortScan{{kTtyS0, kAcm}, {}, {}} << QStringList{"/dev/ttyACM0"}
            << "/dev/ttyACM0";
        // The device's target was already listed before the link arrived, so the link adds no new
        // target.
        QTest::newRow("link arrives after its device: nothing new")
            << PortScan{{kTtyS0, kFtdi}, {}, {}} << withFtdi << QStringList{} << QString();
        QTest::newRow("simulator started: its link")
            << ttyS0 << PortScan{{kTtyS0}, {}, {"/tmp/quorvel-sim", "/dev/pts/5"}}
            << QStringList{"/dev/pts/5"} << "/tmp/quorvel-sim";
        // Both new targets are returned in natural order, and the first one's entry is selected.
        QTest::newRow("two adapters at once")
            << ttyS0 << PortScan{{kTtyS0, usb(1), usb(2)}, {}, {}}
            << QStringList{"/dev/ttyUSB1", "/dev/ttyUSB2"} << "/dev/ttyUSB1";
        // Removing an adapter yields no new target.
        QTest::newRow("adapter pulled") << withFtdi << ttyS0 << QStringList{} << QString();
        QTest::newRow("nothing changed") << withFtdi << withFtdi << QStringList{} << QString();
    }
    void newAdapter() {
        QFETCH(PortScan, before);
        QFETCH(PortScan, after);
        QFETCH(QStringList, targets);
        QFETCH(QString, selected);
        const auto a = buildPortList(before, Platform::Linux);
        const auto b = buildPortList(after, Platform::Linux);
        // newTargets gives the targets in b that a lacked. preferredEntry then picks the entry for
        // the first one, preferring its by-id or simulator name over the device. With no targets,
        // value(0) is empty and the rows expect a negative index.
        QCOMPARE(newTargets(a, b), targets);
        const int i = preferredEntry(b, targets.value(0));
        QCOMPARE(i < 0 ? QString() : b[i].name, selected);
    }
};

QTEST_GUILESS_MAIN(TestPortList)
#include "tst_ports_list.moc"
