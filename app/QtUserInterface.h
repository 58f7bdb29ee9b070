#pragma once
// The engine's user-interface services on Qt: German message boxes, pending
// events processed during long runs (ten times a second), and the two dialogs.

#include <QElapsedTimer>

#include "platform/UserInterface.h"

namespace tamarack {

class TQtUserInterface : public TUserInterface {
public:
    int32_t MessageBox(const String& Text, const String& Caption, int32_t Flags) override;
    void ProcessMessages() override;
    bool OpenFileDialog(const String& Title, const String& Filter, String& FileName) override;
    bool FolderDialog(const String& Title, String& Folder) override;

private:
    // Since the pending events were last handled.
    QElapsedTimer FSinceEvents;
};

} // namespace tamarack
