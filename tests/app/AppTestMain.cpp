#include <gtest/gtest.h>

#include "app/Globals.h"
#include "app/QtUserInterface.h"

#include <QApplication>
#include <QTranslator>

// One application object for every test, on the offscreen platform (also
// when the tests are only listed), with Qt's German texts as the program has.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    // Windows close in nearly every test; none of that may end a running event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    QTranslator qtTexts;
    tamarack::InstallGermanQtTexts(qtTexts);
    tamarack::TQtUserInterface userInterface;
    tamarack::SetUserInterface(&userInterface);
    const int result = RUN_ALL_TESTS();
    tamarack::SetUserInterface(nullptr);
    return result;
}
