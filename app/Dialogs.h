#pragma once
// The file-open dialog and the folder dialog, shared by the main window and
// the engine's own requests.

#include <string>

#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace tamarack {

// "desc|pattern|desc|pattern" as name filters; "*.*" means every file here.
QStringList NameFilters(const QString& Filter);

// An existing file; hidden files shown, the dialog resizable. False when cancelled.
bool ChooseFile(QWidget* Parent, const QString& Title, const QString& Filter, const QString& DefaultExtension,
                QString& FileName);
// A folder, with buttons to create folders; Size is the dialog's size,
// used and brought back. False when cancelled.
bool ChooseFolder(QWidget* Parent, const QString& Title, QString& Folder, QSize& Size);

// The password of an encrypted entry, asked without echo; AfterWrong says
// that the last one given was wrong. False, and Password unchanged, when
// the user cancels.
bool AskPassword(QWidget* Parent, const QString& EntryName, bool AfterWrong, std::string& Password);

// The normal pointer while a question waits for the user, whatever a run
// set before.
class TNormalCursor {
public:
    TNormalCursor();
    ~TNormalCursor();
    TNormalCursor(const TNormalCursor&) = delete;
    TNormalCursor& operator=(const TNormalCursor&) = delete;
};

} // namespace tamarack
