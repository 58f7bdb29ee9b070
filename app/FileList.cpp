#include "app/FileList.h"

#include "app/Controls.h"
#include "app/Globals.h"
#include "app/Pictures.h"
#include "app/Settings.h"
#include "archive/Helpers.h"

#include <algorithm>

#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

namespace tamarack {

namespace {

constexpr int DesignWidth = 644;
constexpr int DesignHeight = 477;
constexpr int CheckColumnWidth = 21;
constexpr int LayoutColumnWidths[] = {CheckColumnWidth, 150, 150, 120, 70};
// The date value behind the Datum text; none when the text is empty.
constexpr int DateRole = Qt::UserRole;

QPushButton* NewButton(QWidget* Parent, const QString& Name, int X, const QString& Text)
{
    auto* button = new QPushButton(Text, Parent);
    button->setObjectName(Name);
    button->setGeometry(X, 7, 75, 25);
    button->setAutoDefault(false);
    return button;
}

QVariant DateKey(const QTreeWidgetItem& Item)
{
    return Item.data(TFrmFileList::ColDate, DateRole);
}

int64_t SizeKey(const QTreeWidgetItem& Item)
{
    bool ok = false;
    const qlonglong size = StripDots(Item.text(TFrmFileList::ColSize)).toLongLong(&ok);
    return ok ? size : 0;
}

// Whether key A sorts after key B ascending; a row without a date before any with one.
bool DateAfter(const QVariant& A, const QVariant& B)
{
    if (!A.isValid())
        return false;
    return !B.isValid() || A.toDouble() > B.toDouble();
}

} // namespace

TFrmFileList::TFrmFileList(QWidget* AOwner) : TBaseForm(AOwner)
{
    setObjectName(QStringLiteral("FrmFileList"));
    setWindowTitle(QStringLiteral("Dateiliste"));
    resize(DesignWidth, DesignHeight);
    setMinimumSize(392, 164);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, DesignWidth, 24);
    BtnMarkAll = NewImageButton(Panel2, QStringLiteral("BtnMarkAll"), QRect(1, 1, 23, 23),
                                CheckBoxPicture(*style(), true), QStringLiteral("Alle markieren"));
    BtnMarkNone = NewImageButton(Panel2, QStringLiteral("BtnMarkNone"), QRect(24, 1, 23, 23),
                                 CheckBoxPicture(*style(), false), QStringLiteral("Markierungen aufheben"));

    ListView = new QTreeWidget(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setGeometry(0, 24, DesignWidth, DesignHeight - 24 - 37);
    ListView->setRootIsDecorated(false);
    ListView->setUniformRowHeights(true);
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setColumnCount(ColumnCount);
    ListView->setHeaderLabels({QString(), QStringLiteral("Name"), QStringLiteral("Pfad"), QStringLiteral("Datum"),
                               QStringLiteral("Größe")});
    ListView->headerItem()->setTextAlignment(ColDate, Qt::AlignRight | Qt::AlignVCenter);
    ListView->headerItem()->setTextAlignment(ColSize, Qt::AlignRight | Qt::AlignVCenter);
    QHeaderView* header = ListView->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(CheckColumnWidth);
    header->setSectionResizeMode(ColCheck, QHeaderView::Fixed);
    for (int column = 0; column < ColumnCount; ++column)
        header->resizeSection(column, LayoutColumnWidths[column]);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, DesignHeight - 37, DesignWidth, 37);
    Button1 = NewButton(Panel1, QStringLiteral("Button1"), 397, QStringLiteral("OK"));
    Button2 = NewButton(Panel1, QStringLiteral("Button2"), 479, QStringLiteral("Abbrechen"));
    Button3 = NewButton(Panel1, QStringLiteral("Button3"), 560, QStringLiteral("Hilfe"));

    Anchors.Add(Panel2, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    Anchors.Add(ListView, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    Anchors.Add(Panel1, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    for (QPushButton* button : {Button1, Button2, Button3})
        Anchors.Add(button, Qt::TopEdge | Qt::RightEdge);

    FormCreate();

    connect(BtnMarkAll, &QToolButton::clicked, this, &TFrmFileList::BtnMarkAllClick);
    connect(BtnMarkNone, &QToolButton::clicked, this, &TFrmFileList::BtnMarkAllClick);
    connect(header, &QHeaderView::sectionClicked, this, &TFrmFileList::ListViewColumnClick);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &TFrmFileList::Button3Click);
    ListView->setFocus();
}

void TFrmFileList::AddRow(const QString& Name, const QString& Path, TDateTime Date, int64_t Size, bool Checked)
{
    auto* item = new QTreeWidgetItem(ListView);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ColCheck, Checked ? Qt::Checked : Qt::Unchecked);
    item->setText(ColName, Name);
    item->setText(ColPath, Path);
    const QString dateText = DateTimeText(Date);
    item->setText(ColDate, dateText);
    if (!dateText.isEmpty())
        item->setData(ColDate, DateRole, Date);
    item->setText(ColSize, GroupThousands(QString::number(Size)));
    item->setTextAlignment(ColDate, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(ColSize, Qt::AlignRight | Qt::AlignVCenter);
}

QStringList TFrmFileList::CheckedFullNames() const
{
    QStringList names;
    for (int row = 0; row < ListView->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = ListView->topLevelItem(row);
        if (item->checkState(ColCheck) == Qt::Checked)
            names.append(item->text(ColPath) + item->text(ColName));
    }
    return names;
}

void TFrmFileList::FormCreate()
{
    const TIniFile settings(SettingsFileName);
    LoadWindowPlacement(*this, settings);
    for (int column = ColName; column < ColumnCount; ++column) {
        const int width = settings.ReadInteger(
            QStringLiteral("Allgemein"), QStringLiteral("FileList_Col%1").arg(column), LayoutColumnWidths[column]);
        ListView->header()->resizeSection(column, width);
    }
}

void TFrmFileList::FormDestroy()
{
    TIniFile settings(SettingsFileName);
    SaveWindowPlacement(*this, settings);
    for (int column = 0; column < ColumnCount; ++column)
        settings.WriteInteger(QStringLiteral("Allgemein"), QStringLiteral("FileList_Col%1").arg(column),
                              ListView->header()->sectionSize(column));
}

void TFrmFileList::BtnMarkAllClick()
{
    const bool mark = sender() == BtnMarkAll;
    for (int row = 0; row < ListView->topLevelItemCount(); ++row)
        ListView->topLevelItem(row)->setCheckState(ColCheck, mark ? Qt::Checked : Qt::Unchecked);
}

void TFrmFileList::ListViewColumnClick(int Column)
{
    FLVFilesSortColumn = Column;
    FLVFilesSortDir = Column == FLVFilesLastSortColumn ? 1 - FLVFilesSortDir : 0;
    QTreeWidgetItem* header = ListView->headerItem();
    header->setIcon(FLVFilesLastSortColumn, QIcon());
    header->setIcon(Column,
                    style()->standardIcon(FLVFilesSortDir == 0 ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    FLVFilesLastSortColumn = FLVFilesSortColumn;
    SortRows();
}

int TFrmFileList::ListViewCompare(const QTreeWidgetItem& Item1, const QTreeWidgetItem& Item2) const
{
    const bool ascending = FLVFilesSortDir == 0;
    switch (FLVFilesSortColumn) {
    case ColName:
    case ColPath: {
        const int order =
            CompareTextNoCase(ToString(Item1.text(FLVFilesSortColumn)), ToString(Item2.text(FLVFilesSortColumn)));
        const int sign = (order > 0) - (order < 0);
        return ascending ? sign : -sign;
    }
    case ColCheck: {
        const bool checked1 = Item1.checkState(ColCheck) == Qt::Checked;
        const bool checked2 = Item2.checkState(ColCheck) == Qt::Checked;
        return ascending ? (checked1 && !checked2) : (!checked1 && checked2);
    }
    case ColDate:
        return ascending ? DateAfter(DateKey(Item1), DateKey(Item2)) : DateAfter(DateKey(Item2), DateKey(Item1));
    default: return ascending ? SizeKey(Item1) > SizeKey(Item2) : SizeKey(Item1) < SizeKey(Item2);
    }
}

void TFrmFileList::SortRows()
{
    QList<QTreeWidgetItem*> rows;
    while (ListView->topLevelItemCount() > 0)
        rows.append(ListView->takeTopLevelItem(0));
    std::stable_sort(rows.begin(), rows.end(), [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return ListViewCompare(*b, *a) > 0;
    });
    ListView->addTopLevelItems(rows);
}

void TFrmFileList::Button3Click()
{
    ShowHelp(this);
}

} // namespace tamarack
