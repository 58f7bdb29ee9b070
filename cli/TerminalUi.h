#pragma once
// The console program's user interface: questions become prompts on the
// terminal when a person is there to answer them, and Ctrl-C becomes a
// cancel request the engine notices at its next check.

#include <functional>

#include "platform/Types.h"
#include "platform/UserInterface.h"

namespace tamarack {

class TTerminalUi : public TUserInterface {
public:
    // Prompts only when stdin is a terminal; otherwise the headless answers.
    TTerminalUi();

    int32_t MessageBox(const String& Text, const String& Caption, int32_t Flags) override;
    // Runs OnInterrupt once for each stop signal seen since the last call.
    void ProcessMessages() override;
    bool OpenFileDialog(const String& Title, const String& Filter, String& FileName) override;
    bool FolderDialog(const String& Title, String& Folder) override;

    // Asks for a password on the terminal without echoing it. False when no
    // person is there to answer (stdin is not a terminal), at the end of
    // input or after Ctrl-C.
    bool AskPassword(const String& Prompt, RawBytes& Password);

    // Usually the running component's CancelTheOperation.
    std::function<void()> OnInterrupt;

private:
    // One line from stdin after Prompt on stderr; false at end of input.
    bool AskLine(const String& Prompt, String& Answer);
    // A path typed at the terminal; false when nothing was typed.
    bool AskPath(const String& Title, String& Path);

    bool FInteractive;
};

// The first Ctrl-C, SIGTERM or SIGHUP asks the running operation to stop;
// the same signal again ends the program.
void InstallInterruptHandler();
// Whether one of those signals came since the program started.
bool StopSignalArrived();

} // namespace tamarack
