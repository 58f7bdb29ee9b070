#pragma once
// The x command: extracts entries into a folder.

#include "cli/Commands.h"

namespace tamarack {

// x ARCHIVE [MASK...] [-d DEST] [-j] [-o|-n|--newer|--older] [-P PASSWORD] [-q] [--repair] [-J N] [--memory MIB]
// One line per extracted file on stdout (none with -q); skipped and failed
// entries on stderr with their reason; a progress bar on stderr while it
// is a terminal. The exit code tells the worst that happened.
TExitCode RunExtract(TCommandArgs Args, TTerminalUi& Ui);

} // namespace tamarack
