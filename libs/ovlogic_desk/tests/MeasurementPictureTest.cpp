// Pictures of a turned image: the thumbnail and the drawing stand the image up as it is turned,
// shapes land on the pixels under the mouse, and the folder view's thumbnail of an image that is
// turned on disk is made in that turn.
#include "ovlogic_desk/MeasurementPicture.h"
#include "ovlogic/tests/OvTestThermo.h"
#include "afx/WinApp.h"
#include "basalt/DIBWrapper.h"
#include "gdi/Gdi.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "ovlogic/MeasurementFiles.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "ovlogic_desk/OvShell.h"
#include "ovlogic_desk/OvShellFolderView.h"
#include "ovlogic_desk/OvToolManager.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace quarnet;

namespace
{
// Rows of the thermogram get warmer downwards, columns hardly differ.
CRefcountPtr<CThermo> RowsThermo(int width, int height)
{
    // With the 30 rows used below this spans 280 in row 0 to 338 in row 29.
    return test::MakeOvTestThermo(width, height, [](int, int y) { return 280.0 + 2.0 * y; });
}

// The pixels of a bitmap, rows from the top, 0x00RRGGBB.
std::vector<uint32_t> PicturePixels(HBITMAP bitmap, int& width, int& height)
{
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    width = info.bmWidth;
    height = info.bmHeight;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    BITMAPINFO header{};
    // The negative height asks for the rows from the top, so pixel (x, y) is at y * width + x. At
    // 32 bits a row needs no padding, so width * height elements hold the whole picture.
    header.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), &header, DIB_RGB_COLORS);
    DeleteDC(dc);
    // The fourth byte of a BI_RGB pixel carries no colour and its content is not defined. Without
    // the mask two equal colours could compare as different.
    for (uint32_t& p : pixels)
        p &= 0x00FFFFFF;
    return pixels;
}

// The static local is initialised by the first call and kept, so registration runs once per
// process however often this is called.
void PictureTypesRegistered()
{
    static const bool registered = []
    {
        RegisterBuiltinTypes();
        return true;
    }();
    (void)registered;
}

// Overrides nothing but the command id, the number that SetActiveTool is given below. The answer
// to the mouse is that of COvToolSpot.
class TestPictureSpotTool : public COvToolSpot
{
public:
    UINT GetCommandId() const override { return 32890; }
};
} // namespace

TEST(MeasurementPicture, ATurnedImageStandsUpInItsThumbnailAndTheFolderViewsThumbnail)
{
    PictureTypesRegistered();
    test::TempDir dir;
    const std::string tool = std::string(QUARNET_SAMPLES_TOOL) + " '" + dir.Path() + "' >/dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
    const CString path = (dir.Path() + "/gradient.irsu").c_str();
    MeasurementList list;
    CMeasurementPtr image = list.Add(path);
    int w = 0, h = 0;
    // The image has not been loaded at this point, so making the thumbnail has to read it. The
    // bitmap is the caller's to delete, here after its pixels are copied out.
    HBITMAP lying = MakeMeasurementThumbnail(*image, 96);
    ASSERT_TRUE(lying);
    const std::vector<uint32_t> flat = PicturePixels(lying, w, h);
    DeleteObject(lying);
    // The sample must be wider than high. With a square image the swapped sizes checked below
    // would not show a turn.
    ASSERT_GT(w, h);
    EXPECT_FALSE(image->IsLoaded()) << "a thumbnail does not keep the image loaded";

    image->Rotate(FALSE); // clockwise: the picture's left column is the image's bottom row
    HBITMAP standing = MakeMeasurementThumbnail(*image, 96);
    ASSERT_TRUE(standing);
    int tw = 0, th = 0;
    const std::vector<uint32_t> turned = PicturePixels(standing, tw, th);
    DeleteObject(standing);
    ASSERT_EQ(tw, h);
    ASSERT_EQ(th, w);
    // Compares blue, green and red one by one and allows a difference of 48 of 255 in each, as two
    // pictures scaled separately need not agree exactly.
    const auto near = [](uint32_t a, uint32_t b)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 48)
                return false;
        return true;
    };
    int differing = 0;
    // Samples a grid that stays 4 pixels off the borders. Column u, row v of the standing picture
    // is compared with column v, row h - 1 - u of the lying one: with h = 72, u = 4 reads row 67,
    // close to the bottom.
    for (int u = 4; u < tw - 4; u += 9)
        for (int v = 4; v < th - 4; v += 11)
            differing +=
                !near(turned[size_t(v) * size_t(tw) + size_t(u)], flat[size_t(h - 1 - u) * size_t(w) + size_t(v)]);
    EXPECT_LE(differing, 2) << "each point shows what the image has there";

    // The folder view pictures the image in the turn that is kept beside it.
    ASSERT_TRUE(image->Save());
    // This shell shares no object with the list above, so the turn can reach its item only through
    // what Save wrote to disk.
    COvShell shell;
    OvShellFolderView view;
    COvShellItemRef item = shell.GetItem(path);
    ASSERT_TRUE(item);
    HBITMAP listed = view.ThumbnailMaker(*item)(96);
    ASSERT_TRUE(listed);
    int lw = 0, lh = 0;
    PicturePixels(listed, lw, lh);
    DeleteObject(listed);
    EXPECT_EQ(lw, tw);
    EXPECT_EQ(lh, th);
}

TEST(MeasurementPicture, TurningADibKeepsEveryPixelForEachQuarter)
{
    // The negative height makes the rows run from the top in memory, so row 0 written below is the
    // top row.
    CDIBWrapper source(3, -2, 8, &CDIBWrapper::s_Allocator);
    // Top row 1 2 3, bottom row 4 5 6.
    const BYTE values[2][3] = {{1, 2, 3}, {4, 5, 6}};
    // Rows are m_stride bytes apart, which for 3 pixels of 8 bits is more than 3, since DIB rows
    // are padded to 4 bytes. Indexing by width would shift the second row.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            source.GetBits()[size_t(y) * size_t(source.m_stride) + size_t(x)] = values[y][x];
    struct Case
    {
        int turns;
        int width;
        std::vector<BYTE> rows; // top to bottom
    };
    // One turn is a quarter clockwise: the left column read upwards, 4 1, becomes the top row. Two
    // turns reverse the order of all pixels, and three put the right column, 3 6, on top.
    const Case cases[] = {{1, 2, {4, 1, 5, 2, 6, 3}}, {2, 3, {6, 5, 4, 3, 2, 1}}, {3, 2, {3, 6, 2, 5, 1, 4}}};
    for (const Case& c : cases)
    {
        std::unique_ptr<CDIBWrapper> turned = TurnDib(source, c.turns);
        ASSERT_TRUE(turned) << c.turns;
        ASSERT_EQ(turned->GetWidth(), c.width) << c.turns;
        // The turned bitmap may store its rows either way, and the sign of biHeight tells which.
        // For a bottom-up result of height 3, the top row is stored row 2.
        const bool topDown = turned->GetInfo()->bmiHeader.biHeight < 0;
        std::vector<BYTE> rows;
        for (int y = 0; y < turned->GetHeight(); ++y)
        {
            const int stored = topDown ? y : turned->GetHeight() - 1 - y;
            for (int x = 0; x < turned->GetWidth(); ++x)
                rows.push_back(turned->GetBits()[size_t(stored) * size_t(turned->m_stride) + size_t(x)]);
        }
        EXPECT_EQ(rows, c.rows) << c.turns;
    }
}

TEST(MeasurementPicture, OnATurnedImageASpotLandsOnThePixelUnderTheMouse)
{
    CWinApp app("picture");
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 816, 616}, nullptr, 0));
    COvAnalysisView view;
    ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 800, 600}, &host, 0xE900));
    COvToolManager tools;
    tools.RegisterTool(new TestPictureSpotTool);
    tools.AttachView(&view);
    MeasurementList list;
    PersistMeasurement* image = list.Add("/generated/rows.irsu").get();
    // The image gets its thermogram directly, as the test makes no file at the path given above.
    image->SetThermo(RowsThermo(40, 30));
    view.SetMeasurements(std::make_shared<MeasurementOrder>(&list, 1), 1);
    view.SetZoom(4.0);
    image->Rotate(TRUE); // counter-clockwise; the view follows at once
    // The turn swaps 40 x 30 to 30 x 40, and the zoom of 4 makes that 120 x 160.
    const CRect ir = view.GetImageRect(image);
    EXPECT_EQ(ir.Width(), 120);
    EXPECT_EQ(ir.Height(), 160);
    ASSERT_TRUE(tools.SetActiveTool(32890));
    // Image pixel (10, 7) sits, turned counter-clockwise, at column 7, row 40 - 1 - 10 of the view's image.
    const CPoint at(ir.left + 7 * 4 + 2, ir.top + (40 - 1 - 10) * 4 + 2);
    // The click is 30 pixels right of and 118 below the corner of the image, from 7 * 4 + 2 and 29
    // * 4 + 2. The added 2 aims at the middle of the 4 x 4 square of a pixel, away from its
    // neighbours.
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    view.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    ASSERT_EQ(image->ShapeCollection().GetCount(), 1);
    // Shapes keep their points in the coordinates of the unturned image, so the result is (10, 7)
    // and not the turned (7, 29).
    EXPECT_EQ(image->ShapeCollection().GetShapes()[0]->GetPoints()[0], CPoint(10, 7));
    COvShapeViewInfoImpl info;
    ASSERT_TRUE(view.GetViewInfo(image, info));
    // The half pixels name the centre of pixel (10, 7), which is the spot that was clicked.
    EXPECT_EQ(info.ImageToClient(10.5, 7.5), at) << "and is drawn where it was placed";
    // Detached first, so that the tool manager no longer refers to the view when its window is
    // destroyed with the host.
    tools.AttachView(nullptr);
    host.DestroyWindow();
}
