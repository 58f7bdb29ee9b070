/*
 * Keeps the programs' settings in an INI file. TIniFile reads and writes typed values either
 * directly through the profile functions or, between BeginUpdate and EndUpdate, through a buffered
 * update saved once at the end; write failures raise EIniFileException. The file's location comes
 * from the XDG config folder and can be redirected by a Pfad.ini beside the executable. Window
 * placement is saved and restored per window under its objectName, kept inside the usable desktop
 * of all monitors. Combo-box histories are stored as numbered keys.
 */
#include "app/Settings.h"

#include "app/Globals.h"
#include "archive/Helpers.h"
#include "platform/Profile.h"
#include "platform/Text.h"

#include <climits>

#include <pwd.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tamarack {

QString SettingsFileName;

namespace {

// Marks "no value" for text keys: a value of the file never holds a line
// break, while a lone tilde is a common folder name.
const QString MissingKey = QStringLiteral("\n");

// Accepts one optional sign, then decimal digits, "$" hex, or "0x"/"0X" hex. "-$1F" gives -31 and
// "0x10" gives 16. "0x" alone stays decimal and fails, "+-5" is rejected, and "2147483648" falls
// outside int.
bool ParseInteger(const QString& Text, int& Value)
{
    QString digits = Text;
    bool negative = false;
    if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
        negative = digits.startsWith(u'-');
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.startsWith(u'$')) {
        base = 16;
        digits.remove(0, 1);
    } else if (digits.size() >= 3 &&
               (digits.startsWith(QStringLiteral("0x")) || digits.startsWith(QStringLiteral("0X")))) {
        base = 16;
        digits.remove(0, 2);
    }
    // toLongLong would accept a sign of its own, so "--5" would otherwise pass as 5.
    if (digits.isEmpty() || digits.startsWith(u'-') || digits.startsWith(u'+'))
        return false;
    bool ok = false;
    const qlonglong magnitude = digits.toLongLong(&ok, base);
    const qlonglong value = negative ? -magnitude : magnitude;
    // ok is false for non-digits and for overflow of the 64-bit value. "-2147483648" passes as
    // INT_MIN.
    if (!ok || value < INT_MIN || value > INT_MAX)
        return false;
    Value = int(value);
    return true;
}

// The trailing slash lets file names such as Pfad.ini be appended directly.
QString ExecutableFolder()
{
    return QCoreApplication::applicationDirPath() + u'/';
}

} // namespace

// While an update is open, reads go to it, so they see values written since BeginUpdate.
QString TIniFile::ReadString(const QString& Section, const QString& Key, const QString& Default) const
{
    if (FUpdate)
        return ToQString(FUpdate->ReadString(ToString(Section), ToString(Key), ToString(Default)));
    return ToQString(ReadProfileString(ToString(Section), ToString(Key), ToString(Default), ToString(FFileName)));
}

// Reading with an empty default lets a missing value and an unparsable one (e.g. "abc") both fall
// back to Default.
int TIniFile::ReadInteger(const QString& Section, const QString& Key, int Default) const
{
    int value = Default;
    return ParseInteger(ReadString(Section, Key, QString()), value) ? value : Default;
}

// Any nonzero integer is true; text such as "yes" is not a number and yields Default.
bool TIniFile::ReadBool(const QString& Section, const QString& Key, bool Default) const
{
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

// During an update a failed write shows only at EndUpdate; a direct write raises at once.
void TIniFile::WriteString(const QString& Section, const QString& Key, const QString& Value)
{
    if (FUpdate)
        FUpdate->WriteString(ToString(Section), ToString(Key), ToString(Value));
    else if (!WriteProfileString(ToString(Section), ToString(Key), ToString(Value), ToString(FFileName)))
        RaiseWriteError();
}

void TIniFile::WriteInteger(const QString& Section, const QString& Key, int Value)
{
    WriteString(Section, Key, QString::number(Value));
}

void TIniFile::WriteBool(const QString& Section, const QString& Key, bool Value)
{
    WriteInteger(Section, Key, Value ? 1 : 0);
}

void TIniFile::EraseSection(const QString& Section)
{
    if (FUpdate)
        FUpdate->EraseSection(ToString(Section));
    else if (!EraseProfileSection(ToString(Section), ToString(FFileName)))
        RaiseWriteError();
}

void TIniFile::BeginUpdate()
{
    FUpdate.emplace(ToString(FFileName));
}

// Requires a preceding BeginUpdate. The update is dropped before raising, so the file returns to
// direct access even when saving failed.
void TIniFile::EndUpdate()
{
    const bool saved = FUpdate->Save();
    FUpdate.reset();
    if (!saved)
        RaiseWriteError();
}

void TIniFile::RaiseWriteError() const
{
    throw EIniFileException(FormatMessage(u"In %s kann nicht geschrieben werden", {ToString(FFileName)}));
}

// Only the app-data folder is known; any other Csidl gives an empty string. XDG_CONFIG_HOME counts
// only when absolute. Otherwise HOME, then the password entry's home folder, is used with
// "/.config" appended. The result is empty when no home can be found.
QString SpecialFolderPath(int Csidl)
{
    if (Csidl != CsidlAppData)
        return QString();
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(configHome))
        return QDir::cleanPath(configHome);
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
            home = QString::fromLocal8Bit(user->pw_dir);
    }
    return home.isEmpty() ? QString() : QDir::cleanPath(home) + QStringLiteral("/.config");
}

QString NormalSettingsPath()
{
    return SpecialFolderPath(CsidlAppData) + QStringLiteral("/Fernwood/Tamarack/Tamarack.ini");
}

QString ResolveSettingsPath(const QString& NormalPath, const QString& ExeFolder)
{
    const QString normalFolder = ToQString(FolderOfPath(ToString(NormalPath)));
    const QString redirect = ExeFolder + QStringLiteral("Pfad.ini");
    QString folder = normalFolder;
    if (FilePresent(ToString(redirect))) {
        folder = TIniFile(redirect).ReadString(QStringLiteral("Pfad"), QStringLiteral("Ini"), normalFolder);
        // An empty value would put the file into the root folder; it means no redirect.
        if (folder.isEmpty())
            folder = normalFolder;
        if (!folder.endsWith(u'/'))
            folder += u'/';
        if (folder.startsWith(u'*')) {
            folder.replace(QStringLiteral("*/"), QStringLiteral("*"));
            folder.replace(QStringLiteral("*"), ExeFolder);
        }
    }
    // Made absolute now, so the file stays put whatever the current folder becomes.
    return QDir::current().absoluteFilePath(folder + ToQString(NameOfPath(ToString(NormalPath))));
}

// Redirects relative to the running program's own folder.
QString ResolveSettingsPath(const QString& NormalPath)
{
    return ResolveSettingsPath(NormalPath, ExecutableFolder());
}

// Only "ProductVersion" in a build with a non-empty TAMARACK_VERSION has a value; every other key
// and build gives "Undefiniert".
QString ReadVersionString(const QString& Key)
{
    const QString undefined = QStringLiteral("Undefiniert");
#ifdef TAMARACK_VERSION
    if (Key == QStringLiteral("ProductVersion") && !QStringLiteral(TAMARACK_VERSION).isEmpty())
        return QStringLiteral(TAMARACK_VERSION);
#endif
    return undefined;
}

// Each screen's full geometry and its area without panels, in Qt's screen order.
QList<TMonitor> Monitors()
{
    QList<TMonitor> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.append({screen->geometry(), screen->availableGeometry()});
    return monitors;
}

QRect UsableDesktop(const QList<TMonitor>& AllMonitors)
{
    // Edges as coordinates one past the last pixel, like the monitors' own.
    int left = 0, top = 0, right = 0, bottom = 0;
    for (const TMonitor& monitor : AllMonitors) {
        const QRect& bounds = monitor.Bounds;
        const QRect& work = monitor.WorkArea;
        if (bounds.left() < left)
            left = work.left();
        if (bounds.x() + bounds.width() > right)
            right = work.x() + work.width();
        if (bounds.top() < top)
            top = work.top();
        if (bounds.y() + bounds.height() > bottom)
            bottom = work.y() + work.height();
    }
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The section is the window's objectName. Position is always read; size is read only for resizable
// windows, i.e. minimum and maximum size differ.
void LoadWindowPlacement(QWidget& Window, const TIniFile& File, const QList<TMonitor>& AllMonitors)
{
    const QString section = Window.objectName();
    const QRect desktop = UsableDesktop(AllMonitors);
    const int right = desktop.x() + desktop.width();
    const int bottom = desktop.y() + desktop.height();
    // Taken before loading, so a window that would cross the desktop edge falls back to this size.
    const QSize original = Window.size();

    int left = File.ReadInteger(section, QStringLiteral("Left"), 0);
    int top = File.ReadInteger(section, QStringLiteral("Top"), 0);
    const bool sizeable = Window.minimumSize() != Window.maximumSize();
    if (sizeable) {
        Window.resize(File.ReadInteger(section, QStringLiteral("Width"), Window.width()),
                      File.ReadInteger(section, QStringLiteral("Height"), Window.height()));
    }
    left = std::max(left, desktop.left());
    top = std::max(top, desktop.top());
    // With right 1920, Left 1500 and a loaded width of 600, 2100 > 1920, so the window reverts to
    // its original width (say 400) and is placed at 1520, flush with the edge.
    if (left + Window.width() > right) {
        left = right - original.width();
        Window.resize(original.width(), Window.height());
    }
    if (top + Window.height() > bottom) {
        top = bottom - original.height();
        Window.resize(Window.width(), original.height());
    }
    Window.move(left, top);

    // 0 is normal, 1 minimized, 2 maximized. The current state is the default, so a missing key
    // changes nothing, and a stored 1 also leaves the state as it is.
    const int currentState = Window.isMaximized() ? 2 : Window.isMinimized() ? 1 : 0;
    const int state = File.ReadInteger(section, QStringLiteral("WindowState"), currentState);
    if (state == 0)
        Window.setWindowState(Window.windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    else if (state == 2)
        Window.setWindowState((Window.windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void LoadWindowPlacement(QWidget& Window, const TIniFile& File)
{
    LoadWindowPlacement(Window, File, Monitors());
}

// The geometry is stored only for a normal window, so a maximized or minimized one does not
// overwrite the last normal placement.
void SaveWindowPlacement(const QWidget& Window, TIniFile& File)
{
    const QString section = Window.objectName();
    const int state = Window.isMaximized() ? 2 : Window.isMinimized() ? 1 : 0;
    File.WriteInteger(section, QStringLiteral("WindowState"), state);
    if (state != 0)
        return;
    File.WriteInteger(section, QStringLiteral("Left"), Window.x());
    File.WriteInteger(section, QStringLiteral("Top"), Window.y());
    File.WriteInteger(section, QStringLiteral("Width"), Window.width());
    File.WriteInteger(section, QStringLiteral("Height"), Window.height());
}

// Reads keys 0, 1, 2, … until the first one missing, so a gap ends the list. Items are appended
// after any already in Box.
void ReadHistory(QComboBox& Box, const TIniFile& File, const QString& Section)
{
    for (int i = 0;; ++i) {
        const QString item = File.ReadString(Section, QString::number(i), MissingKey);
        if (item == MissingKey)
            return;
        Box.addItem(item);
    }
}

// Erasing first removes higher-numbered keys left by a longer earlier list. At most HistoryLimit
// items are written.
void WriteHistory(const QComboBox& Box, TIniFile& File, const QString& Section)
{
    File.EraseSection(Section);
    for (int i = 0; i < std::min(Box.count(), HistoryLimit); ++i)
        File.WriteString(Section, QString::number(i), Box.itemText(i));
}

} // namespace tamarack
