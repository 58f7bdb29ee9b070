/*
 * Turns the marks of the file list into the component's per-entry Selected flags, and the flags
 * back into list rows. Choose stores the marks and sets FChosen. HandOver, called before a run,
 * calls ReadZip and then either checks that any marks survived or selects every entry with a file
 * name. Forget returns to that select-everything state.
 */
#include "app/EntrySelection.h"

#include "archive/Helpers.h"
#include "engine/Ottar.h"

namespace tamarack {

namespace {

// Folder entries have no file name; they are not the user's to choose.
bool HasFileName(const TOttar& Zip, int32_t Index)
{
    return !NameOfPath(Zip.EntryFileName(Index)).empty();
}

} // namespace

std::vector<TFileListRow> TEntrySelection::ListRows() const
{
    std::vector<TFileListRow> rows;
    rows.reserve(size_t(FZip.Count()));
    for (int32_t i = 0; i < FZip.Count(); ++i) {
        if (!HasFileName(FZip, i))
            continue;
        // Before any choice every row shows as marked; after one, each row shows its entry's own
        // Selected flag.
        rows.push_back({i, FZip.EntryFileName(i), FZip.EntryPathName(i), FZip.EntryDateTime(i),
                        FZip.EntryUncompressedSize(i), !FChosen || FZip.EntrySelected(i)});
    }
    return rows;
}

void TEntrySelection::Choose(const std::vector<int32_t>& Marked)
{
    FZip.ClearSelected();
    for (const int32_t index : Marked)
        FZip.SetEntrySelected(index, true);
    FChosen = true;
}

void TEntrySelection::Forget()
{
    FChosen = false;
}

bool TEntrySelection::HandOver()
{
    FZip.ReadZip();
    if (FChosen)
        return FZip.NumSelected() > 0;
    FZip.ClearSelected();
    for (int32_t i = 0; i < FZip.Count(); ++i)
        if (HasFileName(FZip, i))
            FZip.SetEntrySelected(i, true);
    return true;
}

} // namespace tamarack
