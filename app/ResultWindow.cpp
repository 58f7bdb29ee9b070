#include "app/ResultWindow.h"

#include "app/RunReport.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tamarack {

namespace {

QString SummaryOf(const TRunReport& Report)
{
    QStringList lines;
    lines.append(QStringLiteral("%1 von %2 Dateien entpackt.").arg(Report.ExtractedCount()).arg(Report.ToDo()));
    if (!Report.EndingError().isEmpty())
        lines.append(QStringLiteral("Das Entpacken wurde abgebrochen: %1").arg(Report.EndingError()));
    if (Report.Rebuilt())
        lines.append(QStringLiteral("Das Verzeichnis des Archivs war beschädigt und wurde aus den Einträgen "
                                    "wiederhergestellt; es können Dateien fehlen."));
    if (!Report.Problems().empty())
        lines.append(QStringLiteral("Nicht entpackt:"));
    return lines.join(u'\n');
}

QString ProblemLines(const TRunReport& Report)
{
    QStringList lines;
    for (const TEntryProblem& problem : Report.Problems())
        lines.append(QStringLiteral("%1: %2").arg(problem.Name, problem.Reason));
    return lines.join(u'\n');
}

} // namespace

void ShowRunResult(QWidget* Parent, const TRunReport& Report)
{
    QDialog window(Parent);
    window.setObjectName(QStringLiteral("FrmResult"));
    window.setWindowTitle(QStringLiteral("Ergebnis des Entpackens"));
    // Room for the list where there is one; the summary alone needs little.
    if (!Report.Problems().empty())
        window.resize(520, 320);

    auto* icon = new QLabel(&window);
    const int iconSize = window.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(window.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    auto* summary = new QLabel(SummaryOf(Report), &window);
    summary->setObjectName(QStringLiteral("LblSummary"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(summary, 1);

    auto* problems = new QPlainTextEdit(ProblemLines(Report), &window);
    problems->setObjectName(QStringLiteral("LstProblems"));
    problems->setReadOnly(true);
    problems->setLineWrapMode(QPlainTextEdit::NoWrap);
    problems->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    problems->setAccessibleName(QStringLiteral("Nicht entpackte Dateien"));
    problems->setVisible(!Report.Problems().empty());

    auto* buttons = new QDialogButtonBox(&window);
    QPushButton* copy = buttons->addButton(QStringLiteral("&Kopieren"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("BtnCopy"));
    copy->setToolTip(QStringLiteral("Das Ergebnis in die Zwischenablage kopieren"));
    copy->setAutoDefault(false);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setDefault(true);
    QObject::connect(copy, &QPushButton::clicked, &window, [&Report] {
        QApplication::clipboard()->setText(SummaryOf(Report) + u'\n' + ProblemLines(Report));
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);

    auto* layout = new QVBoxLayout(&window);
    layout->addLayout(top);
    layout->addWidget(problems, 1);
    layout->addWidget(buttons);
    ok->setFocus();
    window.exec();
}

} // namespace tamarack
