#pragma once
// The settings file: where it lies (with the "Pfad.ini" redirect beside the
// executable), typed access to its keys, window placements kept within the
// screens, the two history lists, and the program's version text.

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

#include "platform/Exceptions.h"
#include "platform/Profile.h"

class QComboBox;
class QWidget;

namespace tamarack {

// The full path of the settings file, set once when the main window is created.
extern QString SettingsFileName;

// Raised when the settings file can't be written.
class EIniFileException : public Exception {
    using Exception::Exception;
};

// Typed keys of one INI file, opened anew for every access; between
// BeginUpdate and EndUpdate the keys are read and changed in memory and the
// file is written once, at EndUpdate.
class TIniFile {
public:
    explicit TIniFile(QString FileName) : FFileName(std::move(FileName)) {}
    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
    // Decimal, or hexadecimal after "0x", "0X" or "$"; anything else gives Default.
    int ReadInteger(const QString& Section, const QString& Key, int Default) const;
    // Any integer other than 0 is true.
    bool ReadBool(const QString& Section, const QString& Key, bool Default) const;

    // Each raises EIniFileException "In %s kann nicht geschrieben werden".
    void WriteString(const QString& Section, const QString& Key, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Key, int Value);
    void WriteBool(const QString& Section, const QString& Key, bool Value);
    void EraseSection(const QString& Section);

    void BeginUpdate();
    // Raises EIniFileException as the writes do.
    void EndUpdate();

private:
    [[noreturn]] void RaiseWriteError() const;

    QString FFileName;
    std::optional<TProfile> FUpdate;
};

// The number of the user's application-data folder among the special folders.
inline constexpr int CsidlAppData = 26;

// $XDG_CONFIG_HOME (when absolute), else ~/.config, for CsidlAppData; empty
// for any other folder or when there is no home folder.
QString SpecialFolderPath(int Csidl);
// The settings file below the application-data folder, before the redirect.
QString NormalSettingsPath();
// Applies the "Pfad.ini" redirect of ExeFolder (ending with '/') to NormalPath.
QString ResolveSettingsPath(const QString& NormalPath, const QString& ExeFolder);
// The same, with the folder of the running executable.
QString ResolveSettingsPath(const QString& NormalPath);
// A value of the program's version information; "Undefiniert" when there is none.
QString ReadVersionString(const QString& Key);

// One screen: its full bounds and its work area (without panels and docks).
struct TMonitor {
    QRect Bounds;
    QRect WorkArea;
};
QList<TMonitor> Monitors();
// The usable desktop spanned by the monitors, starting from the origin.
QRect UsableDesktop(const QList<TMonitor>& AllMonitors);

// Placement of Window under its object name: position and size kept within
// the usable desktop; a stored minimised state is not restored.
void LoadWindowPlacement(QWidget& Window, const TIniFile& File, const QList<TMonitor>& AllMonitors);
void LoadWindowPlacement(QWidget& Window, const TIniFile& File);
// Always the state; position and size only while the window is normal, so
// that the last normal placement survives a maximised exit.
void SaveWindowPlacement(const QWidget& Window, TIniFile& File);

// History lists: keys "0", "1", ... up to the first "~"; at most 20 stored.
inline constexpr int HistoryLimit = 20;
void ReadHistory(QComboBox& Box, const TIniFile& File, const QString& Section);
void WriteHistory(const QComboBox& Box, TIniFile& File, const QString& Section);

} // namespace tamarack
