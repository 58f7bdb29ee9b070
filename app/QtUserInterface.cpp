/*
 * Implements the engine's user interface with Qt widgets. Message flags are split into a button
 * group in the low four bits and an icon in the next four, then mapped onto a QMessageBox. File
 * and folder questions go to the program's own dialogs, parented to the active window.
 * ProcessMessages throttles event handling with the FSinceEvents timer.
 */
#include "app/QtUserInterface.h"

#include "app/Dialogs.h"
#include "app/Globals.h"

#include <QApplication>
#include <QMessageBox>

namespace tamarack {

namespace {

constexpr int32_t ButtonGroupMask = 0x0F;
constexpr int32_t IconMask = 0xF0;
constexpr int32_t IconStop = 0x10;
constexpr int32_t IconQuestion = 0x20;
constexpr int32_t IconWarning = 0x30;
constexpr int32_t IconInformation = 0x40;
// The engine offers to handle events at every entry and every 32 KiB; doing
// so each time costs more than extracting a small entry. Ten times a second
// keeps the window responsive and its progress texts current.
constexpr qint64 EventIntervalMilliseconds = 100;

QMessageBox::Icon IconOf(int32_t Flags)
{
    switch (Flags & IconMask) {
    case IconStop: return QMessageBox::Critical;
    case IconQuestion: return QMessageBox::Question;
    case IconWarning: return QMessageBox::Warning;
    case IconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

int32_t TQtUserInterface::MessageBox(const String& Text, const String& Caption, int32_t Flags)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // Only the OK/Cancel and Yes/No groups are mapped; any other group shows a single OK button.
    switch (Flags & ButtonGroupMask) {
    case mbOKCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case mbYesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    default: break;
    }
    // An empty caption falls back to the program's title.
    const QString caption = Caption.empty() ? ApplicationTitle : ToQString(Caption);
    QMessageBox box(IconOf(Flags), caption, ToQString(Text), buttons, QApplication::activeWindow());
    WidenForTitle(box);
    switch (box.exec()) {
    case QMessageBox::Cancel: return idCancel;
    case QMessageBox::Yes: return idYes;
    case QMessageBox::No: return idNo;
    case QMessageBox::Ok: return idOK;
    default:
        // Closed without a button: the answer that changes nothing.
        return TUserInterface::MessageBox(Text, Caption, Flags);
    }
}

void TQtUserInterface::ProcessMessages()
{
    // The first call finds the timer invalid and handles events at once; calls within 100 ms of
    // the last handling return at once. Calls at 0, 40 and 120 ms handle events at 0 and 120.
    if (FSinceEvents.isValid() && FSinceEvents.elapsed() < EventIntervalMilliseconds)
        return;
    QCoreApplication::processEvents();
    // Restarting after processEvents measures the interval from the end of the handling, so long
    // event work does not lead to back-to-back handling.
    FSinceEvents.start();
}

bool TQtUserInterface::OpenFileDialog(const String& Title, const String& Filter, String& FileName)
{
    // The current name seeds the dialog; FileName changes only when a file is chosen, and false
    // leaves it as it was.
    QString chosen = ToQString(FileName);
    if (!ChooseFile(QApplication::activeWindow(), ToQString(Title), ToQString(Filter), QStringLiteral("zip"),
                    chosen))
        return false;
    FileName = ToString(chosen);
    return true;
}

bool TQtUserInterface::FolderDialog(const String& Title, String& Folder)
{
    QString chosen = ToQString(Folder);
    // The size ChooseFolder reports is not kept by this method.
    QSize size;
    if (!ChooseFolder(QApplication::activeWindow(), ToQString(Title), chosen, size))
        return false;
    Folder = ToString(chosen);
    return true;
}

} // namespace tamarack
