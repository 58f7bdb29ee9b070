/*
 * Helpers shared by the windows: dot-grouped digits for sizes, a range check and a display text
 * for archive time stamps, finding and opening the help page, and German message boxes. Stamps
 * count days from 1899-12-30 with the time of day as the fraction, and DateTimeText checks the
 * range with IsCalendarDateTime before it converts anything. ShowInformation and ShowError both go
 * through ShowMessage, which calls WidenForTitle so that the box's caption is not cut off.
 */
#include "app/Globals.h"

#include <cmath>

#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QUrl>

namespace tamarack {

namespace {

// The long time format without the time zone, which an archive's local
// stamps don't have.
QString LongTimeFormat(const QLocale& Locale)
{
    QString format = Locale.timeFormat(QLocale::LongFormat);
    // Each 't' in a Qt time format is a time-zone field; trimmed then drops the blank it leaves
    // behind, so "HH:mm:ss t" becomes "HH:mm:ss".
    format.remove(QChar(u't'));
    return format.trimmed();
}

void ShowMessage(QWidget* Parent, QMessageBox::Icon Icon, const QString& Caption, const QString& Text)
{
    QMessageBox box(Icon, Caption, Text, QMessageBox::Ok, Parent);
    WidenForTitle(box);
    box.exec();
}

} // namespace

QString GroupThousands(const QString& Digits)
{
    QString result;
    const qsizetype count = Digits.size();
    for (qsizetype i = 0; i < count; ++i) {
        // A dot goes in front of a digit when the number of characters from it to the end is a
        // multiple of three: "1234567" gets dots before index 1 (6 left) and index 4 (3 left), and
        // "-123456" becomes "-123.456".
        const qsizetype toTheRight = count - i;
        // Never between a minus sign and the first digit.
        if (i > 0 && toTheRight % 3 == 0 && Digits[i - 1].isDigit())
            result += u'.';
        result += Digits[i];
    }
    return result;
}

QString StripDots(const QString& Text)
{
    QString result = Text;
    result.remove(u'.');
    return result;
}

bool IsCalendarDateTime(TDateTime Value)
{
    // Day 0 is 1899-12-30; 0001-01-01 and the day after 9999-12-31 bound the range.
    constexpr double FirstDay = -693593;
    constexpr double DayAfterLast = 2958466;
    return std::isfinite(Value) && Value >= FirstDay && Value < DayAfterLast;
}

QString DateTimeText(TDateTime Value)
{
    // The fraction of a day is the time of day.
    constexpr qint64 MillisecondsPerDay = 86400000;
    if (!IsCalendarDateTime(Value))
        return QString();
    // Rounding to the millisecond carries a value just short of a day boundary over it:
    // 0.99999999999 becomes day 1 at midnight, which then shows no time.
    const qint64 total = std::llround(Value * double(MillisecondsPerDay));
    // Division rounding toward minus infinity keeps the milliseconds between 0 and 86399999, as
    // QTime needs. For 1.5 the total is 129600000, giving day 1 and 43200000 ms, so 1899-12-31 at
    // 12:00.
    const qint64 days =
        total >= 0 ? total / MillisecondsPerDay : -((-total + MillisecondsPerDay - 1) / MillisecondsPerDay);
    const qint64 milliseconds = total - days * MillisecondsPerDay;
    const QDate date = QDate(1899, 12, 30).addDays(days);
    if (!date.isValid())
        return QString();
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(milliseconds));
    const QLocale locale;
    QString text = locale.toString(date, QLocale::ShortFormat);
    if (time != QTime(0, 0))
        text += u' ' + locale.toString(time, LongTimeFormat(locale));
    return text;
}

QString HelpFileName()
{
    // A page next to the executable wins over the installed one; the installed folder comes from a
    // build macro and is taken relative to the executable's folder.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/tamarack.html");
    if (QFileInfo::exists(beside))
        return beside;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" TAMARACK_INSTALLED_HELP_FOLDER "/tamarack.html");
}

void ShowHelp(QWidget* Parent)
{
    const QFileInfo help(HelpFileName());
    if (!help.exists()) {
        ShowError(Parent, QStringLiteral("Die Hilfedatei %1 wurde nicht gefunden.").arg(help.absoluteFilePath()));
        return;
    }
    if (!OpenDocument(QUrl::fromLocalFile(help.canonicalFilePath()).toString()))
        ShowError(Parent, QStringLiteral("Die Hilfedatei %1 kann nicht angezeigt werden: Es ist kein Programm "
                                         "eingerichtet, das sie öffnet (etwa ein Webbrowser).")
                              .arg(help.canonicalFilePath()));
}

void ShowInformation(QWidget* Parent, const QString& Text)
{
    ShowMessage(Parent, QMessageBox::Information, QStringLiteral("Informationen"), Text);
}

void ShowError(QWidget* Parent, const QString& Text)
{
    ShowMessage(Parent, QMessageBox::Critical, QStringLiteral("Fehler"), Text);
}

void InstallGermanQtTexts(QTranslator& Translator)
{
    // Qt looks in its translation folder for a qtbase file for the German locale, joined with "_".
    // The translator is installed only when such a file loads, and because Qt keeps its address it
    // must live as long as the installation.
    if (Translator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&Translator);
}

bool OpenDocument(const QString& Address)
{
    // QUrl::fromUserInput takes a host name without a scheme as well as a mailto link or a full
    // URL.
    return QDesktopServices::openUrl(QUrl::fromUserInput(Address));
}

int TitleWidth(const QWidget& Window)
{
    // Room for the title bar's buttons and the title font, which may be larger.
    constexpr int TitleBarExtra = 140;
    return Window.fontMetrics().horizontalAdvance(Window.windowTitle()) + TitleBarExtra;
}

void WidenForTitle(QMessageBox& Box)
{
    // Works only while the message box lays itself out with a grid; otherwise the box keeps its
    // width. The spacer gets a new bottom row spanning every column, so it sets a minimum width
    // and moves nothing else.
    auto* grid = qobject_cast<QGridLayout*>(Box.layout());
    if (grid == nullptr)
        return;
    grid->addItem(new QSpacerItem(TitleWidth(Box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace tamarack
