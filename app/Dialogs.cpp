/*
 * Wraps Qt's non-native file dialog and input dialog for the program's file, folder and password
 * questions, and provides a scoped override cursor. ChooseFile turns the pipe-separated filter
 * string into Qt name filters through NameFilters. The dialog functions write their in-out
 * arguments only when the user accepts, except that ChooseFolder always hands back the dialog's
 * final size.
 */
#include "app/Dialogs.h"

#include "app/Globals.h"
#include "platform/Text.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>

namespace tamarack {

QStringList NameFilters(const QString& Filter)
{
    const QStringList parts = Filter.split(u'|');
    QStringList filters;
    // Parts are read in pairs; a trailing description without a pattern is dropped. Example:
    // "ZIP-Archive (*.ZIP)|*.zip" becomes "ZIP-Archive (*.zip)", and "Alle Dateien (*.*)|*.*"
    // becomes "Alle Dateien (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        // Qt expects the patterns inside one filter to be separated by spaces, not semicolons.
        patterns.replace(u';', u' ');
        // The dialog takes the patterns from the parentheses, so the shown ones must be the real ones.
        const qsizetype open = description.lastIndexOf(u'(');
        // The check requires the parenthesis to come after position 0, so a description that
        // starts with "(" is kept whole.
        if (open > 0)
            description = description.left(open).trimmed();
        filters.append(QStringLiteral("%1 (%2)").arg(description, patterns));
    }
    return filters;
}

bool ChooseFile(QWidget* Parent, const QString& Title, const QString& Filter, const QString& DefaultExtension,
                QString& FileName)
{
    QFileDialog dialog(Parent, Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setNameFilters(NameFilters(Filter));
    dialog.setDefaultSuffix(DefaultExtension);
    if (!FileName.isEmpty()) {
        const QFileInfo preset(FileName);
        // A preset name opens the dialog in that file's folder with the file already selected.
        dialog.setDirectory(preset.absolutePath());
        dialog.selectFile(preset.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

bool ChooseFolder(QWidget* Parent, const QString& Title, QString& Folder, QSize& Size)
{
    QFileDialog dialog(Parent, Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (!Folder.isEmpty())
        dialog.setDirectory(Folder);
    if (Size.isValid())
        dialog.resize(Size);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // The size is read back even when the user cancels, so the next call can reopen at the size
    // the user left.
    Size = dialog.size();
    if (chosen)
        Folder = dialog.selectedFiles().constFirst();
    return chosen;
}

bool AskPassword(QWidget* Parent, const QString& EntryName, bool AfterWrong, std::string& Password)
{
    QInputDialog dialog(Parent);
    dialog.setObjectName(QStringLiteral("DlgPassword"));
    dialog.setWindowTitle(QStringLiteral("Kennwort"));
    dialog.setLabelText((AfterWrong ? QStringLiteral("Falsches Kennwort für „%1“.\nAnderes Kennwort:")
                                    : QStringLiteral("„%1“ ist verschlüsselt.\nKennwort:"))
                            .arg(EntryName));
    dialog.setTextEchoMode(QLineEdit::Password);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Passwords are compared as bytes of the ANSI code page.
    Password = Utf16ToAnsi(ToString(dialog.textValue()));
    return true;
}

TNormalCursor::TNormalCursor()
{
    // Paired with restoreOverrideCursor in the destructor. Qt stacks override cursors, so nested
    // instances each restore the cursor that was in place before them.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
}

TNormalCursor::~TNormalCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace tamarack
