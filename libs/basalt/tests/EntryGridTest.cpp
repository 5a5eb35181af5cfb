/*
 * Checks a property grid as a table: its cell texts, column widths and row changes, and what an
 * exporter makes of it as text, CSV and pictures. A fixture builds a host window with a three-row
 * grid, and the tests change or export that grid. Exported files go to a temporary folder and are
 * read back byte by byte or decoded, so the written result is compared and not just the return
 * value. Cell texts are checked through the item objects and through the list itself, which have
 * to agree after rows are inserted or deleted.
 */
#include "basalt/EntryGrid.h"
#include "basalt/GridExporter.h"
#include "basalt/UserInfo.h"
#include "gdi/Picture.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace quarnet;

namespace
{
// Binary mode keeps "\r\n" as written, which the comparisons need. A file that cannot be opened
// reads as an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the last text shown, so a test can look for the error message, and ignores progress.
class Messages : public IUserInfo
{
public:
    void ShowText(const CString& text) override { shown = text; }
    void BeginProgress(const CString&, int, int) override {}
    void SetProgress(int) override {}
    CString shown;
};

// A grid of three properties under a host window.
struct GridFixture
{
    CWnd host;
    CEntryGrid grid;
    GridFixture()
    {
        host.CreateEx(0, "GridHost", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0);
        grid.CreateGrid(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host, 1);
        grid.InsertGridColumn(0, "Property", 100);
        grid.InsertGridColumn(1, "Value", 100);
        // The values are chosen for the exports: one plain, one with the CSV separator and quotes,
        // one with the tab that separates text columns.
        const char* rows[][3] = {{"id_a", "Name", "plain"}, {"id_b", "Note", "a;b \"quoted\""}, {"id_c", "Tab", "x\ty"}};
        for (const auto& r : rows)
        {
            // The current row count as the index appends the row, and the returned index is then
            // used to place its value.
            const int row = grid.InsertRow(grid.GetItemCount(), r[0], r[1]);
            grid.SetEntryItem(row, 1, std::make_unique<CEntryItemText>(r[2]));
        }
    }
    ~GridFixture()
    {
        // The child goes first, because destroying the host would take the grid's window with it.
        grid.DestroyWindow();
        host.DestroyWindow();
    }
};
} // namespace

TEST(EntryGrid, CellsKeepTheirTextAndRepaintOnlyWhenItChanges)
{
    GridFixture f;
    EXPECT_EQ(1, f.grid.FindRow("id_b"));
    EXPECT_EQ(-1, f.grid.FindRow("id_x"));
    EXPECT_EQ(CString("Note"), f.grid.GetItemText(1, 0));
    // Drops the count left over from filling the grid, so that the 1 expected below stands for the
    // one real change. Setting the same text again must not add to it.
    f.grid.TakeInvalidatedCellCount();
    EXPECT_FALSE(f.grid.SetEntryText(0, 1, "plain"));
    EXPECT_TRUE(f.grid.SetEntryText(0, 1, "changed"));
    EXPECT_EQ(CString("changed"), f.grid.GetItemText(0, 1));
    EXPECT_EQ(1, f.grid.TakeInvalidatedCellCount());
    // Cells out of range are refused, not created.
    EXPECT_EQ(nullptr, f.grid.SetEntryItem(7, 1, std::make_unique<CEntryItemText>("x")));
    EXPECT_EQ(nullptr, f.grid.GetEntryItem(-1, 1));
    EXPECT_FALSE(f.grid.SetEntryText(9, 1, "x"));
    // The relative widths share the client width; the size needed grows with the rows.
    f.grid.StretchColumns(std::vector<int>{45, 55});
    CRect client;
    f.grid.GetClientRect(&client);
    // The two shares must add up to the client width exactly, with no pixel lost to rounding.
    EXPECT_EQ(client.Width(), f.grid.GetColumnWidth(0) + f.grid.GetColumnWidth(1));
    EXPECT_LT(f.grid.ApproximateViewRect(2).cy, f.grid.ApproximateViewRect(6).cy);
    f.grid.DeleteAllEntries();
    EXPECT_EQ(0, f.grid.GetItemCount());
    EXPECT_EQ(nullptr, f.grid.GetEntryItem(0, 1));
}

TEST(EntryGrid, ExportsTextCsvAndPicturesThatReadBack)
{
    GridFixture f;
    test::TempDir dir;
    Messages messages;
    CEntryGridExporter exporter(&f.grid, &messages);
    // Leaves out the title row and keeps the caption column, as the expected texts below show.
    exporter.SetStyle(0, 1, 0, 1);

    CTableFileClipText clip;
    exporter.ExportTo(clip);
    // A tab separates the columns here, so the one inside the last cell becomes a space, while
    // quotes stay as they are.
    EXPECT_EQ(CString("Name\tplain\r\nNote\ta;b \"quoted\"\r\nTab\tx y\r\n"), clip.GetText());

    ASSERT_TRUE(exporter.Export(nullptr, FormatByExt("CSV"), dir.File("t.csv").c_str()));
    // In CSV the semicolon separates: a cell containing it is put in quotes and its own quotes are
    // doubled. The tab has no meaning here and is kept.
    EXPECT_EQ("Name;plain\r\nNote;\"a;b \"\"quoted\"\"\"\r\nTab;x\ty\r\n", ReadAll(dir.File("t.csv")));

    exporter.SetStyle(1, 1, 0, 0); // the title row, no caption column
    ASSERT_TRUE(exporter.Export(nullptr, EXPORT_TEXT, dir.File("t.txt").c_str()));
    EXPECT_EQ("Value\r\nplain\r\na;b \"quoted\"\r\nx y\r\n", ReadAll(dir.File("t.txt")));

    for (const char* ext : {"png", "jpg"})
    {
        const std::string path = dir.File(std::string("t.") + ext);
        ASSERT_TRUE(exporter.Export(nullptr, FormatByExt(ext), path.c_str())) << ext;
        const std::string bytes = ReadAll(path);
        gdi::Picture picture;
        ASSERT_TRUE(gdi::DecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture)) << ext;
        // A newly built picture gives the size that the decoded file must have.
        const SIZE size = exporter.CreatePicture(1)->GetSize();
        EXPECT_EQ(size.cx, picture.width) << ext;
        EXPECT_EQ(size.cy, picture.height) << ext;
    }

    // A folder that does not exist: refused and said.
    EXPECT_FALSE(exporter.Export(nullptr, EXPORT_CSV, dir.File("none/t.csv").c_str()));
    EXPECT_NE(-1, messages.shown.Find("could not be exported"));
    EXPECT_FALSE(exporter.Export(nullptr, EXPORT_AVI, dir.File("t.avi").c_str())) << "not a table format";
}

TEST(EntryGrid, FormatsByExtension)
{
    // Case, a leading dot and surrounding blanks do not matter, and empty or unknown extensions
    // give EXPORT_NONE. "avi" is recognised here even though the table exporter refuses it.
    const std::pair<const char*, e_ExportFormat> cases[] = {
        {"png", EXPORT_PNG}, {".JPG", EXPORT_JPEG}, {"jpeg", EXPORT_JPEG}, {"txt", EXPORT_TEXT}, {" csv ", EXPORT_CSV},
        {"emf", EXPORT_METAFILE}, {"avi", EXPORT_AVI}, {"", EXPORT_NONE}, {"docx", EXPORT_NONE},
    };
    for (const auto& [ext, format] : cases)
        EXPECT_EQ(format, FormatByExt(ext)) << ext;
}

TEST(EntryGrid, RowsInsertedWithAnImageAndDeletedKeepTheirCellsInStep)
{
    GridFixture f;
    // Goes between the first two rows, so the order is id_a, id_i, id_b, id_c. Once row 0 is
    // deleted, the imaged row moves up to index 0.
    const int row = f.grid.InsertRow(1, "id_i", "Imaged", 3);
    ASSERT_EQ(1, row);
    EXPECT_EQ(3, f.grid.GetItemImage(1));
    EXPECT_EQ(-1, f.grid.GetItemImage(0)) << "plain rows show no image";
    f.grid.SetEntryItem(row, 1, std::make_unique<CEntryItemText>("pictured"));

    // Deleting a row takes its cells along: the rows below keep theirs.
    EXPECT_TRUE(f.grid.DeleteRow(0));
    EXPECT_EQ(CString("id_i"), f.grid.GetPropertyId(0));
    EXPECT_EQ(CString("pictured"), f.grid.GetEntryItem(0, 1)->GetText());
    EXPECT_EQ(CString("pictured"), f.grid.GetItemText(0, 1));
    EXPECT_EQ(CString("id_b"), f.grid.GetPropertyId(1));
    EXPECT_EQ(CString("a;b \"quoted\""), f.grid.GetItemText(1, 1));
    EXPECT_EQ(3, f.grid.GetItemCount());
    // With three rows left, 3 is the first index past the end.
    EXPECT_FALSE(f.grid.DeleteRow(3));
    EXPECT_FALSE(f.grid.DeleteRow(-1));
    EXPECT_EQ(3, f.grid.GetItemCount());

    // Retitling columns of a grid with rows keeps every text, the captions' too.
    const int width = f.grid.GetColumnWidth(1);
    // Inserting at the index of an existing column only changes its title: the width of 80 is
    // ignored and the column count stays at two.
    EXPECT_EQ(0, f.grid.InsertGridColumn(0, "Key", 80));
    EXPECT_EQ(1, f.grid.InsertGridColumn(1, "Shown", 80));
    EXPECT_EQ(CString("Shown"), f.grid.GetColumnTitle(1));
    EXPECT_EQ(width, f.grid.GetColumnWidth(1));
    EXPECT_EQ(2, f.grid.GetColumnCount());
    EXPECT_EQ(CString("Imaged"), f.grid.GetItemText(0, 0));
    EXPECT_EQ(CString("pictured"), f.grid.GetItemText(0, 1));
    EXPECT_EQ(CString("x\ty"), f.grid.GetItemText(2, 1));
    EXPECT_EQ(3, f.grid.GetItemImage(0));
}
