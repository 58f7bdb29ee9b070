#pragma once
// The rows of the file selection dialog: one per archive entry, with its
// mark, name, folder, date and size. The model sorts itself on its own
// keys, so that a list of many thousand entries sorts at once and every
// mark travels with its row.

#include <vector>

#include <QAbstractTableModel>
#include <QIcon>

#include "platform/Types.h"

namespace tamarack {

struct TFileListRow {
    // The entry's index in the component.
    int32_t Entry = 0;
    String Name;
    String Path;
    // NaN (or any value no calendar date stands for): no date.
    TDateTime Date = 0;
    int64_t Size = 0;
    bool Marked = false;
};

class TFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { ColCheck, ColName, ColPath, ColDate, ColSize, ColumnCount };

    // The arrows the sorted column's header shows.
    TFileListModel(QIcon AscendingArrow, QIcon DescendingArrow, QObject* Parent = nullptr);

    void SetRows(std::vector<TFileListRow> Rows);
    // The entries of the marked rows, in the order shown.
    std::vector<int32_t> MarkedEntries() const;
    void MarkAll(bool Marked);
    void ToggleMark(int Row);
    int32_t EntryOfRow(int Row) const { return FRows[size_t(Row)].Entry; }

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    // Stable: rows with equal keys keep their order. Names and folders
    // compare with only A..Z and a..z alike; no date sorts before any date.
    void sort(int Column, Qt::SortOrder Order) override;

private:
    std::vector<TFileListRow> FRows;
    QIcon FAscendingArrow;
    QIcon FDescendingArrow;
    // The column whose header shows the arrow; none before the first sort.
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

} // namespace tamarack
