/*
 * Holds the file list's rows as a table model for a QTreeView: one check column and four text
 * columns taken from TFileListRow. Marks change through setData, ToggleMark and MarkAll, each
 * reporting only the check column as changed. sort orders the rows by a per-column key with a
 * stable sort. It then moves the view's persistent indexes so that the selection and the current
 * row follow their rows, and shows an arrow in the sorted column's header.
 */
#include "app/FileListModel.h"

#include "app/Globals.h"
#include "archive/Helpers.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

namespace tamarack {

namespace {

constexpr Qt::Alignment RightAligned = Qt::AlignRight | Qt::AlignVCenter;

bool RightAlignedColumn(int Column)
{
    return Column == TFileListModel::ColDate || Column == TFileListModel::ColSize;
}

// The text's sort key as bytes, each code unit high byte first: compared
// as bytes (memcmp, many at a time) they order as the code units do.
std::string TextKey(const String& Text)
{
    const String folded = NoCaseSortKey(Text);
    // Each code unit becomes two bytes. For example, 0x00E4 becomes 0x00 then 0xE4, which compares
    // below 0x0100's 0x01 then 0x00.
    std::string key(folded.size() * 2, '\0');
    for (size_t i = 0; i < folded.size(); ++i) {
        key[2 * i] = char(folded[i] >> 8);
        key[2 * i + 1] = char(folded[i] & 0xFF);
    }
    return key;
}

// The positions of Rows in the order of their keys, equal keys in their
// present order. Each key is made once: a sort compares every row many times.
template <class TKeyOf>
std::vector<int> StableOrder(const std::vector<TFileListRow>& Rows, Qt::SortOrder Order, TKeyOf KeyOf)
{
    // decltype does not evaluate Rows.front(), so an empty Rows is allowed.
    std::vector<decltype(KeyOf(Rows.front()))> keys;
    keys.reserve(Rows.size());
    for (const TFileListRow& row : Rows)
        keys.push_back(KeyOf(row));
    std::vector<int> order(Rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys, Order](int A, int B) {
        // Descending swaps the operands instead of negating the result, so equal keys still
        // compare false and keep their present order.
        return Order == Qt::AscendingOrder ? keys[size_t(A)] < keys[size_t(B)] : keys[size_t(B)] < keys[size_t(A)];
    });
    return order;
}

} // namespace

TFileListModel::TFileListModel(QIcon AscendingArrow, QIcon DescendingArrow, QObject* Parent)
    : QAbstractTableModel(Parent), FAscendingArrow(std::move(AscendingArrow)),
      FDescendingArrow(std::move(DescendingArrow))
{
}

void TFileListModel::SetRows(std::vector<TFileListRow> Rows)
{
    beginResetModel();
    FRows = std::move(Rows);
    endResetModel();
}

std::vector<int32_t> TFileListModel::MarkedEntries() const
{
    std::vector<int32_t> entries;
    for (const TFileListRow& row : FRows)
        if (row.Marked)
            entries.push_back(row.Entry);
    return entries;
}

void TFileListModel::MarkAll(bool Marked)
{
    for (TFileListRow& row : FRows)
        row.Marked = Marked;
    // An empty list emits nothing, because index(0, …) would be invalid there.
    if (!FRows.empty())
        emit dataChanged(index(0, ColCheck), index(rowCount() - 1, ColCheck), {Qt::CheckStateRole});
}

void TFileListModel::ToggleMark(int Row)
{
    // Rows out of range are ignored, such as -1 from a view without a current index.
    if (Row < 0 || Row >= rowCount())
        return;
    FRows[size_t(Row)].Marked = !FRows[size_t(Row)].Marked;
    emit dataChanged(index(Row, ColCheck), index(Row, ColCheck), {Qt::CheckStateRole});
}

int TFileListModel::rowCount(const QModelIndex& Parent) const
{
    // A flat table: a valid parent, that is, a row, has no children.
    return Parent.isValid() ? 0 : int(FRows.size());
}

int TFileListModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TFileListModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid())
        return QVariant();
    const TFileListRow& row = FRows[size_t(Index.row())];
    switch (Role) {
    case Qt::DisplayRole:
        // Texts are made for the rows on the screen only.
        switch (Index.column()) {
        case ColName: return ToQString(row.Name);
        case ColPath: return ToQString(row.Path);
        case ColDate: return DateTimeText(row.Date);
        case ColSize: return GroupThousands(QString::number(row.Size));
        default: return QVariant();
        }
    case Qt::CheckStateRole:
        if (Index.column() == ColCheck)
            return row.Marked ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::TextAlignmentRole:
        if (RightAlignedColumn(Index.column()))
            return QVariant::fromValue(RightAligned);
        return QVariant();
    default: return QVariant();
    }
}

bool TFileListModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    if (!Index.isValid() || Index.column() != ColCheck || Role != Qt::CheckStateRole)
        return false;
    // Anything other than Qt::Checked unmarks the row, Qt::PartiallyChecked included.
    FRows[size_t(Index.row())].Marked = Value.toInt() == Qt::Checked;
    emit dataChanged(Index, Index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& Index) const
{
    // Only the check column gets a box; every cell is selectable so that whole rows can be
    // selected.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (Index.column() == ColCheck)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant TFileListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal)
        return QVariant();
    switch (Role) {
    case Qt::DisplayRole: {
        // The check column's header has no caption, only the arrow when the list is sorted by
        // marks.
        static const QString captions[ColumnCount] = {QString(), QStringLiteral("Name"), QStringLiteral("Pfad"),
                                                      QStringLiteral("Datum"), QStringLiteral("Größe")};
        return Section >= 0 && Section < ColumnCount ? captions[Section] : QVariant();
    }
    case Qt::DecorationRole:
        // Only the column last sorted by carries an arrow, chosen by the direction.
        if (Section == FSortColumn)
            return FSortOrder == Qt::AscendingOrder ? FAscendingArrow : FDescendingArrow;
        return QVariant();
    case Qt::TextAlignmentRole:
        if (RightAlignedColumn(Section))
            return QVariant::fromValue(RightAligned);
        return QVariant();
    default: return QVariant();
    }
}

void TFileListModel::sort(int Column, Qt::SortOrder Order)
{
    const int previousColumn = FSortColumn;
    FSortColumn = Column;
    FSortOrder = Order;
    // The old column's header is refreshed too, so its arrow disappears.
    if (previousColumn >= 0 && previousColumn != Column)
        emit headerDataChanged(Qt::Horizontal, previousColumn, previousColumn);
    emit headerDataChanged(Qt::Horizontal, Column, Column);

    // layoutAboutToBeChanged must come before the rows move, so that views can record their
    // persistent indexes against the old order.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Sorting positions rather than rows tells where each row went, which
    // the view's selection and current row must follow.
    std::vector<int> order;
    switch (Column) {
    // For marks, false sorts before true, so ascending puts unmarked rows first.
    case ColCheck: order = StableOrder(FRows, Order, [](const TFileListRow& Row) { return Row.Marked; }); break;
    case ColName:
        order = StableOrder(FRows, Order, [](const TFileListRow& Row) { return TextKey(Row.Name); });
        break;
    case ColPath:
        order = StableOrder(FRows, Order, [](const TFileListRow& Row) { return TextKey(Row.Path); });
        break;
    case ColDate:
        order = StableOrder(FRows, Order, [](const TFileListRow& Row) {
            // Dates that are not calendar dates sort as minus infinity: before every real date
            // ascending, and after them descending.
            return IsCalendarDateTime(Row.Date) ? Row.Date : -std::numeric_limits<double>::infinity();
        });
        break;
    // The size column, and any other column number, sorts by size.
    default: order = StableOrder(FRows, Order, [](const TFileListRow& Row) { return Row.Size; }); break;
    }
    std::vector<TFileListRow> sorted;
    sorted.reserve(FRows.size());
    std::vector<int> newRowOf(FRows.size());
    for (size_t position = 0; position < order.size(); ++position) {
        sorted.push_back(std::move(FRows[size_t(order[position])]));
        // newRowOf inverts order: order maps a new position to an old row, and newRowOf maps an
        // old row to its new position. For example, order {2,0,1} gives newRowOf {1,2,0}.
        newRowOf[size_t(order[position])] = int(position);
    }
    FRows = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newRowOf[size_t(old.row())], old.column()));
    // Each persistent index keeps its column and moves to its row's new position; layoutChanged
    // then lets the views redraw.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace tamarack
