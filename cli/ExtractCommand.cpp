// The x command: its options, the component's events turned into lines on
// the terminal, and the exit code that sums up the run.
#include "cli/ExtractCommand.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/Arguments.h"
#include "cli/ArchiveReader.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "engine/Ottar.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"

namespace tamarack {

namespace {

constexpr std::array<TOptionRule, 9> ExtractOptions{{{"-d", true},
                                                     {"-P", true},
                                                     {"-j", false},
                                                     {"-o", false},
                                                     {"-n", false},
                                                     {"--newer", false},
                                                     {"--older", false},
                                                     {"-q", false},
                                                     {"--repair", false}}};

constexpr int ProgressBarWidth = 30;
// Tries at the terminal for one entry before it is skipped.
constexpr int PasswordTries = 3;

struct TExtractSettings {
    std::string Archive;
    std::vector<std::string> Masks;  // empty: every entry
    String Dest;
    bool RecreateDirs = true;
    TUZOverwriteMode OverwriteMode = Prompt;
    bool Quiet = false;
    bool Repair = false;
    std::optional<RawBytes> Password;  // -P: no questions asked
};

TExtractSettings ReadSettings(TCommandArgs Args)
{
    const TParsedArguments parsed = ParseArguments(Args, ExtractOptions);
    if (parsed.Positional.empty())
        throw EUsageError("x needs an archive");
    TExtractSettings settings;
    settings.Archive = parsed.Positional[0];
    settings.Masks.assign(parsed.Positional.begin() + 1, parsed.Positional.end());
    // Absolute, because the component creates missing folders from the root down.
    settings.Dest = Utf8ToUtf16(std::filesystem::absolute(parsed.Value("-d", ".")).string());
    settings.RecreateDirs = !parsed.Has("-j");
    settings.Quiet = parsed.Has("-q");
    settings.Repair = parsed.Has("--repair");
    if (parsed.Has("-P"))
        settings.Password = parsed.Value("-P");

    constexpr std::array<std::pair<std::string_view, TUZOverwriteMode>, 4> rules{
        {{"-o", Always}, {"-n", Never}, {"--newer", ifNewer}, {"--older", ifOlder}}};
    int rulesGiven = 0;
    for (const auto& [option, mode] : rules) {
        if (parsed.Has(option)) {
            settings.OverwriteMode = mode;
            ++rulesGiven;
        }
    }
    if (rulesGiven > 1)
        throw EUsageError("choose one of -o, -n, --newer and --older");
    return settings;
}

// Names come from the archive: control characters would let it break lines
// or steer the terminal.
std::string Printable(const String& Name)
{
    String clean = Name;
    for (char16_t& c : clean)
        if (c < 0x20 || c == 0x7F)
            c = u'?';
    return Utf16ToUtf8(clean);
}

// One line on stderr, redrawn in place while stderr is a terminal.
class TProgressBar {
public:
    TProgressBar() : FEnabled(isatty(STDERR_FILENO) == 1) {}

    void Show(int32_t Percent)
    {
        if (!FEnabled || (FVisible && Percent == FPercent))
            return;
        const int filled = std::clamp(Percent, 0, 100) * ProgressBarWidth / 100;
        std::cout.flush();
        std::cerr << "\r[" << std::string(size_t(filled), '#')
                  << std::string(size_t(ProgressBarWidth - filled), '-') << "] " << Percent << '%'
                  << std::flush;
        FVisible = true;
        FPercent = Percent;
    }

    // Called before any other line is printed.
    void Hide()
    {
        if (!FVisible)
            return;
        std::cerr << "\r\033[K" << std::flush;
        FVisible = false;
    }

private:
    bool FEnabled;
    bool FVisible = false;
    int32_t FPercent = -1;
};

// Follows one run through the component's events: prints what happens to
// each entry and remembers the worst of it.
class TExtractSession {
public:
    // AskForPasswords: a wrong or missing password is asked for at the terminal.
    TExtractSession(TOttar& Zip, TTerminalUi& Ui, bool Quiet, bool AskForPasswords)
        : FZip(Zip), FUi(Ui), FQuiet(Quiet)
    {
        Zip.OnStartUnZipInfo = [this](TObject*, int32_t NumFiles, int64_t, bool&) {
            FNothingSelected = NumFiles == 0;
        };
        Zip.OnTotalPercentDone = [this](TObject*, int32_t Percent) { FProgress.Show(Percent); };
        Zip.OnEndUnZip = [this](TObject*, int32_t Index, const String& FName) {
            if (FZip.Entry(Index).Encrypted())
                FDecryptedAny = true;
            Extracted(FName);
        };
        if (AskForPasswords)
            Zip.OnBadPassword = [this](TObject*, int32_t Index, RawBytes& NewPassword) {
                AskPassword(Index, NewPassword);
            };
        Zip.OnSkippingFile = [this](TObject*, TSkipReason Reason, const String&, int32_t Index,
                                    bool&) { Skipped(Reason, Index); };
        Zip.OnBadCRC = [this](TObject*, uint32_t, uint32_t, int32_t Index) { Failed(Index); };
        Zip.OnPromptForOverwrite = [this](TObject*, bool& OverWriteIt, int32_t Index, String&) {
            FProgress.Hide();
            const String question = LoadMessage(ReplaceExistingMsg) + FZip.EntryFullName(Index) + u"?";
            OverWriteIt = FUi.MessageBox(question, String(), mbYesNo) == idYes;
        };
        Zip.OnStartUnZip = [this](TObject*, int32_t Index, String&, bool&) { FCurrentIndex = Index; };
        Zip.OnHandleMessage = [this](TObject*, int32_t MessageID, const String& Msg1,
                                     const String& Msg2, uint32_t Flags, int32_t& Return) {
            FProgress.Hide();
            Return = FZip.DefaultHandleMessage(MessageID, Msg1, Msg2, Flags);
        };
    }

    void Finish() { FProgress.Hide(); }

    // An error that ended the run; a write error also names the entry and
    // the system's reason.
    TExitCode Abort(const std::string& Archive, const std::exception& Error)
    {
        Finish();
        std::cout.flush();
        const TEntryFailure& failure = FZip.LastEntryFailure();
        if (failure.Fault != efWriteError || FCurrentIndex < 0)
            return ReportFailure(Archive, Error);
        std::cerr << "tamarack-cli: " << Archive << ": " << Printable(FZip.EntryFullName(FCurrentIndex)) << ": "
                  << Error.what() << ": " << Utf16ToUtf8(failure.Detail) << '\n';
        return ExitCodeFor(Error);
    }
    // Entries may be missing from a rebuilt directory: never a clean success.
    void NoteRebuiltDirectory(bool Rebuilt) { FRebuiltDirectory = Rebuilt; }

    // Warnings < failed check < writing failed < unsupported method < wrong
    // password; a wrong password counts as a mere warning once any
    // encrypted entry was decrypted.
    TExitCode Outcome(bool MasksGiven, const std::string& Archive) const
    {
        if (FNothingSelected && MasksGiven) {
            std::cerr << "tamarack-cli: " << Archive << ": no entry matches the masks\n";
            return ecNoMatch;
        }
        TExitCode worst = ecOk;
        auto note = [&worst](bool Happened, TExitCode Code) {
            if (Happened)
                worst = std::max(worst, Code);
        };
        note(FWarned || FRebuiltDirectory, ecWarning);
        note(FCheckFailed, ecEntryFailed);
        note(FCreateFailed, ecWriteFailed);
        note(FUnsupported, ecUnsupportedMethod);
        note(FWrongPassword, FDecryptedAny ? ecWarning : ecWrongPassword);
        return worst;
    }

private:
    // Shown where it went, below the destination, which may differ from
    // the stored name.
    void Extracted(const String& Path)
    {
        if (FQuiet)
            return;
        String destination = FZip.DestDir();
        if (!destination.empty() && destination.back() != PathDelim)
            destination += PathDelim;
        const bool below = Path.compare(0, destination.size(), destination) == 0;
        FProgress.Hide();
        std::cout << "extracted: " << Printable(below ? Path.substr(destination.size()) : Path) << '\n';
    }

    void Skipped(TSkipReason Reason, int32_t Index)
    {
        std::string why = "skipped";
        switch (Reason) {
        case srNoOverwrite:
            why = "exists, kept (-o overwrites)";
            FWarned = true;
            break;
        case srCreateError:
            if (FZip.LastEntryFailure().Fault == efUnsafeLink) {
                why = "symbolic link not made: " + Utf16ToUtf8(FZip.LastEntryFailure().Detail);
                FWarned = true;
            } else {
                why = "the output file cannot be created: " + Utf16ToUtf8(FZip.LastEntryFailure().Detail);
                FCreateFailed = true;
            }
            break;
        case srBadPassword:
            FWrongPassword = true;
            ReportEntry("skipped", Index,
                        FZip.Password().empty() ? std::string("encrypted, needs a password (-P)")
                                                : Utf16ToUtf8(FZip.LastEntryFailure().Detail));
            return;
        default:
            FWarned = true;
            break;
        }
        ReportEntry("skipped", Index, why);
    }

    // Up to PasswordTries answers for one entry; an entry that passes keeps
    // its password for the entries after it.
    void AskPassword(int32_t Index, RawBytes& NewPassword)
    {
        if (Index != FPasswordIndex) {
            FPasswordIndex = Index;
            FPasswordTries = 0;
        }
        if (FPasswordTries == PasswordTries)
            return;
        ++FPasswordTries;
        FProgress.Hide();
        std::cout.flush();
        RawBytes typed;
        if (FUi.AskPassword(u"password for " + Utf8ToUtf16(Printable(FZip.EntryFullName(Index))) + u": ", typed)) {
            NewPassword = typed;
            return;
        }
        // Ctrl-C at the question ends the run, as it does anywhere else.
        if (FUi.InterruptRequested())
            throw EUserCanceled(UserAbortedMsg);
        FPasswordTries = PasswordTries;
    }

    void Failed(int32_t Index)
    {
        const TEntryFailure& failure = FZip.LastEntryFailure();
        if (failure.Fault == efNoDecoder) {
            FUnsupported = true;
            ReportEntry("skipped", Index, Utf16ToUtf8(failure.Detail));
            return;
        }
        FCheckFailed = true;
        ReportEntry("failed", Index, Utf16ToUtf8(failure.Detail));
    }

    void ReportEntry(const char* What, int32_t Index, const std::string& Why)
    {
        FProgress.Hide();
        std::cout.flush();
        std::cerr << What << ": " << Printable(FZip.EntryFullName(Index)) << ": " << Why << '\n';
    }

    TOttar& FZip;
    TTerminalUi& FUi;
    bool FQuiet;
    TProgressBar FProgress;
    int32_t FCurrentIndex = -1;
    int32_t FPasswordIndex = -1;
    int FPasswordTries = 0;
    bool FDecryptedAny = false;
    bool FNothingSelected = false;
    bool FRebuiltDirectory = false;
    bool FWarned = false;
    bool FCheckFailed = false;
    bool FCreateFailed = false;
    bool FUnsupported = false;
    bool FWrongPassword = false;
};

} // namespace

// Archive reads and large output files go through buffers of this size:
// fewer, larger system calls than the component's 8 KiB default (measured
// in bench/). Small files get buffers no larger than themselves.
constexpr int32_t FileBufferSize = 256 * 1024;

TExitCode RunExtract(TCommandArgs Args, TTerminalUi& Ui)
{
    const TExtractSettings settings = ReadSettings(Args);
    TOttar zip(nullptr);
    TCancelOnInterrupt cancel(Ui, zip);
    TExtractSession session(zip, Ui, settings.Quiet, !settings.Password.has_value());
    try {
        session.NoteRebuiltDirectory(ReadArchiveDirectory(zip, settings.Archive, settings.Repair));
        zip.SetBufferedStreamSize(FileBufferSize);
        if (settings.Password)
            zip.SetPassword(*settings.Password);
        zip.SetDestDir(settings.Dest);
        zip.SetRecreateDirs(settings.RecreateDirs);
        zip.SetOverwriteMode(settings.OverwriteMode);
        if (settings.Masks.empty())
            zip.FilesList().Add(u"*");
        for (const std::string& mask : settings.Masks)
            zip.FilesList().Add(Utf8ToUtf16(mask));
        zip.UnZip();
        session.Finish();
        return session.Outcome(!settings.Masks.empty(), settings.Archive);
    } catch (const std::exception& e) {
        return session.Abort(settings.Archive, e);
    }
}

} // namespace tamarack
