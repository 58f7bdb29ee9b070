/*
 * Turns the outcome of extraction runs into one exit code. An error that ended a run maps directly
 * through ExitCodeFor. Lesser trouble is recorded entry by entry as flags in TRunVerdict through
 * NoteSkipped and NoteFailed. Several verdicts can be folded together with Merge, and ExitCode
 * then picks the most serious code among the flags that are set.
 */
#include "engine/RunVerdict.h"

#include <algorithm>

#include "engine/Exceptions.h"

namespace tamarack {

TExitCode ExitCodeFor(const std::exception& Error)
{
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

void TRunVerdict::NoteSkipped(TSkipReason Reason, TEntryFault Fault)
{
    switch (Reason) {
    // Example: srCreateError with efUnsafeLink gives exit 1, and with any other fault it gives 50.
    case srCreateError:
        // A link that would lead outside is refused by design, not by a fault.
        if (Fault == efUnsafeLink)
            Warned = true;
        else
            CreateFailed = true;
        break;
    case srBadPassword: WrongPassword = true; break;
    default: Warned = true; break;
    }
}

void TRunVerdict::NoteFailed(TEntryFault Fault)
{
    if (Fault == efNoDecoder)
        Unsupported = true;
    else
        CheckFailed = true;
}

// A plain OR of every flag, so merging runs in any order gives the same verdict.
void TRunVerdict::Merge(const TRunVerdict& Other)
{
    DecryptedAny |= Other.DecryptedAny;
    RebuiltDirectory |= Other.RebuiltDirectory;
    Warned |= Other.Warned;
    CheckFailed |= Other.CheckFailed;
    CreateFailed |= Other.CreateFailed;
    Unsupported |= Other.Unsupported;
    WrongPassword |= Other.WrongPassword;
}

TExitCode TRunVerdict::ExitCode() const
{
    TExitCode worst = ecOk;
    auto note = [&worst](bool Happened, TExitCode Code) {
        if (Happened)
            worst = std::max(worst, Code);
    };
    // Example: Warned and CheckFailed give max(1, 2) = 2. WrongPassword alone gives 82, above
    // every other flag, but with DecryptedAny it adds only 1.
    note(Warned || RebuiltDirectory, ecWarning);
    note(CheckFailed, ecEntryFailed);
    note(CreateFailed, ecWriteFailed);
    note(Unsupported, ecUnsupportedMethod);
    note(WrongPassword, DecryptedAny ? ecWarning : ecWrongPassword);
    return worst;
}

} // namespace tamarack
