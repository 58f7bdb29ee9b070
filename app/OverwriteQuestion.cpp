/*
 * Builds and runs the modal overwrite question, showing the existing file's size and modification
 * time beside the entry's through the same formatting helpers. Each of the four buttons stores its
 * answer in a local before accepting the dialog. The button lambdas capture that local by
 * reference, which is sound because exec() returns before the function does.
 */
#include "app/OverwriteQuestion.h"

#include "app/Globals.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tamarack {

namespace {

// As the entries' dates are shown: the file's local time as a day count.
TDateTime ToDateTime(const QDateTime& Time)
{
    // Whole days from the base date plus the elapsed fraction of the day, so noon on the base date
    // counts as 0.5; the date and time are taken as the QDateTime holds them.
    constexpr double MillisecondsPerDay = 86400000;
    return double(QDate(1899, 12, 30).daysTo(Time.date())) + Time.time().msecsSinceStartOfDay() / MillisecondsPerDay;
}

QString SizeAndDate(int64_t Size, TDateTime Date)
{
    // The byte count is passed to GroupThousands as text, so large sizes read in groups before
    // "Bytes".
    return QStringLiteral("%1 Bytes, %2").arg(GroupThousands(QString::number(Size)), DateTimeText(Date));
}

} // namespace

TOverwriteAnswer AskToOverwrite(QWidget* Parent, const TOverwriteCase& Case)
{
    const QFileInfo existing(Case.ExistingPath);
    QDialog window(Parent);
    window.setObjectName(QStringLiteral("DlgOverwrite"));
    window.setWindowTitle(QStringLiteral("Datei ersetzen?"));

    auto* icon = new QLabel(&window);
    const int iconSize = window.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(window.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(iconSize, iconSize));
    auto* text = new QLabel(&window);
    text->setObjectName(QStringLiteral("LblQuestion"));
    // With plain text, a file name containing "<" or "&" is shown literally instead of being read
    // as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setText(QStringLiteral("Die Datei „%1“ ist schon vorhanden.\n\n"
                                 "Vorhandene Datei:\t%2\n"
                                 "Datei im Archiv:\t%3\n\n"
                                 "Soll die vorhandene Datei ersetzt werden?")
                      .arg(existing.filePath(),
                           SizeAndDate(existing.size(), ToDateTime(existing.lastModified())),
                           SizeAndDate(Case.EntrySize, Case.EntryDate)));
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);

    // The starting value only matters if the dialog is accepted without a button having set the
    // answer.
    TOverwriteAnswer answer = oaNo;
    auto* buttons = new QDialogButtonBox(&window);
    auto addButton = [&](const QString& Caption, const char* Name, TOverwriteAnswer Answer) {
        QPushButton* button = buttons->addButton(Caption, QDialogButtonBox::ActionRole);
        button->setObjectName(QString::fromLatin1(Name));
        // Each button captures its own Answer by value and the shared answer and window by
        // reference, so an accepted dialog always carries the clicked button's answer.
        QObject::connect(button, &QPushButton::clicked, &window, [&window, &answer, Answer] {
            answer = Answer;
            window.accept();
        });
        return button;
    };
    addButton(QStringLiteral("&Ja"), "BtnYes", oaYes);
    // Keeping the file is the answer that loses nothing.
    addButton(QStringLiteral("&Nein"), "BtnNo", oaNo)->setDefault(true);
    addButton(QStringLiteral("&Alle ersetzen"), "BtnYesToAll", oaYesToAll);
    addButton(QStringLiteral("&Keine ersetzen"), "BtnNoToAll", oaNoToAll);

    auto* layout = new QVBoxLayout(&window);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // A rejected dialog, from Escape or the title bar's close button, answers No whatever answer
    // holds.
    if (window.exec() != QDialog::Accepted)
        return oaNo;
    return answer;
}

} // namespace tamarack
