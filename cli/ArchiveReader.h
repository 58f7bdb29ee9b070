#pragma once
// Opening an archive for a command: the component's directory read with the
// console program's view of a missing trailer.

#include <string>

#include "cli/TerminalUi.h"
#include "engine/Ottar.h"

namespace tamarack {

// Names ArchiveName (UTF-8) in Zip and reads its directory. Without Repair a
// missing trailer raises EIncompleteZip "Incomplete Zip File", where the
// component alone would quietly hold no entries; with Repair the directory is
// rebuilt from the local headers. An empty name or one that is not a regular
// file raises EFOpenError before anything is read. Says on stderr when a
// directory was rebuilt, and answers whether it was (a warning: entries may
// be missing). Raises what ReadZip raises.
bool ReadArchiveDirectory(TOttar& Zip, const std::string& ArchiveName, bool Repair);

// Prints what the directory's reader found on stderr, one line each
// ("tamarack-cli: ARCHIVE: the end record counts 2 entries, the directory
// holds 3"): the warnings, and with DamagedEntries the entries that would
// fail (which t and x report as they meet them). Answers whether it printed
// any.
bool ReportDirectoryFindings(const TOttar& Zip, const std::string& ArchiveName, bool DamagedEntries);

// While alive, Ctrl-C asks Zip to cancel its running operation.
class TCancelOnInterrupt {
public:
    TCancelOnInterrupt(TTerminalUi& Ui, TOttar& Zip);
    ~TCancelOnInterrupt();
    TCancelOnInterrupt(const TCancelOnInterrupt&) = delete;
    TCancelOnInterrupt& operator=(const TCancelOnInterrupt&) = delete;

private:
    TTerminalUi& FUi;
};

} // namespace tamarack
