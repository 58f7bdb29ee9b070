/*
 * Builds the file selection dialog by hand at fixed design coordinates; anchors keep the panels
 * and buttons in place when the dialog is resized. The rows live in a TFileListModel shown by a
 * QTreeView. Header clicks sort the model, and the tool buttons mark or unmark every row. An event
 * filter on the view turns Enter and Space into accepting and toggling a mark. FormCreate reads
 * the saved placement and column widths during construction, and FormDestroy, which the owner
 * calls, writes them back.
 */
#include "app/FileList.h"

#include "app/Controls.h"
#include "app/Globals.h"
#include "app/Pictures.h"
#include "app/Settings.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>

namespace tamarack {

namespace {

constexpr int DesignWidth = 644;
constexpr int DesignHeight = 477;
constexpr int CheckColumnWidth = 21;
// One width per model column, in the model's column order; the check column's width is fixed.
constexpr int LayoutColumnWidths[] = {CheckColumnWidth, 150, 150, 120, 70};

QPushButton* NewButton(QWidget* Parent, const QString& Name, int X, const QString& Text)
{
    auto* button = new QPushButton(Text, Parent);
    button->setObjectName(Name);
    // Every button sits 7 pixels down in the 37-pixel bottom panel; only X differs.
    button->setGeometry(X, 7, 75, 25);
    // Enter presses the button that has the focus; none is the dialog's default.
    button->setAutoDefault(true);
    return button;
}

bool IsEnter(int Key)
{
    return Key == Qt::Key_Return || Key == Qt::Key_Enter;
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
    // Reached by Tab and named for screen readers: a picture says nothing to either.
    for (QToolButton* button : {BtnMarkAll, BtnMarkNone}) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAccessibleName(button->toolTip());
    }

    FRows = new TFileListModel(style()->standardIcon(QStyle::SP_ArrowUp), style()->standardIcon(QStyle::SP_ArrowDown),
                               this);
    ListView = new QTreeView(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setGeometry(0, 24, DesignWidth, DesignHeight - 24 - 37);
    ListView->setRootIsDecorated(false);
    ListView->setItemsExpandable(false);
    ListView->setUniformRowHeights(true);
    ListView->setAllColumnsShowFocus(true);
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setModel(FRows);
    ListView->installEventFilter(this);
    QHeaderView* header = ListView->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    // Sections may shrink to the check column's width but not below it.
    header->setMinimumSectionSize(CheckColumnWidth);
    header->setSectionResizeMode(TFileListModel::ColCheck, QHeaderView::Fixed);
    // These are the design widths; FormCreate then replaces the text columns' widths with the
    // saved ones.
    for (int column = 0; column < TFileListModel::ColumnCount; ++column)
        header->resizeSection(column, LayoutColumnWidths[column]);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, DesignHeight - 37, DesignWidth, 37);
    Button1 = NewButton(Panel1, QStringLiteral("Button1"), 397, QStringLiteral("&OK"));
    Button2 = NewButton(Panel1, QStringLiteral("Button2"), 479, QStringLiteral("&Abbrechen"));
    Button3 = NewButton(Panel1, QStringLiteral("Button3"), 560, QStringLiteral("&Hilfe"));

    Anchors.Add(Panel2, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    Anchors.Add(ListView, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    Anchors.Add(Panel1, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    for (QPushButton* button : {Button1, Button2, Button3})
        Anchors.Add(button, Qt::TopEdge | Qt::RightEdge);
    // Tab starts in the list, goes through OK, Abbrechen and Hilfe, and ends at the two mark
    // buttons.
    setTabOrder(ListView, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, BtnMarkAll);
    setTabOrder(BtnMarkAll, BtnMarkNone);

    FormCreate();

    connect(BtnMarkAll, &QToolButton::clicked, this, &TFrmFileList::BtnMarkAllClick);
    // Both mark buttons share one slot, which tells them apart by sender().
    connect(BtnMarkNone, &QToolButton::clicked, this, &TFrmFileList::BtnMarkAllClick);
    connect(header, &QHeaderView::sectionClicked, this, &TFrmFileList::ListViewColumnClick);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &TFrmFileList::Button3Click);
    connect(ListView, &QTreeView::doubleClicked, this, [this](const QModelIndex& Index) {
        // Double-clicks on the check column are left alone. Elsewhere the view row is mapped back
        // to its entry index, which stops matching the row once the list is sorted.
        if (Index.column() != TFileListModel::ColCheck && OnOpenEntry)
            OnOpenEntry(FRows->EntryOfRow(Index.row()));
    });
    ListView->setFocus();
}

void TFrmFileList::SetRows(std::vector<TFileListRow> Rows)
{
    FRows->SetRows(std::move(Rows));
    // The first row becomes current, so Space works on it at once.
    if (FRows->rowCount() > 0)
        ListView->setCurrentIndex(FRows->index(0, TFileListModel::ColName));
}

std::vector<int32_t> TFrmFileList::MarkedEntries() const
{
    return FRows->MarkedEntries();
}

void TFrmFileList::FormCreate()
{
    const TIniFile settings(SettingsFileName);
    LoadWindowPlacement(*this, settings);
    // The check column is skipped, so its width stays at the design value whatever the settings
    // file holds.
    for (int column = TFileListModel::ColName; column < TFileListModel::ColumnCount; ++column) {
        const int width = settings.ReadInteger(
            QStringLiteral("Allgemein"), QStringLiteral("FileList_Col%1").arg(column), LayoutColumnWidths[column]);
        ListView->header()->resizeSection(column, width);
    }
}

void TFrmFileList::FormDestroy()
{
    TIniFile settings(SettingsFileName);
    settings.BeginUpdate();
    SaveWindowPlacement(*this, settings);
    for (int column = 0; column < TFileListModel::ColumnCount; ++column)
        settings.WriteInteger(QStringLiteral("Allgemein"), QStringLiteral("FileList_Col%1").arg(column),
                              ListView->header()->sectionSize(column));
    settings.EndUpdate();
}

bool TFrmFileList::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != ListView || Event->type() != QEvent::KeyPress)
        return TBaseForm::eventFilter(Watched, Event);
    const auto* key = static_cast<QKeyEvent*>(Event);
    // Any modifier except the keypad one leaves the key to the view, so combinations such as
    // Shift+Space keep their usual meaning, while Enter on the number pad still counts.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return TBaseForm::eventFilter(Watched, Event);
    if (IsEnter(key->key())) {
        accept();
        return true;
    }
    if (key->key() == Qt::Key_Space) {
        // The current row's mark flips; with no current row the row is -1, and ToggleMark does
        // nothing.
        FRows->ToggleMark(ListView->currentIndex().row());
        return true;
    }
    return TBaseForm::eventFilter(Watched, Event);
}

void TFrmFileList::keyPressEvent(QKeyEvent* Event)
{
    // Only a bare Escape rejects the dialog; with any modifier the key goes to the base form.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        reject();
        return;
    }
    TBaseForm::keyPressEvent(Event);
}

void TFrmFileList::BtnMarkAllClick()
{
    // The order stays as it is, also when the list is sorted by the marks.
    FRows->MarkAll(sender() == BtnMarkAll);
}

void TFrmFileList::ListViewColumnClick(int Column)
{
    FLVFilesSortColumn = Column;
    // Direction 0 is ascending. A click on a new column sorts ascending, and a second click on the
    // same column flips the direction. For example, clicking Name, Name, then Größe gives
    // ascending, descending, ascending.
    FLVFilesSortDir = Column == FLVFilesLastSortColumn ? 1 - FLVFilesSortDir : 0;
    FLVFilesLastSortColumn = FLVFilesSortColumn;
    FRows->sort(Column, FLVFilesSortDir == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TFrmFileList::Button3Click()
{
    ShowHelp(this);
}

} // namespace tamarack
