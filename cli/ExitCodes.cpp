#include "cli/ExitCodes.h"

#include <iostream>

#include "cli/TerminalUi.h"
#include "engine/Exceptions.h"

namespace tamarack {

TExitCode ExitCodeFor(const std::exception& Error)
{
    // A stop signal cuts system calls short: whatever failed after it, the
    // run was interrupted.
    if (StopSignalArrived())
        return ecInterrupted;
    // Most derived classes first: several share a base.
    if (dynamic_cast<const EIncompleteZip*>(&Error) || dynamic_cast<const ENotAZipFile*>(&Error)
        || dynamic_cast<const EFOpenError*>(&Error))
        return ecNoArchive;
    if (dynamic_cast<const EOverlappingEntries*>(&Error))
        return ecZipBomb;
    if (dynamic_cast<const EBadZipFile*>(&Error))
        return ecDamagedDirectory;
    if (dynamic_cast<const EFatalUnzipError*>(&Error))
        return ecPrematureEnd;
    if (dynamic_cast<const EUserCanceled*>(&Error))
        return ecInterrupted;
    if (dynamic_cast<const ECantWriteUCF*>(&Error) || dynamic_cast<const EFCreateError*>(&Error)
        || dynamic_cast<const EInOutError*>(&Error))
        return ecWriteFailed;
    // Corrupt data the decoders ran into, or anything unforeseen.
    return ecEntryFailed;
}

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
