#pragma once
// The file selection dialog: one checkable row per archive entry with its
// name, folder, date and size; mark all, mark none, and sorting by any
// column in both directions. It remembers its placement and column widths.
// In the list Enter confirms, Escape cancels and Space toggles the current
// row's mark.

#include <functional>
#include <vector>

#include "app/BaseForm.h"
#include "app/FileListModel.h"

class QPushButton;
class QToolButton;
class QTreeView;

namespace tamarack {

class TFrmFileList : public TBaseForm {
    Q_OBJECT
public:
    explicit TFrmFileList(QWidget* AOwner);

    void SetRows(std::vector<TFileListRow> Rows);
    // The entries of the marked rows.
    std::vector<int32_t> MarkedEntries() const;
    // Writes the placement and column widths; raises EIniFileException.
    void FormDestroy();

    // A double-click on a row (not on its mark) asks for its entry to be
    // opened; the dialog stays as it is.
    std::function<void(int32_t Entry)> OnOpenEntry;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void FormCreate();
    void BtnMarkAllClick();
    void ListViewColumnClick(int Column);
    void Button3Click();

    QWidget* Panel2 = nullptr;
    QToolButton* BtnMarkAll = nullptr;
    QToolButton* BtnMarkNone = nullptr;
    QTreeView* ListView = nullptr;
    TFileListModel* FRows = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

    int32_t FLVFilesSortColumn = 0;
    int32_t FLVFilesSortDir = 0;
    int32_t FLVFilesLastSortColumn = 0;
};

} // namespace tamarack
