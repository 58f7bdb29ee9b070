#include "cli/ExitCodes.h"

#include <iostream>

namespace tamarack {

std::string FailureLine(std::string_view ArchiveName, const std::exception& Error)
{
    return "tamarack-cli: " + std::string(ArchiveName) + ": " + Error.what();
}

TExitCode ReportFailure(std::string_view ArchiveName, const std::exception& Error)
{
    std::cerr << FailureLine(ArchiveName, Error) << '\n';
    return ExitCodeFor(Error);
}

} // namespace tamarack
