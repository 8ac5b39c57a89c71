#include "cli/Cli.h"
#include "i18n/Language.h"

#include <QCoreApplication>
#include <QTranslator>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    // The window's remembered choice, else the system locale, as in the window.
    QTranslator english;
    if (QuorvelLanguage::loadApp(english, QuorvelLanguage::current()))
        QCoreApplication::installTranslator(&english);
    return cli::finishOutput(cli::run(QCoreApplication::arguments().mid(1)));
}
