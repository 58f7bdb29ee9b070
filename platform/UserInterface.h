#pragma once
// The user-interface services the engine reaches: message boxes, pending
// messages, sleeping and the two dialogs. The built-in implementation is
// headless; front ends install their own.

#include "platform/Types.h"

namespace tamarack {

// Message-box answers and flags, with the values the engine passes on.
inline constexpr int32_t idOK = 1;
inline constexpr int32_t idCancel = 2;
inline constexpr int32_t idYes = 6;
inline constexpr int32_t idNo = 7;
inline constexpr int32_t mbOK = 0;
inline constexpr int32_t mbOKCancel = 1;
inline constexpr int32_t mbYesNo = 4;

class TUserInterface {
public:
    virtual ~TUserInterface() = default;
    // Headless: OK (1) for flags 0, Cancel (2) for flags 1, No (7) for flags 4.
    virtual int32_t MessageBox(const String& Text, const String& Caption, int32_t Flags);
    // Lets the user interface handle what is pending; headless: nothing.
    virtual void ProcessMessages() {}
    virtual void Sleep(int32_t Milliseconds);
    // Asks for a file; false when cancelled (headless: always).
    virtual bool OpenFileDialog(const String& Title, const String& Filter, String& FileName);
    // Asks for a folder; false when cancelled (headless: always).
    virtual bool FolderDialog(const String& Title, String& Folder);
};

// The installed implementation; never null.
TUserInterface& UserInterface();
// Installs Ui (not owned) or, for nullptr, the headless one again.
void SetUserInterface(TUserInterface* Ui);

} // namespace tamarack
