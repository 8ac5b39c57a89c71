// The window on the desktop: where it goes on a screen (fully on it, or scrolled where it
// cannot fit), its icon, and the names that tie it to its desktop entry. Runs at
// QT_SCALE_FACTOR=2 on two offscreen screens: a 1366x768 laptop and a 1920x1200 monitor
// (device pixels; Qt keeps a screen's origin and halves its size).
#include "UiHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace {

const QString kSource = QStringLiteral(QUORVEL_SOURCE_DIR);
const QSize kWindow(827, 486);

// The keys of the [Desktop Entry] group (localised ones left out).
QHash<QString, QString> desktopEntry(const QString &path) {
    QHash<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && !line.startsWith(u'#') && line.contains(u'=') &&
                 !line.section(u'=', 0, 0).contains(u'['))
            keys.insert(line.section(u'=', 0, 0).trimmed(), line.section(u'=', 1).trimmed());
    }
    return keys;
}

struct Child {
    QRect geometry;
    bool shown;
};

// The window's own controls: where each sits and whether it shows.
QHash<QString, Child> layoutOf(QWidget *window, QWidget *parent) {
    QHash<QString, Child> children;
    for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && !w->objectName().isEmpty())
            children.insert(w->objectName(), {w->geometry(), w->isVisibleTo(window)});
    return children;
}

QScreen *screenNamed(const QString &name) {
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

} // namespace

class TestDesktopWindow : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { DestroyForms(); }

    void placement_data() {
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("scroll");
        const QMargins frame(2, 30, 2, 2);
        QTest::newRow("fits: centred, frame included")
            << kWindow << frame << QRect(0, 0, 1366, 768) << QRect(269, 155, 827, 486) << false;
        QTest::newRow("fits exactly")
            << kWindow << frame << QRect(0, 0, 831, 518) << QRect(2, 30, 827, 486) << false;
        QTest::newRow("second screen, left of the first")
            << kWindow << frame << QRect(-1920, 0, 1920, 1080) << QRect(-1373, 311, 827, 486)
            << false;
        QTest::newRow("scale 2 on 1366x768: fills the screen, scrolled")
            << kWindow << frame << QRect(0, 0, 683, 384) << QRect(2, 30, 679, 352) << true;
        QTest::newRow("too wide only: one bar's height more")
            << QSize(827, 300) << QMargins() << QRect(0, 0, 800, 600) << QRect(0, 142, 800, 315)
            << true;
        QTest::newRow("too tall only: one bar's width more")
            << QSize(600, 486) << QMargins() << QRect(0, 0, 1000, 400) << QRect(192, 0, 615, 400)
            << true;
        QTest::newRow("too tall, and no room for the bar across")
            << QSize(600, 486) << QMargins() << QRect(0, 0, 610, 400) << QRect(0, 0, 610, 400)
            << true;
        QTest::newRow("panel at the top: below it")
            << kWindow << frame << QRect(0, 40, 683, 344) << QRect(2, 70, 679, 312) << true;
    }
    void placement() {
        QFETCH(QSize, content);
        QFETCH(QMargins, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, geometry);
        QFETCH(bool, scroll);
        const WindowPlacement p = PlaceWindow(content, frame, available, 15);
        QCOMPARE(p.geometry, geometry);
        QCOMPARE(p.scroll, scroll);
        QVERIFY(available.contains(p.geometry.marginsAdded(frame)));
    }

    // The fixed window is larger than the laptop's screen at scale 2: it stays on the screen
    // and its controls, at their places, are reached by scrolling.
    void tooLargeForTheScreen() {
        QScreen *laptop = screenNamed(QStringLiteral("laptop"));
        QVERIFY(laptop);
        QCOMPARE(laptop->availableGeometry(), QRect(0, 0, 683, 384));
        CreateForms();
        const QHash<QString, Child> before = layoutOf(Form_Main, Form_Main);
        QVERIFY(before.size() > 10);
        FitOnScreen(Form_Main, laptop);
        Form_Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form_Main));
        QVERIFY2(laptop->availableGeometry().contains(Form_Main->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(Form_Main->frameGeometry().x())
                                .arg(Form_Main->frameGeometry().y())
                                .arg(Form_Main->frameGeometry().width())
                                .arg(Form_Main->frameGeometry().height())));
        auto *area = Form_Main->findChild<QScrollArea *>();
        QVERIFY(area);
        QVERIFY(area->horizontalScrollBar()->maximum() > 0);
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        QCOMPARE(area->widget()->size(), kWindow);
        // The original layout, unchanged, on the scrolled page.
        const QHash<QString, Child> after = layoutOf(Form_Main, area->widget());
        QCOMPARE(after.keys().size(), before.keys().size());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QVERIFY2(after.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(after[it.key()].geometry, it->geometry);
            QCOMPARE(after[it.key()].shown, it->shown);
        }
        // Every control that shows can be scrolled into full view.
        QWidget *viewport = area->viewport();
        int reached = 0;
        for (QWidget *w : area->widget()->findChildren<QWidget *>()) {
            if (w->objectName().isEmpty() || !w->isVisible() || w->isWindow() ||
                w->width() > viewport->width() || w->height() > viewport->height())
                continue;
            area->ensureWidgetVisible(w, 0, 0);
            const QRect shown(w->mapTo(viewport, QPoint()), w->size());
            QVERIFY2(viewport->rect().contains(shown), qPrintable(w->objectName()));
            ++reached;
        }
        QVERIFY(reached > 20);
        // The keyboard focus brings its control into view.
        Form_Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form_Main));
        area->horizontalScrollBar()->setValue(0);
        area->verticalScrollBar()->setValue(0);
        QWidget *far = nullptr; // the focusable control farthest from the top left
        const auto corner = [&](QWidget *w) {
            return (w->mapTo(area->widget(), QPoint()) + QPoint(w->width(), w->height()))
                .manhattanLength();
        };
        for (QWidget *w : area->widget()->findChildren<QWidget *>())
            if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
                (!far || corner(w) > corner(far)))
                far = w;
        QVERIFY(far);
        far->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY2(
            viewport->rect().intersects(QRect(far->mapTo(viewport, QPoint()), far->size())),
            qPrintable(far->objectName()));
    }

    // On the monitor the window fits: it keeps its fixed size and layout, fully on the screen.
    void fitsOnTheScreen() {
        QScreen *monitor = screenNamed(QStringLiteral("monitor"));
        QVERIFY(monitor);
        QCOMPARE(monitor->availableGeometry(), QRect(1366, 0, 960, 600));
        CreateForms();
        const QHash<QString, Child> before = layoutOf(Form_Main, Form_Main);
        FitOnScreen(Form_Main, monitor);
        Form_Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form_Main));
        QVERIFY(!Form_Main->findChild<QScrollArea *>());
        QCOMPARE(Form_Main->size(), kWindow);
        QCOMPARE(Form_Main->minimumSize(), kWindow);
        QCOMPARE(Form_Main->maximumSize(), kWindow);
        QVERIFY(monitor->availableGeometry().contains(Form_Main->frameGeometry()));
        const QHash<QString, Child> after = layoutOf(Form_Main, Form_Main);
        QCOMPARE(after.size(), before.size());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(after[it.key()].geometry, it->geometry);
    }

    // Docks match the window to its desktop entry: by the desktop file name (Wayland's app id)
    // and by WM_CLASS, whose instance part is the program's name (StartupWMClass).
    void desktopEntry() {
        const QString path =
            kSource + QStringLiteral("/packaging/org.quorvel.QuorvelConfig.desktop");
        const QHash<QString, QString> entry = ::desktopEntry(path);
        QVERIFY2(!entry.isEmpty(), qPrintable(path));
        QCOMPARE(QGuiApplication::desktopFileName(), QFileInfo(path).completeBaseName());
        QCOMPARE(QGuiApplication::desktopFileName(), QLatin1String(TApplication::kDesktopId));
        const QString program = entry.value(QStringLiteral("Exec")).section(u' ', 0, 0);
        QCOMPARE(program, QStringLiteral("quorvel-config"));
        QCOMPARE(entry.value(QStringLiteral("StartupWMClass")), program);
        QCOMPARE(entry.value(QStringLiteral("Icon")), QLatin1String(TApplication::kIconName));
    }

    // Set once the window has been painted, not before it is shown.
    void windowIcon() {
        CreateForms();
        Form_Main->show();
        QTRY_VERIFY(!QApplication::windowIcon().isNull());
        for (const QIcon &icon : {QApplication::windowIcon(), Form_Main->windowIcon()}) {
            QVERIFY(!icon.isNull());
            for (int size : {16, 48, 256})
                QVERIFY2(!icon.pixmap(size).isNull(), qPrintable(QString::number(size)));
        }
    }

    // The icon theme's icon comes first; the built-in one stands in when the theme has none.
    void iconFromTheTheme() {
        const QStringList paths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/hicolor/48x48/apps");
        QVERIFY(QDir().mkpath(folder));
        QFile index(dir.path() + QStringLiteral("/hicolor/index.theme"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                    "[48x48/apps]\nSize=48\nContext=Applications\nType=Threshold\n");
        index.close();
        QImage red(48, 48, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(folder + QStringLiteral("/quorvel-config.png")));
        const auto centre = [](const QIcon &icon) {
            const QImage image = icon.pixmap(48).toImage();
            return image.pixelColor(image.width() / 2, image.height() / 2);
        };

        QIcon::setThemeSearchPaths({dir.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        const QIcon installed = TApplication::AppIcon();
        QCOMPARE(installed.name(), QLatin1String(TApplication::kIconName));
        QCOMPARE(centre(installed), QColor(Qt::red));

        QVERIFY(QFile::remove(folder + QStringLiteral("/quorvel-config.png")));
        QIcon::setThemeSearchPaths({dir.path()});
        const QIcon bundled = TApplication::AppIcon();
        QVERIFY(!bundled.pixmap(48).isNull());
        QVERIFY(centre(bundled) != QColor(Qt::red));

        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(theme);
    }
};

int main(int argc, char **argv) {
    // The offscreen platform takes its screens from a file (sizes in device pixels).
    QTemporaryDir dir;
    const QString screens = dir.path() + QStringLiteral("/screens.json");
    QFile f(screens);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write("{\"windowFrameMargins\": true, \"screens\": ["
                "{\"name\": \"laptop\", \"x\": 0, \"y\": 0, \"width\": 1366, \"height\": 768},"
                "{\"name\": \"monitor\", \"x\": 1366, \"y\": 0, \"width\": 1920, "
                "\"height\": 1200}]}") < 0)
        return 2;
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "2");
    QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toLocal8Bit());
    TApplication app(argc, argv);
    TestDesktopWindow tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_desktop_window.moc"
