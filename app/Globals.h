#pragma once
// What every window of the program shares: its title, the help page, the
// two message boxes and the number and date texts of the entry lists.

#include <QString>

#include "platform/Types.h"

class QMessageBox;
class QTranslator;
class QWidget;

namespace tamarack {

inline const QString ApplicationTitle = QStringLiteral("Tamarack");
// The maker's addresses shown and opened by the windows.
inline const QString MakerWebAddress = QStringLiteral("fernwood.example");
inline const QString MakerEMail = QStringLiteral("tamarack@fernwood.example");
inline const QString ShopPartnerAddress = QStringLiteral("https://www.amazon.de/?tag=fernwood-21");

// "1234567" -> "1.234.567": a dot between groups of three digits, whatever the locale.
QString GroupThousands(const QString& Digits);
// Removes every dot: a grouped size back to plain digits.
QString StripDots(const QString& Text);
// Whether a calendar date stands for Value (0001-01-01 to 9999-12-31).
bool IsCalendarDateTime(TDateTime Value);
// In the user's short date and long time format, the time left out at
// midnight; empty for a value no calendar date stands for.
QString DateTimeText(TDateTime Value);

// The German help page: beside the executable, else where it is installed.
QString HelpFileName();
// Opens the help page; an error box naming it when it is missing or no
// program shows it.
void ShowHelp(QWidget* Parent);

// A modal box with an OK button: "Informationen" / "Fehler".
void ShowInformation(QWidget* Parent, const QString& Text);
void ShowError(QWidget* Parent, const QString& Text);

// Loads Qt's own German texts (standard buttons, file dialogs) into Translator and installs it.
void InstallGermanQtTexts(QTranslator& Translator);

// Opens an address, a mail link or a file with the desktop's program for
// it; false when no program takes it.
bool OpenDocument(const QString& Address);

// The width at which a window's title bar shows its whole title: a window
// sized to a short text would cut it.
int TitleWidth(const QWidget& Window);
// A message box at least that wide.
void WidenForTitle(QMessageBox& Box);

inline QString ToQString(const String& Text)
{
    return QString::fromStdU16String(Text);
}
inline String ToString(const QString& Text)
{
    return Text.toStdU16String();
}

} // namespace tamarack
