#pragma once
// How an extraction run ended, told as the exit code both front ends give:
// the numbers are those scripts already expect from the common
// command-line unzip tools.

#include <exception>

#include "engine/Ottar.h"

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

// The exit code for an error that ended a run or never let it start.
TExitCode ExitCodeFor(const std::exception& Error);

// What went wrong in one or more runs, short of an error that ended them.
struct TRunVerdict {
    bool DecryptedAny = false;
    bool RebuiltDirectory = false;  // entries may be missing: never a clean success
    bool Warned = false;
    bool CheckFailed = false;
    bool CreateFailed = false;
    bool Unsupported = false;
    bool WrongPassword = false;

    // An entry the component skipped (OnSkippingFile), with the failure it
    // recorded for it.
    void NoteSkipped(TSkipReason Reason, TEntryFault Fault);
    // An entry that failed its check or had no decoder (OnBadCRC).
    void NoteFailed(TEntryFault Fault);
    void Merge(const TRunVerdict& Other);
    // Warnings < failed check < writing failed < unsupported method < wrong
    // password; a wrong password counts as a mere warning once any
    // encrypted entry was decrypted.
    TExitCode ExitCode() const;
};

} // namespace tamarack
