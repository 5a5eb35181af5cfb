// Typing into a grid cell: which cells open the editor, and what the grid tells its parent when the
// user's text arrives (the list's end-of-edit notification, as the editor sends it).
#include "afx/Messages.h"
#include "basalt/EntryGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarnet;

namespace
{
class GridHost : public CWnd
{
public:
    std::vector<std::string> heard;
    void OnCommitted(NMHDR* hdr, LRESULT* r)
    {
        auto* nm = reinterpret_cast<NMENTRYGRID*>(hdr);
        heard.push_back("committed " + std::to_string(nm->row) + "," + std::to_string(nm->column));
        *r = 0;
    }
    void OnChanged(NMHDR* hdr, LRESULT* r)
    {
        auto* nm = reinterpret_cast<NMENTRYGRID*>(hdr);
        heard.push_back("changed " + std::to_string(nm->row) + "," + std::to_string(nm->column));
        *r = 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(GridHost, CWnd)
ON_NOTIFY(CEntryGrid::kNotifyCellCommitted, 7, OnCommitted)
ON_NOTIFY(CEntryGrid::kNotifyValueChanged, 7, OnChanged)
END_MESSAGE_MAP()

class RefusingGrid : public CEntryGrid
{
public:
    bool refuse = false;
    LRESULT OnPropertyChanging(int, IEntryItem*) override { return refuse ? 1 : 0; }
};

// The end of an edit of the cell, with the text typed (null: Escape).
void EndEdit(CWnd& host, CEntryGrid& grid, int row, int column, const char* text)
{
    std::string typed = text ? text : "";
    NMLVDISPINFO end{};
    end.hdr.hwndFrom = grid.GetSafeHwnd();
    end.hdr.idFrom = 7;
    end.hdr.code = LVN_ENDLABELEDIT;
    end.item.iItem = row;
    end.item.iSubItem = column;
    end.item.pszText = text ? typed.data() : nullptr;
    host.SendMessage(WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&end));
}
} // namespace

TEST(EntryGridEdit, OnlyEnabledWritableEditCellsTakeTheUsersText)
{
    GridHost host;
    ASSERT_TRUE(host.CreateEx(0, "GridHost", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    RefusingGrid grid;
    ASSERT_TRUE(grid.CreateGrid(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host, 7));
    for (int c = 0; c < 3; ++c)
        grid.InsertGridColumn(c, "", 60);
    grid.InsertRow(0, "p", "caption");
    grid.SetEntryItem(0, 1, std::make_unique<CEntryItemEdit>("1"));
    grid.SetEntryItem(0, 2, std::make_unique<CEntryItemEdit>("2", true));
    grid.InsertRow(1, "q", "other");
    grid.SetEntryItem(1, 1, std::make_unique<CEntryItemText>("3"));
    grid.SetEntryItem(1, 2, std::make_unique<CEntryItemCustom>("4"));

    EXPECT_TRUE(grid.EditCell(0, 1));
    grid.EditLabel(-1);
    EXPECT_FALSE(grid.EditCell(0, 2)) << "read-only";
    EXPECT_FALSE(grid.EditCell(1, 1)) << "text cell";
    EXPECT_FALSE(grid.EditCell(1, 2)) << "custom cell";
    EXPECT_FALSE(grid.EditCell(0, 0)) << "the caption";
    grid.GetEntryItem(0, 1)->SetEnabled(false);
    EXPECT_FALSE(grid.EditCell(0, 1)) << "disabled";
    grid.GetEntryItem(0, 1)->SetEnabled(true);

    // The typed text becomes the cell's; the parent hears of it, then of the changed value.
    EndEdit(host, grid, 0, 1, "42");
    EXPECT_EQ(CString("42"), grid.GetEntryItem(0, 1)->GetText());
    EXPECT_EQ(CString("42"), grid.GetItemText(0, 1));
    EXPECT_EQ((std::vector<std::string>{"committed 0,1", "changed 0,1"}), host.heard);

    // Escape, a read-only cell and a refused change leave everything as it was.
    host.heard.clear();
    EndEdit(host, grid, 0, 1, nullptr);
    EndEdit(host, grid, 0, 2, "9");
    grid.refuse = true;
    EndEdit(host, grid, 0, 1, "7");
    EXPECT_EQ(CString("42"), grid.GetEntryItem(0, 1)->GetText());
    EXPECT_EQ(CString("2"), grid.GetEntryItem(0, 2)->GetText());
    EXPECT_TRUE(host.heard.empty());
    host.DestroyWindow();
}
