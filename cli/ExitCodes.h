#pragma once
// Exit codes of the console program. The numbers are those scripts already
// expect from the common command-line unzip tools.

#include <exception>
#include <string>
#include <string_view>

namespace tamarack {

enum TExitCode : int {
    ecOk = 0,
    ecWarning = 1,             // some entries were skipped
    ecEntryFailed = 2,         // an entry failed its check
    ecDamagedDirectory = 3,
    ecNoArchive = 9,           // missing, not a ZIP, or without its trailer
    ecUsage = 10,
    ecNoMatch = 11,            // no entry matched the masks
    ecZipBomb = 12,            // entries overlap: possible zip bomb
    ecWriteFailed = 50,
    ecPrematureEnd = 51,
    ecInterrupted = 80,
    ecUnsupportedMethod = 81,
    ecWrongPassword = 82,
};

// The exit code for an error that ended a command.
TExitCode ExitCodeFor(const std::exception& Error);

// "tamarack-cli: ARCHIVE: message", without a line break.
std::string FailureLine(std::string_view ArchiveName, const std::exception& Error);

// Prints "tamarack-cli: ARCHIVE: message" on stderr and answers the exit code.
TExitCode ReportFailure(std::string_view ArchiveName, const std::exception& Error);

} // namespace tamarack
