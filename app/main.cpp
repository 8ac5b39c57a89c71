#include "app/MainFrm.h"
#include "app/TApplication.h"
#include "i18n/Language.h"
#include "i18n/LanguageSwitch.h"
#include "packaging/SelfCheck.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <optional>

int main(int argc, char **argv) {
    TApplication app(argc, argv);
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
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    Form_Main->move(screen.center() - Form_Main->rect().center());
    Form_Main->show();
    const int rc = app.exec();
    DestroyForms(); // releases a port still open
    return rc;
}
