// Owner-drawn list boxes, bitmap resources, image lists drawn and shown by the list and tree controls.
#include "afx/CommonControls.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <map>

namespace
{
// Checks drawing and image lists by reading back pixels, recorded draw requests and the icons of
// the Qt items behind the controls. Each test gets an application object and a popup host from the
// fixture, and the controls are created as children of that host. Two tests cut their images from
// a registered bitmap strip with a mask colour; the others make bitmaps in memory. Pixel values
// come in two layouts, alpha-red-green-blue words in the image lists and COLORREF in device
// contexts, and At converts from the first to the second.
constexpr UINT IDC_DRAWN = 3001;
constexpr UINT IDB_STRIP = 610;

// Records what the list box asks for and paints each item as one block of colour, so a single
// pixel tells which item was drawn.
class DrawnList : public CListBox
{
public:
    std::map<UINT, int> measured; // item -> times asked
    // Keeps a copy of the latest request for each item, as a repaint overwrites the earlier one.
    // The copied hDC is meant for use during DrawItem only.
    std::map<UINT, DRAWITEMSTRUCT> drawn;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override
    {
        ++measured[mis->itemID];
        // Gives each item its own height: 10, 15 and 20 for items 0, 1 and 2.
        mis->itemHeight = 10 + 5 * mis->itemID;
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        drawn[dis->itemID] = *dis;
        CDC* dc = CDC::FromHandle(dis->hDC);
        // The item data doubles as the fill colour, so the test chooses colours through
        // SetItemData.
        dc->FillSolidRect(&dis->rcItem, static_cast<COLORREF>(dis->itemData));
    }
};

struct ImagesFixture : ::testing::Test
{
    CWinApp app{"afximages"};
    // Declared after app, so it is destroyed before it.
    CWnd host;
    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP, RECT{0, 0, 300, 200}, nullptr, 0));
    }
    void TearDown() override { host.DestroyWindow(); }
};

// Grabs the viewport and not the whole widget, so frame and scroll bars are left out and pixel
// positions match client coordinates. The grab itself makes the control paint. A window that is no
// scroll area gives a null image.
QImage Viewport(HWND h)
{
    auto* area = qobject_cast<QAbstractScrollArea*>(quarnet::afx::detail::WidgetOf(h));
    return area ? area->viewport()->grab().toImage() : QImage();
}

// QRgb holds red in the higher byte and COLORREF in the lowest, so the channels are repacked one
// by one; alpha is dropped.
COLORREF At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// 8 x 4: a red image with a white (mask) corner, then a green one.
void RegisterStrip()
{
    quarnet::afx::ImageResource strip;
    strip.width = 8;
    strip.height = 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            strip.argb.push_back(x == 0 && y == 0 ? 0xFFFFFFFFu : x < 4 ? 0xFFFF0000u : 0xFF00FF00u);
    ASSERT_TRUE(quarnet::afx::RegisterBitmap(nullptr, IDB_STRIP, strip));
}
} // namespace

TEST_F(ImagesFixture, OwnerDrawnListBoxMeasuresEachItemOnceAndDrawsThroughTheParent)
{
    DrawnList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, RECT{0, 0, 200, 150}, &host,
                            IDC_DRAWN));
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (int i = 0; i < 3; ++i)
    {
        list.AddString("item");
        // The list has no sort style, so each string is appended and i is the index of the item
        // just added.
        list.SetItemData(i, colours[i]);
    }
    list.SetCurSel(1);
    host.ShowWindow(SW_SHOW);
    // This first picture is thrown away. It adds a second paint pass, so the count of one
    // measurement per item below means something.
    Viewport(list.GetSafeHwnd());
    const QImage image = Viewport(list.GetSafeHwnd());
    ASSERT_FALSE(image.isNull());

    ASSERT_EQ(list.drawn.size(), 3u);
    for (UINT i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.measured[i], 1); // once, however often the view lays out
        const DRAWITEMSTRUCT& dis = list.drawn[i];
        EXPECT_EQ(dis.CtlType, static_cast<UINT>(ODT_LISTBOX));
        EXPECT_EQ(dis.CtlID, IDC_DRAWN);
        EXPECT_EQ(dis.hwndItem, list.GetSafeHwnd());
        EXPECT_EQ(dis.rcItem.bottom - dis.rcItem.top, static_cast<LONG>(10 + 5 * i));
        // Compares two truth values, so it fails both when item 1 lacks the selected state and
        // when another item has it.
        EXPECT_EQ((dis.itemState & ODS_SELECTED) != 0, i == 1);
        EXPECT_EQ(dis.itemData, colours[i]);
        // What the program drew is what the list shows, in the list's client coordinates.
        EXPECT_EQ(At(image, (dis.rcItem.left + dis.rcItem.right) / 2, (dis.rcItem.top + dis.rcItem.bottom) / 2),
                  colours[i]);
    }
    // Rows of different heights must still follow each other without a gap or overlap.
    EXPECT_EQ(list.drawn[1].rcItem.top, list.drawn[0].rcItem.bottom);
}

TEST_F(ImagesFixture, BitmapResourcesMakeImageListsWithTheirMaskColourTransparent)
{
    RegisterStrip();
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(IDB_STRIP));
    BITMAP info{};
    ASSERT_TRUE(bitmap.GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_EQ(info.bmHeight, 4);
    EXPECT_FALSE(bitmap.LoadBitmap(IDB_STRIP)); // already holds one
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(IDB_STRIP + 1));
    EXPECT_EQ(::LoadBitmap(nullptr, "STRIP"), nullptr); // resources are known by number only

    CImageList images;
    // A strip 8 wide cut into cells of 4 gives two images.
    ASSERT_TRUE(images.Create(IDB_STRIP, 4, 0, RGB(255, 255, 255)));
    ASSERT_EQ(images.GetImageCount(), 2);
    // The top byte is alpha, so zero means fully transparent.
    EXPECT_EQ(images.GetPixels(0)[0] >> 24, 0u); // the mask colour
    EXPECT_EQ(images.GetPixels(0)[1], 0xFFFF0000u);
    // Pixel 0 of image 1 is column 4 of the strip, the first green one.
    EXPECT_EQ(images.GetPixels(1)[0], 0xFF00FF00u);

    CImageList wide;
    ASSERT_TRUE(wide.Create(16, 4, ILC_COLOR32 | ILC_MASK, 0, 0));
    EXPECT_EQ(wide.Add(&bitmap, CLR_NONE), -1); // no image of 16 fits in 8
    EXPECT_EQ(wide.Add(static_cast<CBitmap*>(nullptr), CLR_NONE), -1);

    // Drawing leaves the transparent pixel alone.
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap target;
    ASSERT_TRUE(target.CreateBitmap(8, 8, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&target);
    // Blue occurs in neither image, so a blue pixel afterwards is one that Draw did not touch.
    dc.FillSolidRect(0, 0, 8, 8, RGB(0, 0, 255));
    // At (2, 2) a 4 x 4 image covers 2 to 5 on both axes: (2, 2) is its masked corner, (5, 5) its
    // last pixel, and (6, 2) lies just outside.
    ASSERT_TRUE(images.Draw(&dc, 0, POINT{2, 2}, ILD_TRANSPARENT));
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(3, 2), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(6, 2), RGB(0, 0, 255));
    // The list holds images 0 and 1, so index 2 is refused.
    EXPECT_FALSE(images.Draw(&dc, 2, POINT{0, 0}, ILD_NORMAL));
    // target is destroyed before dc, so it must no longer be selected by then.
    dc.SelectObject(old);
}

TEST_F(ImagesFixture, AMaskBitmapMakesItsSetPixelsTransparent)
{
    // Two 4x2 images side by side: red, then green; the mask's set bits are the transparent pixels.
    std::vector<uint32_t> colours(8 * 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            colours[static_cast<size_t>(y * 8 + x)] = x < 4 ? 0x00FF0000u : 0x0000FF00u;
    CBitmap image;
    ASSERT_TRUE(image.CreateBitmap(8, 2, 1, 32, colours.data()));
    // Rows of 16 bits: row 0 has its first and sixth pixels set, row 1 none.
    const uint8_t maskBits[] = {0x84, 0x00, 0x00, 0x00};
    CBitmap mask;
    ASSERT_TRUE(mask.CreateBitmap(8, 2, 1, 1, maskBits));

    CImageList images;
    ASSERT_TRUE(images.Create(4, 2, ILC_COLOR24 | ILC_MASK, 0, 0));
    // Add returns the index of the first image it added. Each call here adds two, so the later
    // calls return 2 and 4.
    ASSERT_EQ(images.Add(&image, &mask), 0);
    ASSERT_EQ(images.GetImageCount(), 2);
    EXPECT_EQ(images.GetPixels(0)[0] >> 24, 0u);
    EXPECT_EQ(images.GetPixels(0)[1], 0xFFFF0000u);
    // With 4 pixels to a row, index 4 is the start of row 1, where the mask has no bit set.
    EXPECT_EQ(images.GetPixels(0)[4], 0xFFFF0000u);
    EXPECT_EQ(images.GetPixels(1)[0], 0xFF00FF00u);
    EXPECT_EQ(images.GetPixels(1)[1] >> 24, 0u);

    // No mask draws every pixel; a mask smaller than the image leaves the rest drawn.
    ASSERT_EQ(images.Add(&image, static_cast<CBitmap*>(nullptr)), 2);
    EXPECT_EQ(images.GetPixels(2)[0], 0xFFFF0000u);
    const uint8_t cornerBits[] = {0x80, 0x00};
    CBitmap corner;
    ASSERT_TRUE(corner.CreateBitmap(1, 1, 1, 1, cornerBits));
    // The one mask pixel covers only (0, 0) of the whole strip, so image 4 loses its corner and
    // image 5 stays complete.
    ASSERT_EQ(images.Add(&image, &corner), 4);
    EXPECT_EQ(images.GetPixels(4)[0] >> 24, 0u);
    EXPECT_EQ(images.GetPixels(5)[0], 0xFF00FF00u);

    // Nothing fits, or the mask is no bitmap: nothing is added.
    CImageList wide;
    ASSERT_TRUE(wide.Create(16, 2, ILC_COLOR24 | ILC_MASK, 0, 0));
    EXPECT_EQ(wide.Add(&image, &mask), -1);
    CBitmap empty;
    EXPECT_EQ(images.Add(&image, &empty), -1);
    // Three successful calls with two images each make 6; the refused one must not change that.
    EXPECT_EQ(images.GetImageCount(), 6);
}

TEST_F(ImagesFixture, ListAndTreeControlsShowTheirImageListsUntilTheListIsGone)
{
    RegisterStrip();
    // Held by pointer so that the test can destroy the list while both controls still use it.
    auto images = std::make_unique<CImageList>();
    ASSERT_TRUE(images->Create(IDB_STRIP, 4, 0, RGB(255, 255, 255)));
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 150, 100}, &host, 3002));
    list.InsertColumn(0, "Name");
    EXPECT_EQ(list.SetImageList(images.get(), LVSIL_SMALL), nullptr);
    // The last argument is the image index. The next row gives none, which reads back as -1 and
    // shows no icon.
    list.InsertItem(0, "a", 1);
    list.InsertItem(1, "b");
    EXPECT_EQ(list.GetItemImage(0), 1);
    EXPECT_EQ(list.GetItemImage(1), -1);
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL), images.get());
    auto* view = qobject_cast<QTreeWidget*>(quarnet::afx::detail::WidgetOf(list.GetSafeHwnd()));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(view->topLevelItem(1)->icon(0).isNull());

    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{150, 0, 300, 100}, &host, 3003));
    // The item is inserted before the tree has an image list; its indexes 0 and 1 must be kept,
    // and the icon must appear once the list is set.
    HTREEITEM root = tree.InsertItem("root", 0, 1);
    EXPECT_EQ(tree.SetImageList(images.get(), TVSIL_NORMAL), nullptr);
    int image = -1, selected = -1;
    ASSERT_TRUE(tree.GetItemImage(root, image, selected));
    EXPECT_EQ(image, 0);
    EXPECT_EQ(selected, 1);
    auto* treeView = qobject_cast<QTreeWidget*>(quarnet::afx::detail::WidgetOf(tree.GetSafeHwnd()));
    ASSERT_NE(treeView, nullptr);
    EXPECT_FALSE(treeView->topLevelItem(0)->icon(0).isNull());

    // A list deleted before the controls let go of it is no longer handed out or shown.
    images.reset();
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL), nullptr);
    EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), nullptr);
    // Image 0 is asked for on purpose: with the list gone the row must be added without an icon.
    list.InsertItem(2, "c", 0);
    EXPECT_TRUE(view->topLevelItem(2)->icon(0).isNull());
}

TEST_F(ImagesFixture, ListRowsShareOneHeightThatHoldsTheImageListsPictures)
{
    CImageList images;
    ASSERT_TRUE(images.Create(32, 32, ILC_COLOR32, 0, 1));
    CBitmap picture;
    // No pixel data is passed, because only the size of the picture matters here.
    ASSERT_TRUE(picture.CreateBitmap(32, 32, 1, 32, nullptr));
    ASSERT_EQ(images.Add(&picture, static_cast<CBitmap*>(nullptr)), 0);
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 200, 150}, &host, 3004));
    list.InsertColumn(0, "Name");
    list.SetImageList(&images, LVSIL_SMALL);
    list.InsertItem(0, "no picture");
    list.InsertItem(1, "picture", 0);
    list.InsertItem(2, "none again");
    auto* view = qobject_cast<QTreeWidget*>(quarnet::afx::detail::WidgetOf(list.GetSafeHwnd()));
    ASSERT_NE(view, nullptr);
    const int first = view->visualItemRect(view->topLevelItem(0)).height();
    // A lower bound, since a row may add some space around the picture. The rows after it must
    // match this height exactly.
    EXPECT_GE(first, 32) << "the first row has no picture and is still as high as one";
    EXPECT_EQ(view->visualItemRect(view->topLevelItem(1)).height(), first);
    EXPECT_EQ(view->visualItemRect(view->topLevelItem(2)).height(), first);
    list.SetImageList(nullptr, LVSIL_SMALL);
}
