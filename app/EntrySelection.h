#pragma once
// Which entries a run from the window extracts. Until the user has chosen
// in the file list, every entry with a file name; afterwards exactly the
// marked ones. They reach the component by index, as the entries' Selected
// flags for UnZipSelected: a marked name is never taken as a mask, which
// would also select other entries ("bericht*.txt" names more than itself).

#include <vector>

#include "app/FileListModel.h"

namespace tamarack {

class TOttar;

class TEntrySelection {
public:
    // Zip must outlive the selection.
    explicit TEntrySelection(TOttar& Zip) : FZip(Zip) {}

    // The file list's rows for the read directory, marked as chosen.
    std::vector<TFileListRow> ListRows() const;
    // The marks of the file list, by entry index of the read directory.
    void Choose(const std::vector<int32_t>& Marked);
    // Back to every entry: for another archive, and once a run has taken
    // the choice.
    void Forget();
    // Reads the directory when needed and sets the Selected flags of the
    // run's entries. False when a choice was made and nothing of it is
    // marked (also when the archive changed since, which drops the marks):
    // nothing may run then.
    bool HandOver();

private:
    TOttar& FZip;
    bool FChosen = false;
};

} // namespace tamarack
