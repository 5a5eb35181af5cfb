// The reference-temperature box: it stays on the image when dragged or loaded, cannot be hidden or
// copied, has no name, rebuilds its text on the reference message only, measures its box from the
// text with a 2-pixel margin and draws black text on white.
#include "korvalis/analysis/AnaReferenceTempObj.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"
#include "basalt/SystemFontManager.h"
#include "kalo/core/ReferenceTemperature.h"
#include "kalo/core/TemperatureUnit.h"

#include "PlainObjectOwner.h"
#include "TestClasses.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quarnet
{
namespace
{
// The plain 64 x 64 owner with a reference temperature of its own.
class ReferenceOwner : public test::PlainObjectOwner
{
public:
    // Kelvin: the text test converts it to 300 - 273.15 = 26.85 degrees Celsius, which one decimal
    // shows as 26.9.
    CReferenceTemperature reference{1, 300.0};
    const CReferenceTemperature* GetReferenceTemperature() override { return &reference; }
    void SetReferenceTemperature(const CReferenceTemperature& r) override { reference = r; }
};

// A 32-bit picture with a memory DC over it.
class Canvas
{
public:
    Canvas(int width, int height) : w(width), h(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height makes the picture top-down, so row 0 comes first in memory and At can
        // index with y * w + x; a positive height would turn the rows upside down.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a pixel the rows need no padding, so each row is exactly w values of
        // uint32_t.
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<const uint32_t*>(p);
        dc.Attach(CreateCompatibleDC(nullptr));
        m_old = dc.SelectObject(m_bitmap);
        // Blue reads back as 0x0000FF, since a DIB pixel keeps blue in its low byte. It is neither
        // white nor dark by the counts of the drawing test, so untouched background cannot pass
        // for box or text.
        dc.FillSolidRect(0, 0, w, h, RGB(0, 0, 255));
    }
    ~Canvas()
    {
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first.
        dc.SelectObject(m_old);
        dc.DeleteDC();
        DeleteObject(m_bitmap);
    }
    // Masks off the top byte, which holds no colour. Callers flush GDI first and keep x and y on
    // the canvas, as nothing is checked here.
    uint32_t At(int x, int y) const { return bits[y * w + x] & 0xFFFFFFu; }

    CDC dc;
    int w, h;
    const uint32_t* bits = nullptr;

private:
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// Does the reading half only; the caller supplies the written text. A malformed record raises its
// stream error through this call, which the loading test relies on.
std::unique_ptr<AnaObject> RoundTrip(AnaObjectOwner* owner, const char* record)
{
    CIStreamText in;
    in.OpenFromString(record, "t");
    return test::ReadOne(owner, &in);
}
} // namespace

TEST(AnaReferenceTempObj, IsANamelessUncopyableBoxThatCannotBeHidden)
{
    ReferenceOwner owner;
    AnaReferenceTempObj box(&owner);
    EXPECT_EQ(23, box.GetType());
    EXPECT_EQ(-1, box.GetIndex());
    EXPECT_EQ(CRect(0, 0, 1, 1), box.GetRect());
    EXPECT_FALSE(box.TestState(AnaObject::e_StateCopyable));
    AnaReferenceTempObj registered(&AnaReferenceTempObj::GetClassInfoStatic(), &owner, 0);
    EXPECT_FALSE(registered.TestState(AnaObject::e_StateCopyable)) << "made by the class too";
    EXPECT_EQ(CString(), box.GetName(true));
    EXPECT_EQ(4, box.GetHandleCount());

    box.SetHidden(true);
    EXPECT_FALSE(box.TestState(AnaObject::e_StateHidden));

    CString key, text;
    // Starts at 7 so that the 0 expected below must have been written by GetCommandInfo.
    UINT flags = 7;
    ASSERT_TRUE(box.GetCommandInfo(1015, key, text, flags));
    EXPECT_EQ(CString("QV001278"), key);
    EXPECT_EQ(CString("Reference Temperature"), text);
    EXPECT_EQ(0u, flags);
    EXPECT_FALSE(box.GetCommandInfo(1016, key, text, flags));
    UINT command = 0;
    box.GetDefaultCommand(command);
    EXPECT_EQ(1015u, command);
}

TEST(AnaReferenceTempObj, StaysOnTheImageWhenDraggedOrLoaded)
{
    ReferenceOwner owner; // 64 x 64, views 1:1
    AnaReferenceTempObj box(&owner);
    const CRect start(60, 10, 61, 11);
    box.SetRect(start);
    // Dragged right pixel by pixel: the last column is the last place taken.
    for (int dx = 1; dx <= 6; ++dx)
        box.Move(start, CPoint(0, 0), CPoint(dx, 0));
    // Each offset counts from start, not from the step before: dx = 3 reaches column 63, while 4
    // to 6 would reach 64 to 66, past the 64-pixel image, and leave the box where it was.
    EXPECT_EQ(CRect(63, 10, 64, 11), box.GetRect());
    EXPECT_FALSE(box.Move(start, CPoint(0, 0), CPoint(40, 60))) << "wholly outside: refused";
    EXPECT_EQ(CRect(63, 10, 64, 11), box.GetRect());
    // Again counted from start: 60 - 60 = 0 and 10 + 53 = 63, the first column and the last row,
    // both still on the image.
    EXPECT_TRUE(box.Move(start, CPoint(0, 0), CPoint(-60, 53)));
    EXPECT_EQ(CRect(0, 63, 1, 64), box.GetRect());

    struct Case
    {
        int32_t x, y;
        CPoint expected;
    };
    // Each axis is limited to 0..63 on its own: (100, 5) changes only in x, (-5, 70) in both.
    const Case cases[] = {
        {5, 7, CPoint(5, 7)},
        {100, 5, CPoint(63, 5)},
        {-5, 70, CPoint(0, 63)},
        {0xFFFFFF, 0xFFFFFF, CPoint(63, 63)}, // the farthest point a record may hold
    };
    for (const Case& c : cases)
    {
        // The record is built by hand so that it can hold positions off the image, which dragging
        // refuses.
        CStreamMemory stream;
        stream.BeginRecordOut("reference");
        stream.BeginCompositeOut();
        stream.BeginRecordOut("position");
        const int32_t point[2] = {c.x, c.y}; // little-endian on this platform
        stream.WriteBin(point, 8, IOStream::e_PackNone);
        stream.EndCompositeOut();
        stream.SeekBegin();
        std::unique_ptr<AnaObject> loaded = test::ReadOne(&owner, &stream);
        auto* again = dynamic_cast<AnaReferenceTempObj*>(loaded.get());
        ASSERT_NE(nullptr, again) << c.x << "," << c.y;
        EXPECT_EQ(c.expected, again->GetPosition()) << c.x << "," << c.y;
        EXPECT_EQ(CRect(c.expected.x, c.expected.y, c.expected.x + 1, c.expected.y + 1), again->GetRect());
    }

    // Written and read back: the same pixel; a wrong "position" value is a format error.
    box.SetRect(CRect(12, 34, 13, 35));
    COStreamText out;
    box.WriteObject(&out);
    EXPECT_NE(-1, out.GetString().Find("position")) << out.GetString().GetString();
    std::unique_ptr<AnaObject> again = RoundTrip(&owner, out.GetString().GetString());
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(CRect(12, 34, 13, 35), again->GetRect());
    EXPECT_TRUE(test::RaisesStreamError([&] { RoundTrip(&owner, "reference {\n  position 5\n}\n"); }));
}

TEST(AnaReferenceTempObj, TheTextComesWithTheReferenceMessageAndSetsTheBox)
{
    ReferenceOwner owner;
    // At zoom 2 the pixel (3, 4) has its view corner at (6, 8). While the text is empty the box is
    // nothing but margin: 6 - 2 = 4 to 6 + 2 = 8 across, and 8 - 2 = 6 to 8 + 2 = 10 down.
    owner.zoom = 2;
    AnaReferenceTempObj box(&owner);
    box.SetRect(CRect(3, 4, 4, 5));
    CDC* dc = owner.MeasuringDC();

    EXPECT_EQ(CString(), box.GetText()) << "empty before the first message";
    CRect bounds;
    box.GetBoundingRect(bounds, dc);
    EXPECT_EQ(CRect(4, 6, 8, 10), bounds) << "the pixel's view corner (6, 8) with the 2-pixel margin";
    EXPECT_EQ(CRect(4, 6, 8, 10), box.GetBoundingRect()) << "measured without a DC too";

    box.OnAppMessage(27, 0, nullptr);
    EXPECT_EQ(CString(), box.GetText()) << "other messages leave it";
    box.OnAppMessage(AnaReferenceTempObj::kMessageReferenceChanged, 0, nullptr);
    EXPECT_EQ(CString("Ref.Temp: ") + T2SU(owner.thermo, KelvinToCurrentUnit(300.0), -1, 1), box.GetText());
    EXPECT_EQ(0, box.GetText().Find("Ref.Temp: 26.9")) << box.GetText().GetString();

    // The extent is comparable only when taken in the box's own font. The former font goes back
    // afterwards, because the DC belongs to the owner and measures the box again below.
    CFont* old = dc->SelectObject(box.GetFont());
    const CSize text = dc->GetTextExtent(box.GetText());
    dc->SelectObject(old);
    box.GetBoundingRect(bounds, dc);
    EXPECT_EQ(CPoint(4, 6), bounds.TopLeft());
    EXPECT_NEAR(text.cx + 4, bounds.Width(), 3);
    EXPECT_NEAR(text.cy + 4, bounds.Height(), 3);
    EXPECT_EQ(CRect(), box.GetCaptionRect(dc));
    EXPECT_EQ(CSystemFontManager::Instance().GetFixedPitchFont(), box.GetFont());
}

TEST(AnaReferenceTempObj, DrawsBlackTextOnWhiteOnlyWhenNotFast)
{
    ReferenceOwner owner;
    AnaReferenceTempObj box(&owner);
    box.SetRect(CRect(10, 10, 11, 11));
    box.OnAppMessage(AnaReferenceTempObj::kMessageReferenceChanged, 0, nullptr);
    Canvas canvas(200, 60);

    box.Draw(&canvas.dc, false, true);
    // GDI may hold drawing calls back in a batch, so the pixels are read directly only after a
    // flush.
    GdiFlush();
    EXPECT_EQ(0x0000FFu, canvas.At(12, 12)) << "fast drawing leaves the box out";

    box.Draw(&canvas.dc, false, false);
    GdiFlush();
    CRect bounds;
    box.GetBoundingRect(bounds, &canvas.dc);
    int white = 0, dark = 0;
    // Leaves out the 2-pixel margin, so the white and dark pixels counted come from the text area
    // itself.
    for (int y = bounds.top + 2; y < bounds.bottom - 2; ++y)
        for (int x = bounds.left + 2; x < bounds.right - 2; ++x)
        {
            const uint32_t c = canvas.At(x, y);
            white += c == 0xFFFFFFu;
            // All three channels must be under 0x80, which lets smoothed text count as dark too,
            // while the blue background fails on its low byte, 0xFF.
            dark += (c & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && (c >> 16) < 0x80;
        }
    EXPECT_GT(white, 0);
    EXPECT_GT(dark, 0) << "the text";
    EXPECT_EQ(0x0000FFu, canvas.At(bounds.right + 3, bounds.top)) << "nothing beyond the box";
}
} // namespace quarnet
