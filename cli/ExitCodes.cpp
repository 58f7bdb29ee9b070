/*
 * Turns an exception that ended a command into one stderr line and an exit code, where a stop
 * signal that has arrived outranks whatever the error itself maps to.
 */
#include "cli/ExitCodes.h"

#include <iostream>

#include "cli/TerminalUi.h"

namespace tamarack {

TExitCode ConsoleExitCodeFor(const std::exception& Error)
{
    return StopSignalArrived() ? ecInterrupted : ExitCodeFor(Error);
}

std::string FailureLine(std::string_view ArchiveName, const std::exception& Error)
{
    return "tamarack-cli: " + std::string(ArchiveName) + ": " + Error.what();
}

TExitCode ReportFailure(std::string_view ArchiveName, const std::exception& Error)
{
    std::cerr << FailureLine(ArchiveName, Error) << '\n';
    return ConsoleExitCodeFor(Error);
}

} // namespace tamarack
