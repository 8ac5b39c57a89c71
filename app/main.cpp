#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "i18n/Language.h"
#include "i18n/LanguageSwitch.h"
#include "packaging/SelfCheck.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

QByteArray noDisplayText() {
    return QCoreApplication::translate("main", "quorvel-config 需要图形桌面会话才能运行："
                                               "没有可用的显示（DISPLAY 和 WAYLAND_DISPLAY 都未设置，或连接不上）。")
               .toLocal8Bit();
}

// On X11/Wayland desktops there must be a display, unless a platform is named (offscreen).
bool platformChosen(int argc, char **argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return true;
#endif
}

bool g_startingGui = false;
QtMessageHandler g_defaultHandler = nullptr;

// A platform plugin that cannot start ends the program with a fatal message; say plainly
// what is missing instead.
void startupMessages(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtFatalMsg && g_startingGui) {
        std::fprintf(stderr, "%s\n", noDisplayText().constData());
        std::_Exit(1);
    }
    if (g_defaultHandler)
        g_defaultHandler(type, context, text);
}

} // namespace

int main(int argc, char **argv) {
    if (!platformChosen(argc, argv)) {
        std::fprintf(stderr, "%s\n", noDisplayText().constData());
        return 1;
    }
    g_startingGui = true;
    g_defaultHandler = qInstallMessageHandler(startupMessages);
    TApplication app(argc, argv);
    qInstallMessageHandler(g_defaultHandler);
    g_startingGui = false;
    LanguageSwitch::apply(QuorvelLanguage::current()); // before the windows are built
    std::optional<SelfCheck> selfCheck; // QUORVEL_SELF_CHECK=1: report on the assets, exit
    if (SelfCheck::requested())
        selfCheck.emplace();
    CreateForms();
    if (selfCheck) {
        const int rc = selfCheck->finish();
        DestroyForms();
        return rc;
    }
    FitOnScreen(Form_Main, QGuiApplication::primaryScreen());
    Form_Main->show();
    const int rc = app.exec();
    DestroyForms(); // releases a port still open
    return rc;
}
