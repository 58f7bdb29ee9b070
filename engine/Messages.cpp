/*
 * Maps message numbers to their fixed English texts through a constant table of number and text
 * pairs. LoadMessage walks the table in order and returns the first text whose number matches, or
 * an empty string when none does.
 */
#include "engine/Messages.h"

#include <array>
#include <utility>

#include "platform/Text.h"

namespace tamarack {

namespace {

// Callers compare these texts, so they stay exactly as they are, spelling
// included.
constexpr std::array<std::pair<int32_t, const char16_t*>, 23> MessageTable{{
    {OpenZipTitleMsg, u"Open a Zip File"},
    {OpenZipFilterMsg,
     u"Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|"
     u"All Files (*.*)|*.*"},
    {CanceledDestDirMsg, u"User canceled Set Desination Directory"},
    {IndexOutOfRangeMsg, u"Index %d is out of range"},
    {UserAbortedMsg, u"User Aborted Operation"},
    {IncompleteZipMsg, u"Incomplete Zip File"},
    {NotAValidZipMsg, u"Not a valid zip file!"},
    {InsertDiskMsg, u"Please insert disk "},
    {OfMultiDiskSetMsg, u" of the multi-disk set."},
    {CanceledZipNameMsg, u"User canceled setting zip file name."},
    {SeekErrorMsg, u"Seek error"},
    {InvalidSeekOriginMsg, u"Invalid seek origin (%d)"},
    {PutbackOverflowMsg, u"Putback overflow"},
    {InflateOutOfMemoryMsg, u"*** inflate out of memory ***"},
    {PrematureEndMsg, u"Premature end of file reached"},
    {ReplaceExistingMsg, u"Replace existing file "},
    {FileExistsAlertMsg, u"File Exists Alert"},
    {UnknownMethodMsg, u"Unknown Compression Method"},
    {ZipErrorMsg, u"Zip Error"},
    {BiggerThanUncompressedMsg, u"File is larger than uncompressed size!"},
    {CantWriteUCFMsg, u"Cant write uncompressed file"},
    {OverlappingEntriesMsg, u"Entries share their data with each other or with the directory: possible zip bomb"},
    {CanceledNewDiskMsg, u"User canceled loading new disk."},
}};

} // namespace

String LoadMessage(int32_t Id)
{
    // The numbers have gaps (180 and 187 to 189 are absent), so the table is searched row by row
    // rather than indexed by Id minus 176.
    for (const auto& [id, text] : MessageTable)
        if (id == Id)
            return text;
    // An unknown number yields an empty text, not an error, so a caller that joins it with other
    // text keeps just the rest.
    return {};
}

} // namespace tamarack
