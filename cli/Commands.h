#pragma once
// The console program's commands. Each gets the arguments after its name,
// prints its results on stdout and its diagnostics on stderr, and answers
// an exit code. Bad arguments raise EUsageError. Ui is the installed
// user interface; a command points its OnInterrupt at the running component.

#include <span>
#include <string>
#include <string_view>

#include "cli/ExitCodes.h"
#include "cli/TerminalUi.h"

namespace tamarack {

using TCommandArgs = std::span<const std::string>;

struct TCommand {
    std::string_view Name;
    std::string_view Synopsis;     // arguments after the name, for the usage text
    std::string_view Description;  // one line for --help
    TExitCode (*Run)(TCommandArgs Args, TTerminalUi& Ui);
};

// l ARCHIVE [--repair]
TExitCode RunList(TCommandArgs Args, TTerminalUi& Ui);
// t ARCHIVE [-P PASSWORD] [--repair]
TExitCode RunTest(TCommandArgs Args, TTerminalUi& Ui);
// p ARCHIVE [MASK...] [-P PASSWORD] [--repair]
TExitCode RunPrint(TCommandArgs Args, TTerminalUi& Ui);

} // namespace tamarack
