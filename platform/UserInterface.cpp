#include "platform/UserInterface.h"

#include <cerrno>
#include <ctime>

namespace tamarack {

namespace {

// The button-group bits of the flags; icons and defaults sit above them.
constexpr int32_t ButtonGroupMask = 0x0F;

TUserInterface& HeadlessUserInterface()
{
    static TUserInterface headless;
    return headless;
}

TUserInterface* Installed = nullptr;

} // namespace

// Without a user to ask, every question gets the answer that changes nothing.
int32_t TUserInterface::MessageBox(const String&, const String&, int32_t Flags)
{
    switch (Flags & ButtonGroupMask) {
    case mbOKCancel: return idCancel;
    case mbYesNo: return idNo;
    default: return idOK;
    }
}

void TUserInterface::Sleep(int32_t Milliseconds)
{
    if (Milliseconds <= 0)
        return;
    timespec remaining{Milliseconds / 1000, long(Milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

bool TUserInterface::OpenFileDialog(const String&, const String&, String&) { return false; }

bool TUserInterface::FolderDialog(const String&, String&) { return false; }

TUserInterface& UserInterface() { return Installed != nullptr ? *Installed : HeadlessUserInterface(); }

void SetUserInterface(TUserInterface* Ui) { Installed = Ui; }

} // namespace tamarack
