// Program start: the application object with Qt's German texts, the
// engine's user interface, and the main window until it closes.
#include "app/Globals.h"
#include "app/Main.h"
#include "app/Pictures.h"
#include "app/QtUserInterface.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char** argv)
{
    using namespace tamarack;
    QApplication application(argc, argv);
    // No display name: the desktop would append it to every window title.
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setDesktopFileName(QStringLiteral("tamarack"));
    QTranslator qtTexts;
    InstallGermanQtTexts(qtTexts);

    TQtUserInterface userInterface;
    SetUserInterface(&userInterface);
    int result = 0;
    {
        TFrmMain window(QApplication::arguments().mid(1));
        window.show();
        result = QApplication::exec();
        // A started run tells scripts and file managers how it went.
        if (result == 0)
            result = window.ExitCode();
    }
    SetUserInterface(nullptr);
    return result;
}
