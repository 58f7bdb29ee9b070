#pragma once
// One extraction run of the x command seen through the component's events:
// what happens to each entry becomes a line, the worst of it the exit code.

#include <exception>
#include <string>

#include "cli/ConsoleOutput.h"
#include "cli/ExitCodes.h"
#include "cli/TerminalUi.h"
#include "engine/Ottar.h"

namespace tamarack {

// Names come from the archive: control characters would let it break lines
// or steer the terminal.
std::string Printable(const String& Name);

class TExtractSession {
public:
    // Sets Zip's events for the run. AskForPasswords: a wrong or missing
    // password is asked for at the terminal.
    TExtractSession(TOttar& Zip, TTerminalUi& Ui, TSessionOutput& Output, bool Quiet, bool AskForPasswords);

    // An error that ended the run, reported; a write error also names the
    // entry and the system's reason.
    TExitCode Abort(const std::string& Archive, const std::exception& Error);
    // Prints "no entry matches the masks" when masks were given but the run
    // had nothing to do.
    TExitCode Outcome(bool MasksGiven, const std::string& Archive);
    // Prints "no entry matches the masks": ecNoMatch.
    TExitCode NoMatch(const std::string& Archive);
    TRunVerdict& Verdict() { return FVerdict; }
    // Entries reported as failed or skipped so far.
    int32_t EntriesReported() const { return FEntriesReported; }

private:
    void Extracted(const String& Path);
    void Skipped(TSkipReason Reason, int32_t Index);
    void AskPassword(int32_t Index, RawBytes& NewPassword);
    void Failed(int32_t Index);
    void ReportEntry(const char* What, int32_t Index, const std::string& Why);
    void EndIfStopped();

    TOttar& FZip;
    TTerminalUi& FUi;
    TSessionOutput& FOutput;
    bool FQuiet;
    int32_t FEntriesReported = 0;
    int32_t FCurrentIndex = -1;
    int32_t FPasswordIndex = -1;
    int FPasswordTries = 0;
    bool FNothingSelected = false;
    TRunVerdict FVerdict;
};

} // namespace tamarack
