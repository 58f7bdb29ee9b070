#include "app/FileList.h"

#include "AppTestSupport.h"

#include <QHeaderView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace tamarack {

namespace {

// 2024-05-17, day 45429 since 1899-12-30.
constexpr TDateTime May17 = 45429.0;
constexpr TDateTime Noon = 0.5;

struct TRow {
    const char* Name;
    const char* Path;
    TDateTime Date;
    int64_t Size;
    bool Checked;
};

class FileList : public TAppTest {
protected:
    void Fill(std::initializer_list<TRow> Rows)
    {
        for (const TRow& row : Rows)
            Dialog.AddRow(QString::fromUtf8(row.Name), QString::fromUtf8(row.Path), row.Date, row.Size,
                          row.Checked);
    }
    QTreeWidget& List() { return *Dialog.findChild<QTreeWidget*>(QStringLiteral("ListView")); }
    void ClickHeader(int Column)
    {
        QHeaderView* header = List().header();
        const QPoint inside(header->sectionViewportPosition(Column) + header->sectionSize(Column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inside);
    }
    QStringList Column(int Index)
    {
        QStringList texts;
        for (int row = 0; row < List().topLevelItemCount(); ++row)
            texts.append(Index == 0
                             ? (List().topLevelItem(row)->checkState(0) == Qt::Checked ? QStringLiteral("x")
                                                                                       : QStringLiteral("-"))
                             : List().topLevelItem(row)->text(Index));
        return texts;
    }
    bool HasArrow(int Index) { return !List().headerItem()->icon(Index).isNull(); }

    TFrmFileList Dialog{nullptr};
};

} // namespace

TEST(GroupThousands, PutsADotBetweenGroupsOfThree)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1234567", "1.234.567"},        {"1234", "1.234"}, {"123", "123"},      {"0", "0"}, {"999999", "999.999"},
        {"3000000000", "3.000.000.000"}, {"-123", "-123"},  {"-1234", "-1.234"},
    };
    for (const auto& [digits, grouped] : cases)
        EXPECT_EQ(GroupThousands(QString::fromLatin1(digits)), QString::fromLatin1(grouped)) << digits;
}

TEST_F(FileList, RowsShowGroupedSizesAndLocalDates)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Fill({{"a.txt", "", May17, 1234567, true},
          {"b.txt", "dir/", May17 + Noon, 0, false},
          {"c.txt", "", NAN, 5, true}});
    QLocale::setDefault(QLocale::system());
    EXPECT_EQ(Column(4), (QStringList{QStringLiteral("1.234.567"), QStringLiteral("0"), QStringLiteral("5")}));
    EXPECT_EQ(Column(3), (QStringList{QStringLiteral("17.05.24"), QStringLiteral("17.05.24 12:00:00"), QString()}))
        << "the time left out at midnight; no date where the stamp is none";
}

TEST_F(FileList, HeaderClicksSortEachColumnBothWays)
{
    Fill({{"beta", "z/", May17 + 0.25, 1000, false},
          {"Alpha", "", May17 - 1, 3000000000, true},
          {"_x", "A/", NAN, 999, true},
          {"gamma", "b/", May17, 2000000000, false}});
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
    ClickHeader(3);
    EXPECT_EQ(Column(1), (QStringList{"_x", "Alpha", "gamma", "beta"}))
        << "no date first, then earlier before later";
    ClickHeader(3);
    EXPECT_EQ(Column(1), (QStringList{"beta", "gamma", "Alpha", "_x"}));
}

TEST_F(FileList, MarkButtonsCheckOrClearEveryRowInPlace)
{
    Fill({{"b", "", May17, 1, false}, {"a", "d/", May17, 2, true}, {"c", "", May17, 3, false}});
    ClickHeader(0);
    const QStringList names = Column(1);
    QTest::mouseClick(Dialog.findChild<QToolButton*>(QStringLiteral("BtnMarkAll")), Qt::LeftButton);
    EXPECT_EQ(Column(1), names) << "the order stays, also sorted by the check marks";
    EXPECT_EQ(Dialog.CheckedFullNames().size(), 3);
    EXPECT_EQ(Dialog.CheckedFullNames(), (QStringList{"d/a", "b", "c"}));
    QTest::mouseClick(Dialog.findChild<QToolButton*>(QStringLiteral("BtnMarkNone")), Qt::LeftButton);
    EXPECT_TRUE(Dialog.CheckedFullNames().isEmpty());
}

TEST_F(FileList, RemembersColumnWidthsAndPlacement)
{
    Dialog.show();
    Dialog.resize(500, 300);
    Dialog.move(20, 30);
    List().header()->resizeSection(1, 222);
    Dialog.FormDestroy();

    TFrmFileList again(nullptr);
    auto* list = again.findChild<QTreeWidget*>(QStringLiteral("ListView"));
    EXPECT_EQ(list->header()->sectionSize(1), 222);
    EXPECT_EQ(list->header()->sectionSize(0), 21) << "the check-mark column keeps its width";
    EXPECT_EQ(again.size(), QSize(500, 300));
    EXPECT_EQ(again.pos(), QPoint(20, 30));
    const TIniFile settings(SettingsFileName);
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("Allgemein"), QStringLiteral("FileList_Col4"), 0), 70);
}

} // namespace tamarack
