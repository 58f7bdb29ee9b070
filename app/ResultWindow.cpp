/*
 * Turns run reports into German texts and shows them modally, with a summary and icon above, an
 * optional read-only list of entries below, and buttons to copy everything or open the destination
 * folder. TextsOf builds a TResultTexts from one report or a span of reports, using SummaryLines
 * and EntryLines. ShowResultWindow lays those texts out in a dialog and blocks until it closes.
 * ShowRunResult and ShowArchivesResult differ only in title, texts and icon. ShowRunSuccess is a
 * separate message box that writes the user's "open always" choice back into the caller's flag.
 */
#include "app/ResultWindow.h"

#include "app/DesktopOpener.h"
#include "app/Globals.h"
#include "app/RunReport.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace tamarack {

namespace {

QString CountLine(const TRunReport& Report)
{
    const QString done = Report.Kind() == rkCheck ? QStringLiteral("%1 von %2 Dateien in Ordnung.")
                                                  : QStringLiteral("%1 von %2 Dateien entpackt.");
    return done.arg(Report.ExtractedCount()).arg(Report.ToDo());
}

// How one run went, without the entries.
QStringList SummaryLines(const TRunReport& Report)
{
    // An archive that could not be read has nothing but its error to tell.
    if (!Report.Began())
        return {Report.EndingError()};
    QStringList lines;
    if (Report.Cancelled())
        lines.append(QStringLiteral("Abgebrochen."));
    lines.append(CountLine(Report));
    // After Abbrechen the "Abgebrochen." line already tells why the run stopped, so the ending
    // error is spelled out only for a run that was not cancelled.
    if (!Report.EndingError().isEmpty() && !Report.Cancelled())
        lines.append((Report.Kind() == rkCheck ? QStringLiteral("Das Prüfen wurde abgebrochen: %1")
                                               : QStringLiteral("Das Entpacken wurde abgebrochen: %1"))
                         .arg(Report.EndingError()));
    if (Report.Rebuilt())
        lines.append(QStringLiteral("Das Verzeichnis des Archivs war beschädigt und wurde aus den Einträgen "
                                    "wiederhergestellt; es können Dateien fehlen."));
    return lines;
}

QString ProblemsHeading(const TRunReport& Report)
{
    return Report.Kind() == rkCheck ? QStringLiteral("Nicht in Ordnung:") : QStringLiteral("Nicht entpackt:");
}

// Each entry that was not done, then, after Abbrechen, those that were.
QStringList EntryLines(const TRunReport& Report)
{
    QStringList lines;
    for (const TEntryProblem& problem : Report.Problems())
        lines.append(QStringLiteral("%1: %2").arg(problem.Name, problem.Reason));
    // Successes are listed only after a cancel, behind an empty line when problems precede them; a
    // run that went to its end names only what failed.
    if (Report.Cancelled() && !Report.ExtractedNames().isEmpty()) {
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(QStringLiteral("Bis zum Abbruch entpackt:"));
        lines.append(Report.ExtractedNames());
    }
    return lines;
}

// Summary goes into the label beside the icon, Entries into the list; an empty Entries hides the
// list.
struct TResultTexts {
    QString Summary;
    QString Entries;
};

// One run: its summary above, its entries in the list.
TResultTexts TextsOf(const TRunReport& Report)
{
    QStringList summary = SummaryLines(Report);
    // The heading ends the summary so it reads as the caption of the list below it, and it appears
    // only when there are problems.
    if (!Report.Problems().empty())
        summary.append(ProblemsHeading(Report));
    return {summary.join(u'\n'), EntryLines(Report).join(u'\n')};
}

// Archive after archive: each one's account in the list, under its name.
TResultTexts TextsOf(std::span<const TRunReport> Reports)
{
    QStringList entries;
    for (const TRunReport& report : Reports) {
        // An empty line separates consecutive archives; none precedes the first.
        if (!entries.isEmpty())
            entries.append(QString());
        // Each archive's summary lines are joined into one line after its file name, e.g. „a.zip“:
        // Abgebrochen. 2 von 4 Dateien entpackt., followed by its entries.
        entries.append(QStringLiteral("„%1“: %2")
                           .arg(QFileInfo(report.Archive()).fileName(), SummaryLines(report).join(u' ')));
        entries.append(EntryLines(report));
    }
    // The summary is the same sentence for any span; all per-archive detail goes into the list.
    return {QStringLiteral("Nicht alle Archive wurden vollständig entpackt."), entries.join(u'\n')};
}

// The button closes the window after trying to open the folder, whether or not that worked.
// autoDefault is off so Enter still reaches OK. The slot is connected with Window as context, so
// it goes away with the dialog.
QPushButton* AddOpenFolderButton(QDialogButtonBox& Buttons, QDialog& Window, const QString& Folder)
{
    QPushButton* open = Buttons.addButton(QStringLiteral("&Ordner öffnen"), QDialogButtonBox::ActionRole);
    open->setObjectName(QStringLiteral("BtnOpenFolder"));
    open->setToolTip(Folder);
    open->setAutoDefault(false);
    QObject::connect(open, &QPushButton::clicked, &Window, [&Window, Folder] {
        if (!OpenWithDesktop(Folder))
            ShowError(&Window, QStringLiteral("Kein Programm kann den Ordner „%1“ zeigen.").arg(Folder));
        Window.accept();
    });
    return open;
}

// A window wide enough that the list's longest line needs no scrolling,
// but no narrower than 520 and no wider than the screen less a margin.
int ListWindowWidth(const QPlainTextEdit& List, const QString& Lines)
{
    // The window's and the list's frames and margins, and a vertical bar.
    constexpr int Around = 60;
    constexpr int ScreenMargin = 100;
    int longest = 0;
    for (const QString& line : Lines.split(u'\n'))
        longest = std::max(longest, List.fontMetrics().horizontalAdvance(line));
    const int screenWidth = List.screen()->availableGeometry().width();
    // The upper bound is raised to at least 520 because std::clamp needs low ≤ high. A 700 px line
    // on a 1920 px screen gives clamp(760, 520, 1820) = 760; on a 560 px screen the bound becomes
    // max(520, 460) = 520.
    return std::clamp(longest + Around, 520, std::max(520, screenWidth - ScreenMargin));
}

void ShowResultWindow(QWidget* Parent, const QString& Title, const TResultTexts& Texts, bool AllFine,
                      const QString& Folder)
{
    QDialog window(Parent);
    window.setObjectName(QStringLiteral("FrmResult"));
    window.setWindowTitle(Title);
    window.setMinimumWidth(TitleWidth(window));

    auto* icon = new QLabel(&window);
    // Takes its size from the style's message-box metric, so the icon matches a QMessageBox;
    // AllFine picks information over warning.
    const int iconSize = window.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(window.style()
                        ->standardIcon(AllFine ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxWarning)
                        .pixmap(iconSize, iconSize));
    auto* summary = new QLabel(Texts.Summary, &window);
    summary->setObjectName(QStringLiteral("LblSummary"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(summary, 1);

    auto* entries = new QPlainTextEdit(Texts.Entries, &window);
    entries->setObjectName(QStringLiteral("LstProblems"));
    entries->setReadOnly(true);
    // No wrapping keeps each entry on one line, which is why the window width is derived from the
    // longest line.
    entries->setLineWrapMode(QPlainTextEdit::NoWrap);
    entries->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    entries->setAccessibleName(QStringLiteral("Dateien"));
    entries->setVisible(!Texts.Entries.isEmpty());
    // Room for the list where there is one, wide enough for its longest
    // line where the screen allows; the summary alone needs little.
    if (!Texts.Entries.isEmpty())
        window.resize(ListWindowWidth(*entries, Texts.Entries), 320);

    auto* buttons = new QDialogButtonBox(&window);
    QPushButton* copy = buttons->addButton(QStringLiteral("&Kopieren"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("BtnCopy"));
    copy->setToolTip(QStringLiteral("Das Ergebnis in die Zwischenablage kopieren"));
    // Without this, Enter would press Copy instead of OK.
    copy->setAutoDefault(false);
    if (!Folder.isEmpty() && QFileInfo(Folder).isDir())
        AddOpenFolderButton(*buttons, window, Folder);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setDefault(true);
    // Texts is captured by reference; it outlives the dialog because exec() returns before this
    // function does.
    QObject::connect(copy, &QPushButton::clicked, &window, [&Texts] {
        QApplication::clipboard()->setText(Texts.Summary + u'\n' + Texts.Entries);
    });
    // Only OK has AcceptRole; ActionRole buttons do not emit accepted, so Copy leaves the window
    // open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);

    auto* layout = new QVBoxLayout(&window);
    layout->addLayout(top);
    layout->addWidget(entries, 1);
    layout->addWidget(buttons);
    ok->setFocus();
    window.exec();
}

} // namespace

// The icon is informational only when Complete() holds, i.e. the exit code is ecOk.
void ShowRunResult(QWidget* Parent, const TRunReport& Report, const QString& Folder)
{
    ShowResultWindow(Parent,
                     Report.Kind() == rkCheck ? QStringLiteral("Ergebnis des Prüfens")
                                              : QStringLiteral("Ergebnis des Entpackens"),
                     TextsOf(Report), Report.Complete(), Folder);
}

// With several archives the icon is always a warning and the title always names extraction.
void ShowArchivesResult(QWidget* Parent, std::span<const TRunReport> Reports, const QString& Folder)
{
    ShowResultWindow(Parent, QStringLiteral("Ergebnis des Entpackens"), TextsOf(Reports), false, Folder);
}

// The checkbox starts from OpenAlways, and its state is written back after exec() whichever way
// the box closed. The box owns the checkbox through its parent.
void ShowRunSuccess(QWidget* Parent, const QString& Folder, bool& OpenAlways)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Informationen"),
                    QStringLiteral("Dateien erfolgreich entpackt!"), QMessageBox::Ok, Parent);
    QPushButton* open = box.addButton(QStringLiteral("&Ordner öffnen"), QMessageBox::ActionRole);
    open->setObjectName(QStringLiteral("BtnOpenFolder"));
    open->setToolTip(Folder);
    auto* always = new QCheckBox(QStringLiteral("&Zielordner nach dem Entpacken öffnen"), &box);
    always->setObjectName(QStringLiteral("ChkOpenFolder"));
    always->setChecked(OpenAlways);
    box.setCheckBox(always);
    box.setDefaultButton(QMessageBox::Ok);
    WidenForTitle(box);
    box.exec();
    OpenAlways = always->isChecked();
    // The folder opens only when "Ordner öffnen" closed the box. The error is shown over Parent
    // because the box has already closed.
    if (box.clickedButton() == open && !OpenWithDesktop(Folder))
        ShowError(Parent, QStringLiteral("Kein Programm kann den Ordner „%1“ zeigen.").arg(Folder));
}

} // namespace tamarack
