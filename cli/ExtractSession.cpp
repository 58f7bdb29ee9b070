/*
 * Connects one TOttar run to console output by setting the component's event handlers in the
 * constructor. Each extracted, skipped or failed entry becomes a line through TSessionOutput and a
 * mark on FVerdict, and the component's questions go to the terminal through FUi. The handlers
 * capture this, so the session must stay alive while the component runs with them, and a new
 * session built on the same TOttar replaces them. After the run, either Outcome or Abort finishes
 * the output and returns the exit code.
 */
#include "cli/ExtractSession.h"

#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"

namespace tamarack {

namespace {

// Tries at the terminal for one entry before it is skipped.
constexpr int PasswordTries = 3;

} // namespace

std::string Printable(const String& Name)
{
    // Works on a copy, so the caller's name is untouched; for example "a\nb" and a name holding an
    // escape byte 0x1B both lose those characters to '?'.
    String clean = Name;
    for (char16_t& c : clean)
        if (c < 0x20 || c == 0x7F)
            c = u'?';
    return Utf16ToUtf8(clean);
}

TExtractSession::TExtractSession(TOttar& Zip, TTerminalUi& Ui, TSessionOutput& Output, bool Quiet,
                                 bool AskForPasswords)
    : FZip(Zip), FUi(Ui), FOutput(Output), FQuiet(Quiet)
{
    // A start with zero files means the masks matched nothing; Outcome turns this into ecNoMatch
    // only when masks were given.
    Zip.OnStartUnZipInfo = [this](TObject*, int32_t NumFiles, int64_t, bool&) { FNothingSelected = NumFiles == 0; };
    Zip.OnTotalPercentDone = [this](TObject*, int32_t Percent) { FOutput.Progress(Percent); };
    Zip.OnEndUnZip = [this](TObject*, int32_t Index, const String& FName) {
        // The entry is looked up by index to learn whether it was encrypted, while the reported
        // path is the one the component wrote.
        if (FZip.Entry(Index).Encrypted())
            FVerdict.DecryptedAny = true;
        Extracted(FName);
    };
    // Cleared first, so that without AskForPasswords no handler set by an earlier session, holding
    // that session's this, stays in place.
    Zip.OnBadPassword = nullptr;
    if (AskForPasswords)
        Zip.OnBadPassword = [this](TObject*, int32_t Index, RawBytes& NewPassword) { AskPassword(Index, NewPassword); };
    Zip.OnSkippingFile = [this](TObject*, TSkipReason Reason, const String&, int32_t Index, bool&) {
        Skipped(Reason, Index);
    };
    Zip.OnBadCRC = [this](TObject*, uint32_t, uint32_t, int32_t Index) { Failed(Index); };
    Zip.OnPromptForOverwrite = [this](TObject*, bool& OverWriteIt, int32_t Index, String&) {
        FOutput.BeforeQuestion();
        const String question = LoadMessage(ReplaceExistingMsg) + FZip.EntryFullName(Index) + u"?";
        // Any answer but yes keeps the existing file; a stop signal during the question throws
        // after the answer is set.
        OverWriteIt = FUi.MessageBox(question, String(), mbYesNo) == idYes;
        EndIfStopped();
    };
    Zip.OnStartUnZip = [this](TObject*, int32_t Index, String&, bool&) { FCurrentIndex = Index; };
    Zip.OnHandleMessage = [this](TObject*, int32_t MessageID, const String& Msg1, const String& Msg2,
                                 uint32_t Flags, int32_t& Return) {
        FOutput.BeforeQuestion();
        // The component's own handling answers the message; a stop signal that cut it short ends
        // the run.
        Return = FZip.DefaultHandleMessage(MessageID, Msg1, Msg2, Flags);
        EndIfStopped();
    };
}

TExitCode TExtractSession::Abort(const std::string& Archive, const std::exception& Error)
{
    const TEntryFailure& failure = FZip.LastEntryFailure();
    // Entry name and system reason are added only for a write error after some entry has started,
    // since FCurrentIndex stays -1 until OnStartUnZip fires.
    if (failure.Fault != efWriteError || FCurrentIndex < 0)
        FOutput.Err(FailureLine(Archive, Error));
    else
        FOutput.Err("tamarack-cli: " + Archive + ": " + Printable(FZip.EntryFullName(FCurrentIndex)) + ": "
                    + Error.what() + ": " + Utf16ToUtf8(failure.Detail));
    FOutput.Finish();
    return ConsoleExitCodeFor(Error);
}

TExitCode TExtractSession::Outcome(bool MasksGiven, const std::string& Archive)
{
    // Nothing selected without masks is not an error: an archive with no entries ends with the
    // verdict's code.
    if (FNothingSelected && MasksGiven)
        return NoMatch(Archive);
    FOutput.Finish();
    return FVerdict.ExitCode();
}

TExitCode TExtractSession::NoMatch(const std::string& Archive)
{
    FOutput.Err("tamarack-cli: " + Archive + ": no entry matches the masks");
    FOutput.Finish();
    return ecNoMatch;
}

// Shown where it went, below the destination, which may differ from the
// stored name.
void TExtractSession::Extracted(const String& Path)
{
    if (FQuiet)
        return;
    String destination = FZip.DestDir();
    // The trailing delimiter makes the prefix test match whole folders: with DestDir "/tmp/out", a
    // path "/tmp/outer/a" is not taken as below it, while "/tmp/out/a/b.txt" prints as "a/b.txt".
    if (!destination.empty() && destination.back() != PathDelim)
        destination += PathDelim;
    const bool below = Path.compare(0, destination.size(), destination) == 0;
    FOutput.Out("extracted: " + Printable(below ? Path.substr(destination.size()) : Path));
}

void TExtractSession::Skipped(TSkipReason Reason, int32_t Index)
{
    const TEntryFailure& failure = FZip.LastEntryFailure();
    FVerdict.NoteSkipped(Reason, failure.Fault);
    std::string why = "skipped";
    // Reasons not listed keep the bare word "skipped" as their reason.
    switch (Reason) {
    case srNoOverwrite:
        why = failure.Detail.empty() ? std::string("exists, kept (-o overwrites)")
                                     : "exists, kept: " + Utf16ToUtf8(failure.Detail);
        break;
    case srCreateError:
        why = failure.Fault == efUnsafeLink ? "symbolic link not made: " + Utf16ToUtf8(failure.Detail)
                                            : "the output file cannot be created: " + Utf16ToUtf8(failure.Detail);
        break;
    case srBadPassword:
        // With no password set, the reason is a hint to pass -P; otherwise the component's own
        // detail is shown.
        why = FZip.Password().empty() ? std::string("encrypted, needs a password (-P)") : Utf16ToUtf8(failure.Detail);
        break;
    default: break;
    }
    ReportEntry("skipped", Index, why);
}

// Up to PasswordTries answers for one entry; an entry that passes keeps its
// password for the entries after it.
void TExtractSession::AskPassword(int32_t Index, RawBytes& NewPassword)
{
    // A different entry index restarts the count, so each entry gets its own PasswordTries
    // answers.
    if (Index != FPasswordIndex) {
        FPasswordIndex = Index;
        FPasswordTries = 0;
    }
    // With the tries used up, it returns without setting NewPassword.
    if (FPasswordTries == PasswordTries)
        return;
    ++FPasswordTries;
    FOutput.BeforeQuestion();
    RawBytes typed;
    if (FUi.AskPassword(u"password for " + Utf8ToUtf16(Printable(FZip.EntryFullName(Index))) + u": ", typed)) {
        NewPassword = typed;
        return;
    }
    EndIfStopped();
    // A prompt that returned false counts as giving up, so this entry is not asked again; a stop
    // signal has already thrown above.
    FPasswordTries = PasswordTries;
}

// Ctrl-C at a question ends the run, as it does anywhere else; the
// question's answer was cut short.
void TExtractSession::EndIfStopped()
{
    if (StopSignalArrived())
        throw EUserCanceled(UserAbortedMsg);
}

void TExtractSession::Failed(int32_t Index)
{
    const TEntryFailure& failure = FZip.LastEntryFailure();
    FVerdict.NoteFailed(failure.Fault);
    // A missing decoder counts as a failure in the verdict but is worded "skipped" on stderr.
    ReportEntry(failure.Fault == efNoDecoder ? "skipped" : "failed", Index, Utf16ToUtf8(failure.Detail));
}

void TExtractSession::ReportEntry(const char* What, int32_t Index, const std::string& Why)
{
    // Counted for every failed or skipped line, readable through EntriesReported.
    ++FEntriesReported;
    FOutput.Err(std::string(What) + ": " + Printable(FZip.EntryFullName(Index)) + ": " + Why);
}

} // namespace tamarack
