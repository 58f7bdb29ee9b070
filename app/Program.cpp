// Program start: the application object with Qt's German texts, the
// engine's user interface, then either the main window until it closes or,
// for "--extract-here ARCHIVE..." and "--extract-to ARCHIVE..." from a file
// manager, only the progress window.
#include "app/ExtractProgress.h"
#include "app/Globals.h"
#include "app/Main.h"
#include "app/Pictures.h"
#include "app/QtUserInterface.h"
#include "engine/RunVerdict.h"

#include <cstdio>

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
    const QStringList arguments = QApplication::arguments().mid(1);
    const QString option = arguments.value(0);
    int result = 0;
    if (option == QStringLiteral("--extract-here") || option == QStringLiteral("--extract-to")) {
        if (arguments.size() < 2) {
            std::fprintf(stderr, "tamarack: %s needs at least one archive\n", qPrintable(option));
            result = ecUsage;
        } else {
            result = ExtractFromFileManager(arguments.mid(1), option == QStringLiteral("--extract-to"));
        }
    } else {
        TFrmMain window(arguments);
        window.show();
        result = QApplication::exec();
        // A started run tells scripts and file managers how it went.
        if (result == 0)
            result = window.ExitCode();
    }
    SetUserInterface(nullptr);
    return result;
}
