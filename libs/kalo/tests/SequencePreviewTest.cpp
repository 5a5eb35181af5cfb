// The sequence preview: the first frame of the test sequence format drawn with the sequence mark
// at the lower right corner of the fitted image area.
#include "kalo/core/SequencePreview.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/Canvas.h"
#include "kalo/tests/support/TestSequence.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kOrange = RGB(255, 160, 0);
constexpr COLORREF kFilm = RGB(0x1E, 0x1E, 0x1E);

// A sequence of two w x h frames with a ramp of raw values.
std::string WriteSequence(const TempDir& dir, const char* name, uint16_t w, uint16_t h)
{
    std::vector<uint16_t> raw(size_t(w) * h);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint16_t>(2000 + i % 1000);
    ByteBuilder b;
    b.Raw(TestSequenceFile(w, h, {{45000.0, raw}, {45000.001, raw}}));
    const std::string path = dir.File(name);
    b.WriteFile(path);
    return path;
}

// Where the 24 x 24 mark puts its perforation, film and play-mark pixels, given its top-left corner.
void ExpectMarkAt(CDC& dc, int x, int y, const char* what)
{
    EXPECT_EQ(GetPixel(dc.GetSafeHdc(), x + 1, y + 4), kWhite) << what;
    EXPECT_EQ(GetPixel(dc.GetSafeHdc(), x + 0, y + 3), kFilm) << what;
    EXPECT_EQ(GetPixel(dc.GetSafeHdc(), x + 12, y + 11), kOrange) << what;
    EXPECT_EQ(GetPixel(dc.GetSafeHdc(), x + 23, y + 20), kFilm) << what;
}

TEST(SequencePreviewTest, FittedAreaOfTheFrame)
{
    struct Case
    {
        RECT rect;
        int w, h;
        RECT fitted;
    };
    const Case cases[] = {
        {{0, 0, 100, 100}, 320, 240, {0, 12, 100, 87}}, // scale 0.3125, moved down by 12
        {{10, 20, 110, 120}, 320, 240, {10, 32, 110, 107}},
        {{0, 0, 100, 100}, 240, 320, {12, 0, 87, 100}},
        {{0, 0, 7, 7}, 3, 2, {0, 1, 7, 6}}, // 4.67 rounds to 5
        {{0, 0, 50, 50}, 0, 10, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const RECT r = CKaloSequencePreviewImage::FittedRect(c.rect, c.w, c.h);
        EXPECT_EQ(CRect(r), CRect(c.fitted)) << c.w << "x" << c.h << " in " << c.rect.right;
    }
}

TEST(SequencePreviewTest, FirstFrameIsDrawnWithTheMark)
{
    TempDir dir;
    const std::string path = WriteSequence(dir, "run.tsq", 320, 240);
    std::unique_ptr<CKaloSequencePreviewImage> preview = CKaloSequencePreviewImage::Create(path.c_str());
    ASSERT_TRUE(preview);
    ASSERT_FALSE(preview->IsEmpty());
    EXPECT_EQ(preview->GetWidth(), 320);
    EXPECT_EQ(preview->GetHeight(), 240);

    // The same frame without the mark, for comparison.
    CRefcountPtr<CThermo> frame = CThermo::Create();
    ASSERT_TRUE(TestSequenceFactory().LoadFirstFrame(path.c_str(), frame, 9));
    CKaloImage plain;
    plain.SetThermo(frame);
    Canvas withMark(100, 100), without(100, 100);
    preview->Draw(&withMark.dc, CRect(0, 0, 100, 100), SRCCOPY, 1, RGB(0, 0, 255));
    plain.Draw(&without.dc, CRect(0, 0, 100, 100), SRCCOPY, 1, RGB(0, 0, 255));
    ExpectMarkAt(withMark.dc, 75, 62, "into 100 x 100");
    int changed = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (GetPixel(withMark.dc.GetSafeHdc(), x, y) != GetPixel(without.dc.GetSafeHdc(), x, y))
            {
                ++changed;
                // Only the mark's own square changes; its transparent rows leave the frame alone.
                EXPECT_TRUE(x >= 75 && x < 99 && y >= 62 + 3 && y < 62 + 21) << x << "," << y;
            }
    EXPECT_GT(changed, 24 * 18 / 2);

    // Drawn into a rectangle away from the origin, the mark moves with it.
    Canvas offset(130, 130);
    preview->Draw(&offset.dc, CRect(10, 20, 110, 120), SRCCOPY, 1, RGB(0, 0, 255));
    ExpectMarkAt(offset.dc, 85, 82, "offset rectangle");
}

TEST(SequencePreviewTest, BitmapOfThePreviewCarriesTheMark)
{
    TempDir dir;
    const std::string path = WriteSequence(dir, "bitmap.tsq", 320, 240);
    std::unique_ptr<CKaloSequencePreviewImage> preview = CKaloSequencePreviewImage::Create(path.c_str());
    ASSERT_TRUE(preview);
    Canvas screen(4, 4);
    HBITMAP bitmap = preview->CreateBitmap(CSize(100, 100), &screen.dc, 1, RGB(255, 255, 255));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    GetObject(bitmap, sizeof(info), &info);
    EXPECT_EQ(info.bmWidth, 100);
    EXPECT_EQ(info.bmHeight, 75);
    CDC memory;
    memory.CreateCompatibleDC(&screen.dc);
    HGDIOBJ old = SelectObject(memory.GetSafeHdc(), bitmap);
    ExpectMarkAt(memory, 75, 50, "bitmap");
    SelectObject(memory.GetSafeHdc(), old);
    DeleteObject(bitmap);
}

TEST(SequencePreviewTest, UnreadableFirstFrameGivesAnEmptyImage)
{
    TempDir dir;
    ByteBuilder b;
    b.Chars("SEQTEST1").U32LE(7).U16LE(4).U16LE(4).U32LE(3); // frames announced, none there
    b.WriteFile(dir.File("cut.tsq"));
    EXPECT_EQ(CKaloSequencePreviewImage::Create(dir.File("cut.tsq").c_str()), nullptr);

    CKaloSequencePreviewImage none(nullptr, dir.File("cut.tsq").c_str());
    EXPECT_TRUE(none.IsEmpty());
    // The decoy answers without a frame, and its exception for "throw" files is swallowed.
    CKaloSequencePreviewImage decoy(&DecoySequenceFactory(), dir.File("cut.tsq").c_str());
    EXPECT_TRUE(decoy.IsEmpty());
    CKaloSequencePreviewImage thrown(&DecoySequenceFactory(), dir.File("throw.tsq").c_str());
    EXPECT_TRUE(thrown.IsEmpty());
    // Drawing an empty preview paints the background and no mark.
    Canvas canvas(40, 40);
    none.Draw(&canvas.dc, CRect(0, 0, 40, 40), SRCCOPY, 1, RGB(0, 128, 0));
    EXPECT_EQ(GetPixel(canvas.dc.GetSafeHdc(), 30, 30), RGB(0, 128, 0));
}

TEST(SequencePreviewTest, IconResourcesOfBothSizes)
{
    struct Case
    {
        UINT id;
        int size;
        bool exists;
    };
    const Case cases[] = {{11001, 16, true}, {11002, 24, true}, {11002, 16, false}, {11003, 24, false}};
    for (const Case& c : cases)
    {
        HICON icon = CKaloSequencePreviewImage::LoadIconResource(c.id, c.size);
        EXPECT_EQ(icon != nullptr, c.exists) << c.id << " " << c.size;
        if (!icon)
            continue;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        GetObject(info.hbmColor, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmWidth, c.size);
        EXPECT_EQ(bm.bmHeight, c.size);
        DeleteObject(info.hbmColor);
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

} // namespace
