/*
 * Tests TFrmFileList, the dialog that lists entries in a tree view with columns for check mark,
 * name, path, date and size (0 to 4). Rows go in through SetRows and marks come back as entry
 * indexes from MarkedEntries. The tests drive the view the way a user would, with header clicks,
 * mouse clicks and keys, and read it back through its model. They check sorting in both
 * directions, the sort arrow, marks and selection surviving a sort, keyboard handling, tab order,
 * and column widths and window placement saved to the per-test settings file. GroupThousands is
 * tested on its own.
 */
#include "app/FileList.h"

#include "AppTestSupport.h"

#include <algorithm>
#include <random>

#include <QHeaderView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace tamarack {

namespace {

// 2024-05-17, day 45429 since 1899-12-30.
constexpr TDateTime May17 = 45429.0;
// Half a day, so May17 + Noon falls at 12:00:00.
constexpr TDateTime Noon = 0.5;

// Helpers that act through the dialog's widgets and model, never through its internals.
class FileList : public TAppTest {
protected:
    // Each row's entry index is its place in Rows.
    void Fill(std::vector<TFileListRow> Rows)
    {
        // The first field of each literal row is overwritten here, so the indexes MarkedEntries
        // returns are positions in the list given to Fill.
        for (size_t i = 0; i < Rows.size(); ++i)
            Rows[i].Entry = int32_t(i);
        Dialog.SetRows(std::move(Rows));
    }
    QTreeView& List() { return *Dialog.findChild<QTreeView*>(QStringLiteral("ListView")); }
    QAbstractItemModel& Model() { return *List().model(); }
    // Clicks the middle of the section. sectionViewportPosition is measured in the header's
    // viewport, which is why the click goes to the viewport.
    void ClickHeader(int Column)
    {
        QHeaderView* header = List().header();
        const QPoint inside(header->sectionViewportPosition(Column) + header->sectionSize(Column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inside);
    }
    // Marks are read from the check state of column 0, which has no text.
    bool Marked(int Row) { return Model().index(Row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked; }
    // The texts of a column as shown, x/- for the marks.
    QStringList Column(int Index)
    {
        QStringList texts;
        for (int row = 0; row < Model().rowCount(); ++row)
            texts.append(Index == 0 ? (Marked(row) ? QStringLiteral("x") : QStringLiteral("-"))
                                    : Model().index(row, Index).data().toString());
        return texts;
    }
    bool HasArrow(int Index)
    {
        // The sort arrow is checked as a header decoration icon in the model.
        return !Model().headerData(Index, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull();
    }
    std::vector<int32_t> Marks()
    {
        // Sorted, so the checks do not depend on the order MarkedEntries returns.
        std::vector<int32_t> marks = Dialog.MarkedEntries();
        std::sort(marks.begin(), marks.end());
        return marks;
    }
    void Key(int KeyCode, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        // Keys go to whichever widget has focus, so ShowActive must run first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(KeyCode), Modifiers);
    }
    // Key events only arrive once the dialog is the active window; the list then takes focus, so
    // the first Tab starts from it.
    void ShowActive()
    {
        Dialog.show();
        QApplication::setActiveWindow(&Dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));
        List().setFocus();
    }

    TFrmFileList Dialog{nullptr};
};

} // namespace

// The minus sign is not part of a group: "-123" stays as it is and "-1234" becomes "-1.234".
TEST(GroupThousands, PutsADotBetweenGroupsOfThree)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1234567", "1.234.567"},        {"1234", "1.234"}, {"123", "123"},      {"0", "0"}, {"999999", "999.999"},
        {"3000000000", "3.000.000.000"}, {"-123", "-123"},  {"-1234", "-1.234"},
    };
    for (const auto& [digits, grouped] : cases)
        EXPECT_EQ(GroupThousands(QString::fromLatin1(digits)), QString::fromLatin1(grouped)) << digits;
}

// The German locale fixes the number and date formats while columns 4 and 3 are read, and the
// default is restored afterwards. A time of exactly midnight shows as the date alone, and NAN as
// no date at all.
TEST_F(FileList, RowsShowGroupedSizesAndLocalDates)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Fields in order: entry index, name, path, date, size, marked.
    Fill({{0, u"a.txt", u"", May17, 1234567, true},
          {0, u"b.txt", u"dir/", May17 + Noon, 0, false},
          {0, u"c.txt", u"", NAN, 5, true}});
    EXPECT_EQ(Column(4), (QStringList{QStringLiteral("1.234.567"), QStringLiteral("0"), QStringLiteral("5")}));
    EXPECT_EQ(Column(3), (QStringList{QStringLiteral("17.05.24"), QStringLiteral("17.05.24 12:00:00"), QString()}))
        << "the time left out at midnight; no date where the stamp is none";
    QLocale::setDefault(QLocale::system());
    EXPECT_EQ(Column(0), (QStringList{"x", "-", "x"}));
    EXPECT_EQ(Column(2), (QStringList{"", "dir/", ""}));
}

// Clicking the same column again reverses the order; clicking another column moves the arrow to
// it.
TEST_F(FileList, HeaderClicksSortEachColumnBothWays)
{
    Fill({{0, u"beta", u"z/", May17 + 0.25, 1000, false},
          {0, u"Alpha", u"", May17 - 1, 3000000000, true},
          {0, u"_x", u"A/", NAN, 999, true},
          {0, u"gamma", u"b/", May17, 2000000000, false}});
    struct TStep {
        int Column;
        QStringList Order; // of that column's texts, or x/- for the check marks
    };
    const TStep steps[] = {
        {0, {"x", "x", "-", "-"}}, // the first click on the check marks puts the checked rows first
        {0, {"-", "-", "x", "x"}},
        {1, {"Alpha", "beta", "gamma", "_x"}}, // the underscore after every letter
        {1, {"_x", "gamma", "beta", "Alpha"}},
        {2, {"", "A/", "b/", "z/"}},
        {4, {"999", "1.000", "2.000.000.000", "3.000.000.000"}},
        {4, {"3.000.000.000", "2.000.000.000", "1.000", "999"}},
    };
    EXPECT_FALSE(HasArrow(0)) << "no arrow before the first sort";
    // Starting at 0 skips the check for the old column's arrow on the first step, which is column
    // 0 itself.
    int previous = 0;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Column);
        ClickHeader(step.Column);
        EXPECT_EQ(Column(step.Column), step.Order);
        EXPECT_TRUE(HasArrow(step.Column));
        if (previous != step.Column) {
            EXPECT_FALSE(HasArrow(previous));
        }
        previous = step.Column;
    }
    // By date: _x has no date (NAN), then Alpha (May17 - 1), gamma (May17) and beta (May17 +
    // 0.25).
    ClickHeader(3);
    EXPECT_EQ(Column(1), (QStringList{"_x", "Alpha", "gamma", "beta"}))
        << "no date first, then earlier before later";
    ClickHeader(3);
    EXPECT_EQ(Column(1), (QStringList{"beta", "gamma", "Alpha", "_x"}));
}

// Each row keeps its mark and its data through every sort, and the view's
// selection follows its row.
TEST_F(FileList, HundredThousandRowsSortWithTheirMarks)
{
    constexpr int32_t Count = 100000;
    // A fixed seed keeps the rows the same on every run.
    std::mt19937 random(7);
    std::vector<TFileListRow> rows(Count);
    for (int32_t i = 0; i < Count; ++i) {
        const auto n = random();
        // The name ends in the entry's index, which tells each row's origin.
        rows[size_t(i)] = {i, ToString(QStringLiteral("f%1-%2.txt").arg(n % 50000).arg(i)),
                           ToString(QStringLiteral("d%1/").arg(n % 97)), May17 + double(n % 1000) / 7,
                           int64_t(n % 100000), i % 7 == 0};
    }
    Dialog.SetRows(rows);
    // Selects row 0 by its unique name; after each sort exactly that name must still be selected.
    List().selectionModel()->select(Model().index(0, 1),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QString selectedName = Model().index(0, 1).data().toString();
    auto entryOf = [&](int Row) {
        const QString name = Model().index(Row, 1).data().toString();
        // "f123-42.txt" gives "42.txt" after the first '-', and dropping four characters leaves
        // 42.
        return name.section(u'-', 1).chopped(4).toInt();
    };

    // Each pair is the column clicked and the direction it is expected to give; the second click
    // on column 4 reverses it.
    const std::pair<int, bool> clicks[] = {{1, true}, {4, true}, {4, false}, {2, true}, {3, true}, {0, true}};
    for (const auto& [column, ascending] : clicks) {
        SCOPED_TRACE(column);
        ClickHeader(column);
        ASSERT_EQ(Model().rowCount(), Count);
        int wrongMarks = 0;
        int wrongPaths = 0;
        int misplacedSizes = 0;
        int64_t previousSize = -1;
        // Every tenth row: reading all of them through the view's interface is slow under the sanitizers.
        for (int row = 0; row < Count; row += 10) {
            const TFileListRow& original = rows[size_t(entryOf(row))];
            wrongMarks += Marked(row) != original.Marked;
            wrongPaths += Model().index(row, 2).data().toString() != ToQString(original.Path);
            // Size order is checked only after a click on the size column, and only between the
            // sampled rows; -1 skips the first sample.
            if (column == 4 && previousSize >= 0)
                misplacedSizes += ascending ? original.Size < previousSize : original.Size > previousSize;
            previousSize = original.Size;
        }
        EXPECT_EQ(wrongMarks, 0);
        EXPECT_EQ(wrongPaths, 0);
        EXPECT_EQ(misplacedSizes, 0);
        EXPECT_EQ(Marks().size(), size_t((Count + 6) / 7));
        const QModelIndexList selected = List().selectionModel()->selectedRows(1);
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected[0].data().toString(), selectedName);
    }
    // The last click sorted by the marks, unchecked first.
    EXPECT_EQ(Column(0).indexOf(QStringLiteral("x")), Count - (Count + 6) / 7);
}

TEST_F(FileList, MarkButtonsCheckOrClearEveryRowInPlace)
{
    // Sorting by marks first and then marking every row must not re-sort the list, even though the
    // sort key changed.
    Fill({{0, u"b", u"", May17, 1, false}, {0, u"a", u"d/", May17, 2, true}, {0, u"c", u"", May17, 3, false}});
    ClickHeader(0);
    const QStringList names = Column(1);
    QTest::mouseClick(Dialog.findChild<QToolButton*>(QStringLiteral("BtnMarkAll")), Qt::LeftButton);
    EXPECT_EQ(Column(1), names) << "the order stays, also sorted by the check marks";
    EXPECT_EQ(Marks(), (std::vector<int32_t>{0, 1, 2}));
    QTest::mouseClick(Dialog.findChild<QToolButton*>(QStringLiteral("BtnMarkNone")), Qt::LeftButton);
    EXPECT_TRUE(Marks().empty());
}

TEST_F(FileList, SpaceTogglesTheCurrentRowEnterConfirms)
{
    Fill({{0, u"a", u"", May17, 1, true}, {0, u"b", u"", May17, 2, true}, {0, u"c", u"", May17, 3, false}});
    ShowActive();
    // Row 0 ("a", marked) is current, so Space clears it; Down twice reaches "c", and Space marks
    // entry 2.
    Key(Qt::Key_Space);
    EXPECT_EQ(Marks(), (std::vector<int32_t>{1}));
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Space);
    EXPECT_EQ(Marks(), (std::vector<int32_t>{1, 2}));
    Key(Qt::Key_Space);
    Key(Qt::Key_Space);
    EXPECT_EQ(Marks(), (std::vector<int32_t>{1, 2})) << "a second Space takes the mark back";
    Key(Qt::Key_Return);
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
}

// QKeySequence::mnemonic gives an empty sequence for a text without '&', so this checks both that
// every button has a mnemonic and that no two share one.
TEST_F(FileList, EscapeCancelsAndEachButtonHasItsOwnMnemonic)
{
    ShowActive();
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);

    QStringList texts;
    QList<QKeySequence> mnemonics;
    for (const QPushButton* button : Dialog.findChildren<QPushButton*>()) {
        texts.append(button->text().remove(u'&'));
        mnemonics.append(QKeySequence::mnemonic(button->text()));
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"Abbrechen", "Hilfe", "OK"}));
    EXPECT_FALSE(mnemonics.contains(QKeySequence()));
    EXPECT_EQ(QSet<QKeySequence>(mnemonics.begin(), mnemonics.end()).size(), mnemonics.size()) << "no clashes";
}

TEST_F(FileList, TabReachesEveryControlFromTheList)
{
    ShowActive();
    QStringList chain;
    // Records the focus before each of six Tabs; the sixth Tab must bring it back to the list.
    for (int step = 0; step < 6; ++step) {
        chain.append(QApplication::focusWidget()->objectName());
        Key(Qt::Key_Tab);
    }
    EXPECT_EQ(chain, (QStringList{"ListView", "Button1", "Button2", "Button3", "BtnMarkAll", "BtnMarkNone"}));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("ListView")) << "and round again";
    EXPECT_EQ(Dialog.findChild<QToolButton*>(QStringLiteral("BtnMarkNone"))->accessibleName(),
              QStringLiteral("Markierungen aufheben"));
}

// FormDestroy writes the settings, and a new dialog reads them back from the settings file in this
// test's configuration folder. Column 4 was never resized, yet it is stored with width 70.
TEST_F(FileList, RemembersColumnWidthsAndPlacement)
{
    Dialog.show();
    Dialog.resize(500, 300);
    Dialog.move(20, 30);
    List().header()->resizeSection(1, 222);
    Dialog.FormDestroy();

    TFrmFileList again(nullptr);
    auto* list = again.findChild<QTreeView*>(QStringLiteral("ListView"));
    EXPECT_EQ(list->header()->sectionSize(1), 222);
    EXPECT_EQ(list->header()->sectionSize(0), 21) << "the check-mark column keeps its width";
    EXPECT_EQ(again.size(), QSize(500, 300));
    EXPECT_EQ(again.pos(), QPoint(20, 30));
    const TIniFile settings(SettingsFileName);
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("Allgemein"), QStringLiteral("FileList_Col4"), 0), 70);
}

} // namespace tamarack
