#pragma once
// The file selection dialog: one checkable row per archive entry with its
// name, folder, date and size; mark all, mark none, and sorting by any
// column in both directions. It remembers its placement and column widths.

#include "app/BaseForm.h"
#include "platform/Types.h"

class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tamarack {

class TFrmFileList : public TBaseForm {
    Q_OBJECT
public:
    enum TColumn { ColCheck, ColName, ColPath, ColDate, ColSize, ColumnCount };

    explicit TFrmFileList(QWidget* AOwner);

    // One row: empty check cell, then name, folder, date (empty when the
    // stamp stands for no date) and the grouped size.
    void AddRow(const QString& Name, const QString& Path, TDateTime Date, int64_t Size, bool Checked);
    // Folder followed by name of each checked row, in the order shown.
    QStringList CheckedFullNames() const;
    // Writes the placement and column widths; raises EIniFileException.
    void FormDestroy();

private:
    void FormCreate();
    void BtnMarkAllClick();
    void ListViewColumnClick(int Column);
    // Positive when Item1 belongs after Item2 in the current sort order.
    int ListViewCompare(const QTreeWidgetItem& Item1, const QTreeWidgetItem& Item2) const;
    void SortRows();
    void Button3Click();

    QWidget* Panel2 = nullptr;
    QToolButton* BtnMarkAll = nullptr;
    QToolButton* BtnMarkNone = nullptr;
    QTreeWidget* ListView = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

    int32_t FLVFilesSortColumn = 0;
    int32_t FLVFilesSortDir = 0;
    int32_t FLVFilesLastSortColumn = 0;
};

} // namespace tamarack
