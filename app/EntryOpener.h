#pragma once
// Opens one entry of the archive from the file list: it is extracted into
// a private temporary folder and handed to the desktop's program for its
// type. The folder goes when the opener does, at the program's end.

#include <cstdint>
#include <memory>

class QTemporaryDir;
class QWidget;

namespace tamarack {

class TOttar;
class TRunSession;

class TEntryOpener {
public:
    // Zip has its directory read; Session asks the run's questions over Window.
    TEntryOpener(TOttar& Zip, TRunSession& Session, QWidget* Window);
    ~TEntryOpener();

    // Extracts entry Index and opens it; tells what went wrong in a window.
    // The entries chosen for the next run stay chosen.
    void Open(int32_t Index);

private:
    TOttar& FZip;
    TRunSession& FSession;
    QWidget* FWindow;
    std::unique_ptr<QTemporaryDir> FFolder;
    // Each entry gets a folder of its own, so that opening a second entry of
    // the same name replaces nothing a program may still have open.
    int FOpened = 0;
};

} // namespace tamarack
