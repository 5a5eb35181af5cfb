// The cross profile: clamping, the two parts, moves of either line or the crossing, handles, the
// caption quarter, statistics over both parts and the "position" record.
#include "korvalis/analysis/CProfCrossObj.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"

#include "TestClasses.h"
#include "TestObjectOwner.h"
#include "afx/PaintDC.h"
#include "testsupport/Seeds.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarnet
{
namespace
{
using Pts = std::vector<std::pair<int, int>>;

// Turns the points into pairs, which the test framework can compare and print as a whole vector.
Pts Pairs(const std::vector<POINT>& points)
{
    Pts out;
    for (const POINT& p : points)
        out.emplace_back(p.x, p.y);
    return out;
}

// A 320 x 240 thermogram whose temperature is the column number, in a view of 320 x 240.
class Owner : public test::TestObjectOwner
{
public:
    Owner()
    {
        picture = CThermo::Create();
        picture->m_width = 320;
        picture->m_height = 240;
        temperatures.resize(320 * 240);
        // The values are stored row by row, so the remainder by 320 is the column. A row therefore
        // holds 0 to 319 and a column holds one constant value.
        for (size_t i = 0; i < temperatures.size(); ++i)
            temperatures[i] = static_cast<double>(i % 320);
        // The picture only borrows the vector's storage, so the vector must not be resized after
        // this.
        picture->m_temperatures = temperatures.data();
        thermo = picture;
    }
    // The pointer is taken back before the vector is destroyed, so the picture is not left with an
    // address it does not own.
    ~Owner() { picture->m_temperatures = nullptr; }
    CSize GetTotalSize() override { return CSize(320, 240); }
    CRefcountPtr<CThermo> picture;
    std::vector<double> temperatures;
};

} // namespace

TEST(CProfCrossObj, CrossingIsClampedIntoTheImage)
{
    Owner owner;
    CProfCrossObj cross(&owner, POINT{-5, 1000});
    // The crossing is limited to real pixels, -5 becoming 0 and 1000 becoming 239. The far
    // vertices lie at 320 and 240, one past the last pixel, so the lines cover the full width and
    // height.
    EXPECT_EQ(CPoint(0, 239), cross.GetCrossPoint());
    EXPECT_EQ((Pts{{0, 239}, {320, 239}}), Pairs(cross.GetHorizontalProfile().GetPoints()));
    EXPECT_EQ((Pts{{0, 0}, {0, 240}}), Pairs(cross.GetVerticalProfile().GetPoints()));
    ASSERT_EQ(2, cross.GetPartCount());
    EXPECT_EQ(&cross.GetHorizontalProfile(), cross.GetPart(0));
    EXPECT_EQ(&cross.GetVerticalProfile(), cross.GetPart(1));
    EXPECT_EQ(nullptr, cross.GetPart(2));

    // The far vertex outside the image gives every pixel of the row and the column.
    cross.SetCross(POINT{10, 20});
    // The geometry is brought up to date before the calculation, which then fills the values of
    // both parts.
    cross.UpdateGeometry(CRect(0, 0, 320, 240));
    cross.Calculate(owner.thermo);
    EXPECT_EQ(320u, cross.GetHorizontalProfile().GetValues().size());
    EXPECT_EQ(240u, cross.GetVerticalProfile().GetValues().size());
    // 320 + 240 = 560: the pixel at the crossing belongs to both lines and is counted twice.
    EXPECT_EQ(560u, cross.GetProfilePixels().size());
    double lo = 0, hi = 0, avg = 0;
    cross.GetMinMaxAvg(lo, hi, avg);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(319, hi);
    // The row averages 159.5 and column 10 averages 10, which gives 84.75. Weighting by the number
    // of pixels would give about 95.4 instead, so the two lines count equally however long they
    // are.
    EXPECT_EQ((159.5 + 10) / 2, avg) << "the mean of the two averages";

    // Too small an image: the crossing stays at 0.
    owner.picture->m_width = 1;
    cross.SetCross(POINT{5, 5});
    EXPECT_EQ(CPoint(0, 5), cross.GetCrossPoint());

    // The cross passes its number on, so both parts carry the same one.
    cross.SetIndex(3);
    EXPECT_EQ(3, cross.GetHorizontalProfile().GetIndex());
    EXPECT_EQ(3, cross.GetVerticalProfile().GetIndex());
}

TEST(CProfCrossObj, DragMovesTheGrabbedLine)
{
    Owner owner;
    struct Case
    {
        CPoint from, to;
        CPoint result;
        const char* what;
    };
    const Case cases[] = {
        {{200, 50}, {230, 80}, {100, 80}, "the horizontal line away from the crossing: only y"},
        {{100, 150}, {130, 180}, {130, 50}, "the vertical line: only x"},
        {{100, 50}, {110, 60}, {110, 60}, "at the crossing: both"},
        {{100, 50}, {900, -900}, {319, 0}, "beyond the image: clamped"},
    };
    // A fresh cross for each case, so that no case starts from where the previous one ended.
    for (const Case& c : cases)
    {
        CProfCrossObj cross(&owner, POINT{100, 50});
        // Taken once, before the first move, because Move works from the position at the start of
        // the drag.
        const CRect start = cross.GetRect();
        // The drag goes through intermediate points, each from the start.
        ASSERT_TRUE(cross.Move(start, c.from, CPoint((c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2)));
        // Same start and same grab point as the halfway move, so the offsets must not add up. In
        // the first case y goes from 50 to 65 and then to 80; adding the second offset to the
        // first would end at 95. The line has also left the grab point by now, and it must still
        // be the one that moves.
        ASSERT_TRUE(cross.Move(start, c.from, c.to));
        EXPECT_EQ(c.result, cross.GetCrossPoint()) << c.what;
        // The parts hold their own vertices, so they are checked separately from the crossing.
        EXPECT_EQ(c.result.y, cross.GetHorizontalProfile().GetPoints()[0].y) << c.what;
        EXPECT_EQ(c.result.x, cross.GetVerticalProfile().GetPoints()[0].x) << c.what;
    }
}

TEST(CProfCrossObj, HandlesMoveTheirLine)
{
    Owner owner;
    // Handle points are in view pixels. At zoom 2 the crossing (100, 50) is at (200, 100), and the
    // far ends are at 320 * 2 - 1 = 639 and 240 * 2 - 1 = 479, the last pixels of the view.
    owner.zoom = 2;
    CProfCrossObj cross(&owner, POINT{100, 50});
    ASSERT_EQ(5, cross.GetHandleCount());
    EXPECT_EQ(CPoint(200, 100), cross.GetHandlePoint(1));
    EXPECT_EQ(CPoint(0, 100), cross.GetHandlePoint(2));
    EXPECT_EQ(CPoint(200, 0), cross.GetHandlePoint(3));
    EXPECT_EQ(CPoint(639, 100), cross.GetHandlePoint(4));
    EXPECT_EQ(CPoint(200, 479), cross.GetHandlePoint(5));
    // A number beyond the five handles is answered with the crossing's handle.
    EXPECT_EQ(cross.GetHandlePoint(1), cross.GetHandlePoint(9));

    // Handle 4 with the mouse 40 right and 20 down: the horizontal line moves 10 image rows.
    const CPoint h4 = cross.GetHandlePoint(4);
    // The mouse offset (40, 20) is (20, 10) in the image. Handle 4 sits on the horizontal line, so
    // only the 10 counts and y goes from 50 to 60.
    ASSERT_TRUE(cross.MoveHandle(4, h4, CPoint(600, 90), CPoint(640, 110)));
    EXPECT_EQ(CPoint(100, 60), cross.GetCrossPoint());
    // Handle 3 belongs to the vertical line: -20 in the view is -10 in the image, x goes from 100
    // to 90, and the 300 downwards has no effect.
    ASSERT_TRUE(cross.MoveHandle(3, cross.GetHandlePoint(3), CPoint(0, 0), CPoint(-20, 300)));
    EXPECT_EQ(CPoint(90, 60), cross.GetCrossPoint());
    // Handle 1 moves both lines. An offset of 1000 image pixels each way runs past the image and
    // ends at its last pixel.
    ASSERT_TRUE(cross.MoveHandle(1, cross.GetHandlePoint(1), CPoint(0, 0), CPoint(2000, 2000)));
    EXPECT_EQ(CPoint(319, 239), cross.GetCrossPoint());
}

TEST(CProfCrossObj, CaptionFacesTheMiddleOfTheView)
{
    Owner owner;
    CClientDC dc(nullptr);
    CProfCrossObj cross(&owner, POINT{40, 30});
    const CSize size = cross.GetCaptionSize(&dc, CString());
    // The crossing is in the upper left quarter of the 320 x 240 view, so the caption goes 6
    // pixels right and down, starting at (46, 36).
    EXPECT_EQ(CRect(46, 36, 46 + size.cx, 36 + size.cy), cross.GetCaptionRect(&dc)) << "right of and below c";
    cross.SetCross(POINT{300, 200});
    // From the lower right quarter it flips on both axes and is measured from its far corner: the
    // right edge is 300 - 6 = 294 and the bottom 200 - 6 = 194.
    EXPECT_EQ(CRect(300 - 6 - size.cx, 200 - 6 - size.cy, 294, 194), cross.GetCaptionRect(&dc));
    CRect label(0, 0, 30, 10);
    cross.PlaceLabelRect(label);
    // A label keeps its size of 30 x 10 and is placed 15 right of and 25 below the crossing,
    // whatever side the caption has taken.
    EXPECT_EQ(CRect(315, 225, 345, 235), label);
}

TEST(CProfCrossObj, ClearCursorsReachesBothParts)
{
    Owner owner;
    CProfCrossObj cross(&owner, POINT{100, 50});
    CString key, text;
    UINT flags = 0;
    ASSERT_TRUE(cross.GetCommandInfo(AnaLineObj::kCommandClearCursors, key, text, flags));
    // The flags are 2 while neither line has a marker and change to 0 as soon as one of them has.
    // The marker is first put on the vertical line alone, so a check of only the horizontal one
    // would be noticed.
    EXPECT_EQ(2u, flags);
    // The threshold command of a single profile is not offered by the cross.
    EXPECT_FALSE(cross.GetCommandInfo(AnaProfObj::kCommandThreshold, key, text, flags));
    cross.GetVerticalProfile().AddMarker(3);
    ASSERT_TRUE(cross.GetCommandInfo(AnaLineObj::kCommandClearCursors, key, text, flags));
    EXPECT_EQ(0u, flags);
    cross.GetHorizontalProfile().AddMarker(5);
    cross.ExecuteCommand(AnaLineObj::kCommandClearCursors);
    EXPECT_EQ(0, cross.GetHorizontalProfile().GetMarkerCount());
    EXPECT_EQ(0, cross.GetVerticalProfile().GetMarkerCount());
}

TEST(CProfCrossObj, PositionRecordIsEightBytes)
{
    Owner owner;
    CProfCrossObj cross(&owner, POINT{100, 50});
    cross.SetIndex(2);
    COStreamText out;
    cross.WriteObject(&out);
    const CString text = out.GetString();
    // Two 32-bit integers with the low byte first: hexadecimal 64 is x = 100 and 32 is y = 50.
    EXPECT_NE(-1, text.Find("position binary {64 00 00 00 32 00 00 00}")) << text.GetString();

    // Read through the registry: the record makes a cross with its crossing and its number.
    CIStreamText in;
    in.OpenFromString(text, "t");
    std::unique_ptr<AnaObject> back = test::ReadOne(&owner, &in);
    auto* again = dynamic_cast<CProfCrossObj*>(back.get());
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(CPoint(100, 50), again->GetCrossPoint());
    EXPECT_EQ(2, again->GetVerticalProfile().GetIndex());
    // The vertices of the parts are not in the position record. They are rebuilt from the crossing
    // and the image size of the owner.
    EXPECT_EQ((Pts{{100, 0}, {100, 240}}), Pairs(again->GetVerticalProfile().GetPoints()));

    // A stored crossing outside the image is clamped; any other length fails.
    CString outside = text;
    // The first four bytes are -1, which becomes 0. The next four are hexadecimal 1000, that is
    // 4096, which becomes 239.
    outside.Replace("64 00 00 00 32 00 00 00", "ff ff ff ff 00 10 00 00");
    CIStreamText clampedIn;
    clampedIn.OpenFromString(outside, "t");
    // Assigning here destroys the cross read before, so the pointer again must not be used from
    // this point on.
    back = test::ReadOne(&owner, &clampedIn);
    ASSERT_NE(nullptr, dynamic_cast<CProfCrossObj*>(back.get()));
    EXPECT_EQ(CPoint(0, 239), dynamic_cast<CProfCrossObj*>(back.get())->GetCrossPoint());
    // Sixteen, four and no bytes in place of eight. Each has to raise a stream error instead of
    // giving a cross with a partly read position.
    for (const char* bytes : {"64 00 00 00 32 00 00 00 64 00 00 00 32 00 00 00", "64 00 00 00", ""})
    {
        CString broken = text;
        broken.Replace("64 00 00 00 32 00 00 00", bytes);
        CIStreamText brokenIn;
        brokenIn.OpenFromString(broken, "t");
        EXPECT_TRUE(test::RaisesStreamError([&] { test::ReadOne(&owner, &brokenIn); })) << bytes;
    }
}

TEST(CProfCrossObj, HitAndOutsideFollowEitherLine)
{
    Owner owner;
    CProfCrossObj cross(&owner, POINT{100, 50});
    int distance = -1;
    // The point is 2 below the horizontal line at y = 50; the next one is 3 left of the vertical
    // line at x = 100. The distance reported is the one to the line that was hit.
    EXPECT_TRUE(cross.HitTest(CPoint(250, 52), distance));
    EXPECT_EQ(2, distance);
    EXPECT_TRUE(cross.HitTest(CPoint(97, 200), distance));
    EXPECT_EQ(3, distance);
    // This point is 100 away from either line, too far for both.
    EXPECT_FALSE(cross.HitTest(CPoint(200, 150), distance));
    // A rectangle counts as outside only when both lines miss it. Here y = 50 passes above its top
    // at 100 and x = 100 passes left of its edge at 150.
    EXPECT_TRUE(cross.IsOutside(CRect(150, 100, 200, 200))) << "the vertical line misses it";
    EXPECT_FALSE(cross.IsOutside(CRect(0, 0, 320, 240)));
    AnaObjectAnchor anchor;
    // The horizontal line is 2 away and the vertical one 100, so the point is projected onto the
    // horizontal line. The second call has the reverse case, 3 against 150.
    cross.GetNearestPoint(CGeoPoint(200, 52), anchor);
    EXPECT_EQ(CGeoPoint(200, 50), anchor.point);
    cross.GetNearestPoint(CGeoPoint(103, 200), anchor);
    EXPECT_EQ(CGeoPoint(100, 200), anchor.point);
}

// The seeds of the object reader's fuzz target for lines: a profile with markers, threshold and
// on-image profile, a horizontal and a vertical profile and a cross. The registry makes the
// program's classes of them.
TEST(CProfCrossObj, LineRecordsReadBackAsTheirClasses)
{
    Owner owner;
    AnaProfObj line(&owner, 0, e_ProfPolyline, CRect(10, 10, 40, 20));
    line.AddPoint(CPoint(60, 5));
    line.AddMarker(3);
    line.AddMarker(12);
    line.SetThreshold(true, 20);
    line.SetShowOnImageProfile(true);
    // The right and bottom edges are exclusive: a rectangle from 5 to 100 gives vertices at 5 and
    // 99, as checked after reading.
    AnaProfObj horizontal(&owner, 1, e_ProfHorizontal, CRect(5, 30, 100, 31));
    AnaProfObj vertical(&owner, 2, e_ProfVertical, CRect(70, 0, 71, 200));
    CProfCrossObj cross(&owner, POINT{100, 50});
    cross.SetIndex(3);
    COStreamText text;
    // The element type is spelled out because the addresses are of two different classes, from
    // which no common type would be deduced.
    for (const AnaObject* object : std::initializer_list<const AnaObject*>{&line, &horizontal, &vertical, &cross})
        object->WriteObject(&text);
    test::SaveFuzzSeed("apps/korvalis/analysis/fuzz/corpus/analysis_objects", "profiles.txt",
                       std::string_view(text.GetString().GetString(), static_cast<size_t>(text.GetString().GetLength())));

    CIStreamText in;
    in.OpenFromString(text.GetString(), "t");
    std::vector<std::unique_ptr<AnaObject>> read;
    // An empty result marks the end of the stream. The same expression has to be repeated as the
    // loop's step, because the body moves the object away.
    for (std::unique_ptr<AnaObject> object = test::ReadOne(&owner, &in); object; object = test::ReadOne(&owner, &in))
        read.push_back(std::move(object));
    // The objects are picked by position below, so a short list has to stop the test here.
    ASSERT_EQ(4u, read.size());
    auto* h = dynamic_cast<AnaProfObj*>(read[1].get());
    ASSERT_NE(nullptr, h);
    // The constraint is not set by the test. It follows from the stored type, as the vertical one
    // does below.
    EXPECT_TRUE(h->IsHorizontalConstrained());
    EXPECT_EQ((Pts{{5, 30}, {99, 30}}), Pairs(h->GetPoints()));
    auto* v = dynamic_cast<AnaProfObj*>(read[2].get());
    ASSERT_NE(nullptr, v);
    EXPECT_TRUE(v->IsVerticalConstrained());
    auto* c = dynamic_cast<CProfCrossObj*>(read[3].get());
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(3, c->GetIndex());
}
} // namespace quarnet
