// Rulers: the scale's ticks, values and decimals, the arrowhead, the unit of a new ruler, the
// axis names, and the record with its repair of lengths and units that mean nothing.
#include "korvalis/analysis/AnaRulerObj.h"

#include "basalt/CoordinateSystem.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "korvalis/analysis/tests/PlainObjectOwner.h"
#include "korvalis/analysis/tests/TestClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quarnet
{
namespace
{
// A new ruler takes its unit from the owner's coordinate system, so this owner has a real one that
// a test can change before it makes the ruler.
class Owner : public test::PlainObjectOwner
{
public:
    CCoordinateSystem coordinates;
    CCoordinateSystem* GetCoordinateSystem() override { return &coordinates; }
};

// Keeps the order of ComputeTicks, which runs from the ruler's end back to 0, so the expected
// lists are written in descending order.
std::vector<int> Positions(const std::vector<AnaRulerObj::Tick>& ticks)
{
    std::vector<int> out;
    for (const auto& t : ticks)
        out.push_back(t.x);
    return out;
}

std::vector<std::string> Texts(const std::vector<AnaRulerObj::Tick>& ticks)
{
    std::vector<std::string> out;
    for (const auto& t : ticks)
        out.emplace_back(t.text.GetString());
    return out;
}

// A black 32-bit canvas in a memory DC; rulers draw in white.
struct Canvas
{
    static constexpr int w = 400, h = 120;
    const uint32_t* bits = nullptr;
    HBITMAP bitmap = nullptr;
    CDC dc;
    HGDIOBJ old = nullptr;
    Canvas()
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // Negative for a top-down picture: row 0 comes first in memory, as the index in Lit
        // expects.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<const uint32_t*>(p);
        dc.Attach(CreateCompatibleDC(nullptr));
        old = dc.SelectObject(bitmap);
    }
    ~Canvas()
    {
        // The bitmap must leave the DC before it is deleted, since GDI refuses to delete a
        // selected one.
        dc.SelectObject(old);
        DeleteObject(bitmap);
    }
    void Draw(AnaObject& object)
    {
        // Wipes the previous drawing, so that a lit pixel belongs to this object. Without it the
        // arrowhead or ticks of one ruler could pass for those of the next on the same canvas.
        dc.FillSolidRect(0, 0, w, h, RGB(0, 0, 0));
        object.Draw(&dc, false, false);
        // Lit reads the bitmap memory directly, so batched drawing has to be finished by then.
        GdiFlush();
    }
    // Any colour but black counts, smoothed edges included. The caller keeps x and y inside 400 x
    // 120.
    bool Lit(int x, int y) const { return (bits[y * w + x] & 0xFFFFFF) != 0; }
};

// The 1 x 1 rectangle only satisfies the constructor; SetEndPoints then sets the real ends. Their
// order matters: the scale counts from a, and the arrowhead stands at b.
std::unique_ptr<AnaRulerObj> Ruler(Owner& owner, POINT a, POINT b, int type = e_Ruler)
{
    auto ruler = std::make_unique<AnaRulerObj>(&owner, type, CRect(0, 0, 1, 1));
    ruler->SetEndPoints(a, b);
    return ruler;
}

CString Write(const AnaObject& object)
{
    COStreamText out;
    object.WriteObject(&out);
    return out.GetString();
}

std::unique_ptr<AnaRulerObj> Read(Owner& owner, const CString& text)
{
    CIStreamText in;
    in.OpenFromString(text, "t");
    std::unique_ptr<AnaObject> read = test::ReadOne(&owner, &in);
    auto* ruler = dynamic_cast<AnaRulerObj*>(read.get());
    // Ownership moves to the returned pointer only after the cast has succeeded. For an object of
    // another class, read still owns and deletes it, and the caller gets null.
    if (ruler)
        read.release();
    return std::unique_ptr<AnaRulerObj>(ruler);
}

// A stream whose every value is the one double: what a binary record may hold.
class OneDouble : public IIStream
{
public:
    explicit OneDouble(double v) : value(v) {}
    CString GetPath() const override { return CString(); }
    int BeginRecordIn(CString&) override { return 0; }
    void SkipRecord() override {}
    void BeginCompositeIn() override {}
    void ReadValue(int& kind, const void*& data, int& length) override
    {
        kind = e_Double;
        // Points at the member, so the data is valid as long as the stream lives; the length of 8
        // is the size of a double.
        data = &value;
        length = 8;
    }
    void GetPosition(CRefcountPtr<IStreamPosition>&) const override {}
    void SetPosition(IStreamPosition*) override {}
    double value;
};

// The record with the value of one key replaced.
CString Replace(const CString& record, const char* key, const char* value)
{
    std::string s(record.GetString());
    // The space after the key keeps it from matching a longer word that merely starts with it. The
    // first match is the one used.
    const size_t at = s.find(std::string(key) + " ");
    if (at == std::string::npos)
        return record;
    const size_t start = s.find('{', at) + 1;
    const size_t end = s.find('}', start);
    // Only what stands between the braces is exchanged; the braces stay, so the result still
    // parses as the same kind of value.
    s.replace(start, end - start, value);
    return CString(s.c_str());
}
} // namespace

TEST(AnaRulerObj, TicksDivideTheRulerIntoIntervalsOfAtLeast60Pixels)
{
    // Length 100 over 300 pixels: five intervals.
    const auto ticks = AnaRulerObj::ComputeTicks(100, 300);
    // 300 / 60 = 5 intervals, so neighbouring values differ by 100 / 5 = 20 and neighbouring
    // positions by 300 / 5 = 60 pixels.
    EXPECT_EQ(Texts(ticks), (std::vector<std::string>{"100", "80", "60", "40", "20", "0"}));
    EXPECT_EQ(Positions(ticks), (std::vector<int>{300, 240, 180, 120, 60, 0}));

    // 119 pixels: one interval (both ends only); 120: two; shorter than 60: still one.
    EXPECT_EQ(Positions(AnaRulerObj::ComputeTicks(100, 119)), (std::vector<int>{119, 0}));
    // Only whole intervals count: 119 / 60 gives 1 and 120 / 60 gives 2, which adds the middle
    // tick at 60.
    EXPECT_EQ(Positions(AnaRulerObj::ComputeTicks(100, 120)), (std::vector<int>{120, 60, 0}));
    // 10 / 60 gives 0 whole intervals, which is raised to 1 so that both ends keep their ticks.
    EXPECT_EQ(Positions(AnaRulerObj::ComputeTicks(100, 10)), (std::vector<int>{10, 0}));

    // 7.5 over 420 pixels: seven intervals, values rounded to one decimal.
    EXPECT_EQ(Texts(AnaRulerObj::ComputeTicks(7.5, 420)),
              (std::vector<std::string>{"7.5", "6.4", "5.4", "4.3", "3.2", "2.1", "1.1", "0"}));

    // A length that is no positive number gives no scale at all (no division by 0).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double length : {0.0, -5.0, nan, std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(AnaRulerObj::ComputeTicks(length, 300).empty()) << length;
    // The length is sound here and only the pixel count is NaN, so the scale falls back to one
    // interval with its two end ticks.
    EXPECT_EQ(AnaRulerObj::ComputeTicks(100, nan).size(), 2u);
}

TEST(AnaRulerObj, DecimalsFollowTheLengthsOrderOfMagnitude)
{
    // An exact power of ten goes with the smaller lengths: 10 gets 1 decimal like 7.5, while 15
    // gets none; 1 gets 2 like 0.5. The count stays at 0 for large lengths, and zero or negative
    // ones get 0 as well.
    const std::pair<double, int> cases[] = {{1000, 0}, {100, 0}, {50, 0}, {15, 0}, {10, 1},  {7.5, 1},
                                            {5, 1},    {1, 2},   {0.5, 2}, {0.1, 3}, {0, 0}, {-5, 0}};
    for (const auto& [length, decimals] : cases)
        EXPECT_EQ(AnaRulerObj::GetDecimals(length), decimals) << length;
    EXPECT_EQ(AnaRulerObj::GetDecimals(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(AnaRulerObj, TextsAreWrittenFromTheEndAndNeverOverlap)
{
    // Texts are centred on their ticks, and each is compared with the last one kept, not with its
    // neighbour. At 70 pixels wide the text at 300 starts at 265; the one at 180 spans 145 to 215
    // and fits; the one at 120 would end at 155, past 145, and is dropped; the one at 60 ends at
    // 95 and fits; the one at 0 would end at 35, past 25.
    const auto ticks = AnaRulerObj::ComputeTicks(100, 300);
    EXPECT_EQ(AnaRulerObj::ChooseLabels(ticks, std::vector<int>(6, 30)), std::vector<bool>(6, true));
    // 70 pixels wide: the text at 240 would end at 275, less than 3 pixels before 265.
    EXPECT_EQ(AnaRulerObj::ChooseLabels(ticks, std::vector<int>(6, 70)),
              (std::vector<bool>{true, false, true, false, true, false}));
}

TEST(AnaRulerObj, DrawingShowsTicksAndTheArrowheadOnlyPast20Pixels)
{
    Owner owner;
    Canvas canvas;

    // 300 pixels along y = 50: end ticks reach above the line, inner ones only below.
    auto ruler = Ruler(owner, {40, 50}, {340, 50});
    canvas.Draw(*ruler);
    // The ruler starts at x = 40, so a tick position is shifted by 40 on the canvas; 80 of 100
    // lies at 240 of 300 pixels. Row 53 is 3 pixels below the line.
    EXPECT_TRUE(canvas.Lit(40 + 240, 53)) << "the tick of 80";
    EXPECT_FALSE(canvas.Lit(40 + 240, 46)) << "inner ticks stay below the line";
    EXPECT_TRUE(canvas.Lit(40, 46)) << "the start tick reaches above";
    EXPECT_TRUE(canvas.Lit(340, 46)) << "the end tick reaches above";
    // 210 is midway between the ticks at 180 and 240.
    EXPECT_FALSE(canvas.Lit(40 + 210, 53)) << "no tick between";

    // The arrowhead's wings stand 6 pixels before the tip, 2 pixels beside the line.
    const auto wing = [&](int length)
    {
        auto r = Ruler(owner, {40, 50}, {40 + length, 50});
        canvas.Draw(*r);
        // Either row will do, since the slanted wing may be rasterized into 47 or 48. The line
        // itself is on row 50 and does not disturb the check.
        return canvas.Lit(40 + length - 6, 48) || canvas.Lit(40 + length - 6, 47);
    };
    EXPECT_FALSE(wing(20));
    EXPECT_TRUE(wing(21));
    EXPECT_TRUE(wing(60));

    // Fast drawing draws nothing.
    canvas.dc.FillSolidRect(0, 0, Canvas::w, Canvas::h, RGB(0, 0, 0));
    // Calls DrawShape directly because Canvas::Draw passes false for fast drawing. The pixel
    // checked afterwards was lit by the end tick in the full drawing above.
    ruler->DrawShape(&canvas.dc, false, true);
    GdiFlush();
    EXPECT_FALSE(canvas.Lit(340, 46));
}

TEST(AnaRulerObj, ANewRulerTakesTheMetreInPixelsElseTheSelectedUnit)
{
    Owner owner;
    auto first = Ruler(owner, {0, 0}, {100, 0});
    EXPECT_EQ(first->GetUnit(), CCoordinateSystem::unitMeter);
    EXPECT_EQ(first->GetLength(), 100.0);
    EXPECT_FALSE(first->TestState(AnaObject::e_StateCopyable));

    // The change has to come before the second ruler is made, as the unit is taken from the
    // owner's current coordinate system.
    ASSERT_TRUE(owner.coordinates.SetCoordinateSystem(0.5, 0.5, CCoordinateSystem::unitInch));
    auto second = Ruler(owner, {0, 0}, {0, 100}, e_RulerVertical);
    EXPECT_EQ(second->GetUnit(), CCoordinateSystem::unitInch);

    // Refused lengths are reported by the return value; a NaN needs its own check because it
    // compares false with everything.
    EXPECT_FALSE(second->SetLength(0));
    EXPECT_FALSE(second->SetLength(std::nan("")));
    EXPECT_TRUE(second->SetLength(7.5));
    EXPECT_EQ(second->GetLength(), 7.5);

    const CGeoSegment s = second->GetSegment();
    EXPECT_EQ(s.a, CGeoPoint(0, 0));
    EXPECT_EQ(s.b, CGeoPoint(0, 100));
}

TEST(AnaRulerObj, TheNameIsTheAxisRole)
{
    Owner owner;
    auto ruler = Ruler(owner, {0, 0}, {100, 0});
    // The roles combine like bits: 1 for x, 2 for y, and 1 + 2 = 3 gives both letters.
    const std::pair<int, const char*> cases[] = {{0, ""}, {1, "x"}, {2, "y"}, {3, "xy"}};
    for (const auto& [role, name] : cases)
    {
        ruler->SetAxisRole(role);
        EXPECT_EQ(ruler->GetName(true), name) << role;
    }
    // Holds one id beforehand, so an empty list afterwards proves that GetPropertyIds clears it
    // and does not merely add nothing.
    std::vector<CString> ids{"x"};
    ruler->GetPropertyIds(ids);
    EXPECT_TRUE(ids.empty()) << "rulers show no measured values";
    UINT command = 0;
    ruler->GetDefaultCommand(command);
    EXPECT_EQ(command, AnaObject::kCommandProperties);
    EXPECT_FALSE(ruler->IsOutside(CRect(0, 0, 10, 10))) << "a ruler may lie off the image";
}

TEST(AnaRulerObj, TheRecordReadsBackAndRepairsLengthsAndUnitsThatMeanNothing)
{
    Owner owner;
    auto ruler = Ruler(owner, {5, 6}, {205, 6}, e_RulerHorizontal);
    ASSERT_TRUE(ruler->SetLength(12.25));
    ruler->SetUnit(CCoordinateSystem::unitMillimeter);
    const CString record = Write(*ruler);
    const std::string text(record.GetString());
    ASSERT_LT(text.find("position"), text.find("length")) << text;
    // Also catches a missing length: find would return npos, the largest value, which is not less
    // than any position of the unit.
    ASSERT_LT(text.find("length"), text.find("unit")) << text;

    auto back = Read(owner, record);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetType(), e_RulerHorizontal);
    EXPECT_EQ(back->GetLength(), 12.25);
    EXPECT_EQ(back->GetUnit(), CCoordinateSystem::unitMillimeter);
    EXPECT_EQ(back->GetPoints().back().x, 205);

    for (const char* length : {"0", "-5"})
    {
        auto repaired = Read(owner, Replace(record, "length", length));
        ASSERT_NE(repaired, nullptr) << length;
        EXPECT_EQ(repaired->GetLength(), AnaRulerObj::kDefaultLength) << length;
    }
    // These two values skip the text record and go through LoadProperty, with OneDouble supplying
    // the raw double.
    for (double length : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        OneDouble stream(length);
        // The first pass leaves the default length behind, so without this reset the second pass
        // could succeed without any repair.
        ASSERT_TRUE(back->SetLength(3));
        ASSERT_TRUE(back->LoadProperty(&stream, "length"));
        EXPECT_EQ(back->GetLength(), AnaRulerObj::kDefaultLength) << length;
    }
    // The record was written in millimetres, so reading metres shows that the bad unit was
    // replaced and not ignored in favour of the old one.
    for (const char* unit : {"99", "-1", "0", "2147483647"})
    {
        auto repaired = Read(owner, Replace(record, "unit", unit));
        ASSERT_NE(repaired, nullptr) << unit;
        EXPECT_EQ(repaired->GetUnit(), CCoordinateSystem::unitMeter) << unit;
    }
}

TEST(AnaRulerObj, TheBoundingRectangleHoldsTheScaleAndItsTexts)
{
    Owner owner;
    Canvas canvas;
    auto ruler = Ruler(owner, {40, 50}, {340, 50});
    CRect bounds;
    // Measures with the DC that is drawn on below, so the text widths in the box match the drawn
    // ones.
    ruler->GetBoundingRect(bounds, &canvas.dc);
    // The texts centred on the end ticks reach past both ends of the line, so the box must be
    // wider than 40 to 340.
    EXPECT_LT(bounds.left, 40);
    EXPECT_GT(bounds.right, 340);
    EXPECT_LE(bounds.top, 44);
    EXPECT_GE(bounds.bottom, 56);
    canvas.Draw(*ruler);
    for (int y = 0; y < Canvas::h; ++y)
        for (int x = 0; x < Canvas::w; ++x)
        {
            if (canvas.Lit(x, y))
            {
                // PtInRect excludes the right and bottom edges, so a lit pixel there fails too.
                // ASSERT stops at the first stray pixel instead of reporting up to 400 x 120 of
                // them.
                ASSERT_TRUE(bounds.PtInRect(CPoint(x, y))) << x << ", " << y;
            }
        }

    // A vertical ruler: the box turns with it.
    auto vertical = Ruler(owner, {200, 10}, {200, 110}, e_RulerVertical);
    vertical->GetBoundingRect(bounds, &canvas.dc);
    EXPECT_LT(bounds.top, 10);
    EXPECT_GT(bounds.bottom, 110);
    // The 100-pixel length now runs down the canvas, so the width covers only ticks and texts; a
    // box that had not turned would be at least 100 wide.
    EXPECT_LT(bounds.Width(), 100);
}
} // namespace quarnet
