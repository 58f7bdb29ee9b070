// TOttar: construction, settings, Assign, the fixed version properties,
// message routing and the cancel and pause requests.
#include "engine/Ottar.h"

#include "archive/EndCentral.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "engine/crypto/EntryCipher.h"
#include "platform/UserInterface.h"

namespace tamarack {

namespace {

// Loaded and the three setters always put these back, so a value read or given for the version
// properties is dropped.
inline constexpr int32_t FixedVersion = 451;
inline constexpr int32_t FixedBuild = 1;
inline constexpr char16_t FixedReleaseLevel[] = u"Release";
// A paused operation looks at the requests once a second.
inline constexpr int32_t PauseStepMilliseconds = 1000;

} // namespace

// ClearZip and SetZipName call ecrec->Clear() unguarded, so ecrec must exist from construction on.
TOttar::TOttar(TComponent* AOwner)
    : TComponent(AOwner),
      ecrec(std::make_unique<TEndCentral>()),
      FCipher(std::make_unique<TEntryCipher>())
{
}

TOttar::~TOttar()
{
    // Frees an owned archive stream; a caller's stream is only forgotten.
    ClearZip();
}

void TOttar::Assign(const TPersistent* Source)
{
    const auto* other = dynamic_cast<const TOttar*>(Source);
    // Anything that is not a TOttar goes to the base class.
    if (!other) {
        TComponent::Assign(Source);
        return;
    }
    // The stored values only: the setters would open dialogs or drop entries.
    FZipName = other->FZipName;
    FDestDir = other->FDestDir;
    FRootDir = other->FRootDir;
    FSortMode = other->FSortMode;
    FReCreateDir = other->FReCreateDir;
    FOverwriteMode = other->FOverwriteMode;
    FFilesList.Assign(&other->FFilesList);
    FRelativePathList.Assign(&other->FRelativePathList);
    FDoAll = other->FDoAll;
    FIncompleteZipMode = other->FIncompleteZipMode;
    FKeepZipOpen = other->FKeepZipOpen;
    FDoProcessMessages = other->FDoProcessMessages;
    FRetainAttributes = other->FRetainAttributes;
    FRestoreSymlinks = other->FRestoreSymlinks;
    FReplaceReadOnly = other->FReplaceReadOnly;
    // A shared_ptr copy: both components then draw on the same budget object.
    FMemoryBudget = other->FMemoryBudget;
    FDecoderThreads = other->FDecoderThreads;

    OnStartUnZipInfo = other->OnStartUnZipInfo;
    OnFilePercentDone = other->OnFilePercentDone;
    OnTotalPercentDone = other->OnTotalPercentDone;
    OnStartUnZip = other->OnStartUnZip;
    OnEndUnZip = other->OnEndUnZip;
    OnPromptForOverwrite = other->OnPromptForOverwrite;
    OnSkippingFile = other->OnSkippingFile;
    OnBadPassword = other->OnBadPassword;
    OnBadCRC = other->OnBadCRC;
    OnInCompleteZip = other->OnInCompleteZip;
    OnGetNextDisk = other->OnGetNextDisk;
    OnUnZipComplete = other->OnUnZipComplete;
    OnGetNextBuffer = other->OnGetNextBuffer;
    OnFileNameForSplitPart = other->OnFileNameForSplitPart;
}

void TOttar::Loaded()
{
    FThisVersion = FixedVersion;
    FThisBuild = FixedBuild;
    FThisReleaseLevel = FixedReleaseLevel;
}

void TOttar::SetThisVersion(int32_t)
{
    // The argument is ignored.
    FThisVersion = FixedVersion;
}

void TOttar::SetThisBuild(int32_t)
{
    FThisBuild = FixedBuild;
}

void TOttar::SetThisReleaseLevel(const String&)
{
    FThisReleaseLevel = FixedReleaseLevel;
}

int32_t TOttar::HandleMessage(int32_t MessageID, const String& Msg1, const String& Msg2,
                              uint32_t flags)
{
    // With a handler, DefaultHandleMessage is not called, so no message box appears.
    if (!OnHandleMessage)
        return DefaultHandleMessage(MessageID, Msg1, Msg2, flags);
    // A handler that leaves Return alone answers 0, which no caller acts on.
    int32_t answer = 0;
    OnHandleMessage(this, MessageID, Msg1, Msg2, flags, answer);
    return answer;
}

int32_t TOttar::DefaultHandleMessage(int32_t, const String& Msg1, const String& Msg2,
                                     uint32_t flags)
{
    return UserInterface().MessageBox(Msg1, Msg2, int32_t(flags));
}

void TOttar::CancelTheOperation()
{
    // Clearing the pause ends a WaitWhilePaused loop at its next check, and the next
    // CheckCancelPoint then throws.
    CancelOperation = true;
    PauseOperation = false;
}

void TOttar::PauseTheOperation()
{
    // A pause request replaces a pending cancel.
    PauseOperation = true;
    CancelOperation = false;
}

void TOttar::RestartTheOperation()
{
    PauseOperation = false;
}

void TOttar::WaitWhilePaused()
{
    // A cancel during the pause also ends it; the caller's next check acts on it.
    do {
        // Sleeps at least once even when the pause was already lifted, so every pause lasts one
        // step or more.
        UserInterface().Sleep(PauseStepMilliseconds);
        UserInterface().ProcessMessages();
    } while (PauseOperation);
}

void TOttar::CheckCancelPoint()
{
    // Without DoProcessMessages, this check ignores cancel and pause requests entirely.
    if (!FDoProcessMessages)
        return;
    UserInterface().ProcessMessages();
    if (CancelOperation) {
        // Cleared before the throw so that the next operation does not stop at its first check.
        CancelOperation = false;
        throw EUserCanceled(UserAbortedMsg);
    }
    // A cancel made during the pause is thrown only at the next call.
    if (PauseOperation)
        WaitWhilePaused();
}

void TOttar::SetRootDir(const String& Value)
{
    FRootDir = Value;
    // An empty value gets no delimiter, and the list then holds one empty line.
    if (!FRootDir.empty() && FRootDir.back() != PathDelim)
        FRootDir += PathDelim;
    FRelativePathList.Clear();
    FRelativePathList.Add(FRootDir);
}

} // namespace tamarack
