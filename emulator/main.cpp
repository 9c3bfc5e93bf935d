// The emulator program: one application object that runs the main window
// until it is closed.
#include <QApplication>

#include "mainwindow/TessaronEmulatorApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CTessaronEmulatorApp app;
    app.InitInstance();
    return app.ExitInstance();
}
