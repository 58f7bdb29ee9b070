#include "cli/TerminalUi.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

#include "platform/Text.h"

namespace tamarack {

namespace {

// Lock-free, so that the handler may set them, and read by every worker
// thread. The first is taken back once passed on, the second stays.
std::atomic<int> InterruptPending = 0;
std::atomic<int> StopSignalSeen = 0;
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int)
{
    InterruptPending = 1;
    StopSignalSeen = 1;
}

constexpr int32_t ButtonGroupMask = 0x0F;

// One line from stdin, byte by byte from the descriptor: a stop signal
// ends the read, where the buffered stream would retry it. False at the
// end of input or when cut short.
bool ReadTypedLine(std::string& Line)
{
    Line.clear();
    char c;
    for (;;) {
        if (read(STDIN_FILENO, &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
        Line.push_back(c);
    }
}

bool StartsWithAnyOf(const String& Answer, std::u16string_view Letters)
{
    return !Answer.empty() && Letters.find(LowerChar(Answer[0])) != std::u16string_view::npos;
}

} // namespace

TTerminalUi::TTerminalUi() : FInteractive(isatty(STDIN_FILENO) == 1) {}

int32_t TTerminalUi::MessageBox(const String& Text, const String& Caption, int32_t Flags)
{
    if (!FInteractive)
        return TUserInterface::MessageBox(Text, Caption, Flags);

    const String heading = Caption.empty() ? Text : Caption + u": " + Text;
    String answer;
    switch (Flags & ButtonGroupMask) {
    case mbYesNo:
        for (;;) {
            if (!AskLine(heading + u" [y/n] ", answer))
                return TUserInterface::MessageBox(Text, Caption, Flags);
            if (StartsWithAnyOf(answer, u"yj"))
                return idYes;
            if (StartsWithAnyOf(answer, u"n"))
                return idNo;
        }
    case mbOKCancel:
        for (;;) {
            if (!AskLine(heading + u" [o]k/[c]ancel ", answer))
                return TUserInterface::MessageBox(Text, Caption, Flags);
            if (StartsWithAnyOf(answer, u"o"))
                return idOK;
            if (StartsWithAnyOf(answer, u"c"))
                return idCancel;
        }
    default:
        std::cerr << Utf16ToUtf8(heading) << '\n';
        return idOK;
    }
}

void TTerminalUi::ProcessMessages()
{
    // Read first: every worker comes by here for each entry, and a write
    // each time would bounce the flag between the cores.
    if (InterruptPending.load(std::memory_order_relaxed) == 0 || InterruptPending.exchange(0) == 0)
        return;
    if (OnInterrupt)
        OnInterrupt();
}

bool TTerminalUi::OpenFileDialog(const String& Title, const String&, String& FileName)
{
    return AskPath(Title, FileName);
}

bool TTerminalUi::FolderDialog(const String& Title, String& Folder)
{
    return AskPath(Title, Folder);
}

bool TTerminalUi::AskLine(const String& Prompt, String& Answer)
{
    std::cerr << Utf16ToUtf8(Prompt) << std::flush;
    std::string line;
    if (!ReadTypedLine(line)) {
        std::cerr << '\n';
        return false;
    }
    Answer = Utf8ToUtf16(line);
    return true;
}

bool TTerminalUi::AskPassword(const String& Prompt, RawBytes& Password)
{
    if (!FInteractive || InterruptPending != 0)
        return false;
    std::cerr << Utf16ToUtf8(Prompt) << std::flush;
    termios saved{};
    const bool echoOff = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (echoOff) {
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // The echo comes back however the read ends.
    RawBytes typed;
    const bool complete = ReadTypedLine(typed);
    if (echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << '\n';
    if (!complete || InterruptPending != 0)
        return false;
    Password = std::move(typed);
    return true;
}

bool TTerminalUi::AskPath(const String& Title, String& Path)
{
    String answer;
    if (!FInteractive || !AskLine(Title + u": ", answer) || answer.empty())
        return false;
    Path = answer;
    return true;
}

bool StopSignalArrived()
{
    return StopSignalSeen != 0;
}

void InstallInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    // A terminal closed or a polite kill cancels like Ctrl-C, so the run
    // cleans up; the same signal again ends the program at once.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace tamarack
