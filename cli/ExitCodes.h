#pragma once
// How the console program reports an error that ended a command.

#include <exception>
#include <string>
#include <string_view>

#include "engine/RunVerdict.h"

namespace tamarack {

// "tamarack-cli: ARCHIVE: message", without a line break.
std::string FailureLine(std::string_view ArchiveName, const std::exception& Error);

// The exit code for an error that ended a command: a stop signal cuts
// system calls short, so whatever failed after one, the run was interrupted.
TExitCode ConsoleExitCodeFor(const std::exception& Error);

// Prints "tamarack-cli: ARCHIVE: message" on stderr and answers the exit code.
TExitCode ReportFailure(std::string_view ArchiveName, const std::exception& Error);

} // namespace tamarack
