#include "app/MainFrm.h"
#include "app/TApplication.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

int main(int argc, char **argv) {
    TApplication app(argc, argv);
    CreateForms();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    Form_Main->move(screen.center() - Form_Main->rect().center());
    Form_Main->show();
    const int rc = app.exec();
    DestroyForms(); // releases a port still open
    return rc;
}
