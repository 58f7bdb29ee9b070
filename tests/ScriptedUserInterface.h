#pragma once
// A user interface for tests: every service can be scripted, nothing waits,
// and each call is recorded. Installed for the lifetime of the object.

#include <functional>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/UserInterface.h"

namespace tamarack {

class TScriptedUserInterface : public TUserInterface {
public:
    TScriptedUserInterface() { SetUserInterface(this); }
    ~TScriptedUserInterface() override { SetUserInterface(nullptr); }
    TScriptedUserInterface(const TScriptedUserInterface&) = delete;
    TScriptedUserInterface& operator=(const TScriptedUserInterface&) = delete;

    std::function<void()> OnProcessMessages;
    std::function<void()> OnSleep;
    // Answers of the message box and the file dialog (empty FileChosen: cancelled).
    int32_t MessageBoxAnswer = idOK;
    String FileChosen;

    std::vector<std::string> Calls;

    int32_t MessageBox(const String& Text, const String& Caption, int32_t Flags) override
    {
        Calls.push_back("box " + Utf16ToUtf8(Text) + " | " + Utf16ToUtf8(Caption) + " | " +
                        std::to_string(Flags));
        return MessageBoxAnswer;
    }
    void ProcessMessages() override
    {
        ++ProcessMessagesCalls;
        if (OnProcessMessages)
            OnProcessMessages();
    }
    void Sleep(int32_t Milliseconds) override
    {
        Calls.push_back("sleep " + std::to_string(Milliseconds));
        if (OnSleep)
            OnSleep();
    }
    bool OpenFileDialog(const String& Title, const String& Filter, String& FileName) override
    {
        Calls.push_back("open " + Utf16ToUtf8(Title) + " | " + Utf16ToUtf8(Filter) + " | " +
                        Utf16ToUtf8(FileName));
        if (FileChosen.empty())
            return false;
        FileName = FileChosen;
        return true;
    }

    int ProcessMessagesCalls = 0;
};

} // namespace tamarack
