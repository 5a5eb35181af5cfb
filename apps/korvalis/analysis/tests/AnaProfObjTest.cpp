// Lines and profiles: markers and their messages, markers of linked lines, sampling and
// statistics, peaks and valleys, world lengths, properties, commands, records, constraints and the
// on-image profile.
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/CProfCrossObj.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/TemperatureUnit.h"

#include "TestClasses.h"
#include "PlainObjectOwner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace quarnet
{
namespace
{
// True for the marker that stands for "no value", the double with bit pattern 1. A plain 0.0 is a
// real value and gives false.
bool IsUnsetValue(double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == 1;
}

// The owner with a coordinate system and a record of what the objects sent.
class Owner : public test::PlainObjectOwner
{
public:
    // Held by value, so a test can change the scale and the objects see it at their next question.
    CCoordinateSystem coordinates;
    CCoordinateSystem* GetCoordinateSystem() override { return &coordinates; }
    // Keeps code and parameter in the order sent and drops the data pointer, so a whole exchange
    // compares against one literal list.
    std::vector<std::pair<int, int>> Sent() const
    {
        std::vector<std::pair<int, int>> out;
        for (const Message& m : messages)
            out.emplace_back(m.code, m.parameter);
        return out;
    }
};

using Sent = std::vector<std::pair<int, int>>;

// A profile of the type between two image points.
std::unique_ptr<AnaProfObj> Profile(Owner& owner, POINT a, POINT b, int type = e_ProfLine)
{
    auto p = std::make_unique<AnaProfObj>(&owner, 0, type, CRect(0, 0, 1, 1));
    // Replaces the placeholder rectangle. Tests compare the complete list of messages afterwards,
    // so this setup must not send one.
    p->SetEndPoints(a, b);
    return p;
}

// Geometry comes first because it settles which pixels lie on the line within the image; the
// calculation then reads the temperatures there. Needed again after vertices or temperatures
// change.
void Compute(Owner& owner, AnaProfObj& p)
{
    p.UpdateGeometry(CRect(0, 0, owner.thermo->m_width, owner.thermo->m_height));
    p.Calculate(owner.thermo);
}

CString Write(const AnaObject& object)
{
    COStreamText out;
    object.WriteObject(&out);
    return out.GetString();
}

// Reads over what the object already holds. A stream error passes through to the caller.
void ReadInto(AnaObject& object, const CString& text)
{
    CIStreamText in;
    in.OpenFromString(text, "t");
    object.ReadInto(&in);
}
} // namespace

TEST(AnaProfObj, PeaksAndValleysCrossTheThresholdOutsideItsBand)
{
    struct Case
    {
        std::vector<double> values;
        int peaks, valleys;
    };
    // In the first row the values rise above 15 and fall back twice, with one dip between, so 2
    // peaks and 1 valley. The low ends are no valleys, as a valley needs the line to be above on
    // both sides.
    const Case cases[] = {
        {{10, 20, 10, 20, 10}, 2, 1},
        {{20, 10, 20}, 0, 1},
        {{10, 20}, 0, 0},
        {{10, 15.05, 10}, 0, 0}, // 15.05 lies in the band 15 +- 0.0505: no side, no crossing
        {{10, 15.05, 20, 15.05, 10}, 1, 0},
    };
    for (const Case& c : cases)
    {
        const double lo = *std::min_element(c.values.begin(), c.values.end());
        const double hi = *std::max_element(c.values.begin(), c.values.end());
        // Started at -1 so that a count left unwritten cannot pass for 0.
        int peaks = -1, valleys = -1;
        AnaProfObj::CountPeaksValleys(c.values, 15, lo, hi, peaks, valleys);
        EXPECT_EQ(c.peaks, peaks) << c.values.size() << " values starting " << c.values[0];
        EXPECT_EQ(c.valleys, valleys) << c.values.size() << " values starting " << c.values[0];
    }

    // Through a profile: the threshold counts anew at once and tells the document.
    Owner owner;
    const double row[] = {10, 20, 10, 20, 10};
    // Fills the first five pixels of row 0, exactly those under the line.
    std::copy(std::begin(row), std::end(row), owner.temperatures.begin());
    auto p = Profile(owner, {0, 0}, {4, 0});
    Compute(owner, *p);
    int peaks = -1, valleys = -1;
    p->GetPeaksValleys(&peaks, &valleys);
    EXPECT_EQ(0, peaks) << "no threshold, nothing counted";
    // No new calculation follows: the values already read are counted again against the new
    // threshold.
    p->SetThreshold(true, 15);
    // Either pointer may be null when the caller wants only the other count.
    p->GetPeaksValleys(&peaks, nullptr);
    p->GetPeaksValleys(nullptr, &valleys);
    EXPECT_EQ(2, peaks);
    EXPECT_EQ(1, valleys);
    EXPECT_EQ((Sent{{27, 4}}), owner.Sent());
    // Switching off puts both counts back to 0, even though the same number is passed along.
    p->SetThreshold(false, 15);
    EXPECT_FALSE(p->HasThreshold());
    p->GetPeaksValleys(&peaks, &valleys);
    EXPECT_EQ(0, peaks + valleys);
}

TEST(AnaProfObj, StatisticsSkipPixelsWithoutValue)
{
    Owner owner; // temperature 100 y + x
    auto p = Profile(owner, {2, 3}, {6, 3});
    Compute(owner, *p);
    EXPECT_EQ((std::vector<double>{302, 303, 304, 305, 306}), p->GetValues());
    double lo = 0, hi = 0, avg = 0;
    p->GetMinMaxAvg(lo, hi, avg);
    EXPECT_EQ(302, lo);
    EXPECT_EQ(306, hi);
    EXPECT_EQ(304, avg);
    AnaObjectPropertyInfo info;
    ASSERT_TRUE(p->GetPropertyInfo("mma_dev", info));
    // Not the standard deviation, which would be about 1.41 here; 2 is the distance from the
    // average 304 to either end.
    EXPECT_EQ(2.0, info.value.dblVal);
    EXPECT_EQ(36u, info.flags);

    // The first pixel without a value; the others count.
    owner.temperatures[3 * 64 + 2] = std::numeric_limits<double>::denorm_min();
    Compute(owner, *p);
    p->GetMinMaxAvg(lo, hi, avg);
    EXPECT_EQ(303, lo);
    // (303 + 304 + 305 + 306) / 4: the skipped pixel is missing from the divisor as well as from
    // the sum.
    EXPECT_EQ(304.5, avg);

    // Every pixel without a value: no minimum or maximum, an average of 0.
    for (int x = 2; x <= 6; ++x)
        owner.temperatures[3 * 64 + x] = std::numeric_limits<double>::denorm_min();
    Compute(owner, *p);
    p->GetMinMaxAvg(lo, hi, avg);
    EXPECT_TRUE(IsUnsetValue(lo));
    EXPECT_TRUE(IsUnsetValue(hi));
    EXPECT_EQ(0.0, avg);
    ASSERT_TRUE(p->GetPropertyInfo("mma_dev", info));
    EXPECT_TRUE(IsUnsetValue(info.value.dblVal));

    // A line wholly outside the image has no pixels: everything unset.
    auto outside = Profile(owner, {100, 100}, {120, 100});
    Compute(owner, *outside);
    outside->GetMinMaxAvg(lo, hi, avg);
    EXPECT_TRUE(IsUnsetValue(avg));
    EXPECT_TRUE(outside->GetValues().empty());
}

TEST(AnaProfObj, PixelsFollowEveryChangeOfTheVertices)
{
    Owner owner;
    auto p = Profile(owner, {0, 1}, {2, 1});
    Compute(owner, *p);
    EXPECT_EQ(3u, p->GetProfilePixels().size());
    // Adds the rows 2, 3 and 4 in column 2. The shared corner (2, 1) counts once, so 3 + 3 = 6.
    p->AddPoint(CPoint(2, 4));
    Compute(owner, *p);
    EXPECT_EQ(6u, p->GetProfilePixels().size()) << "a new vertex empties the pixel cache";
    // Handles count from 1, so 3 is the last vertex. Dragged by (0, 2) it lands on (2, 6), where
    // the temperature is 602.
    ASSERT_TRUE(p->MoveHandle(3, CPoint(2, 4), CPoint(0, 0), CPoint(0, 2)));
    Compute(owner, *p);
    EXPECT_EQ(602.0, p->GetValues().back()) << "the dragged end's pixel";
    // Shifts the first vertex from (0, 1) to (1, 1), whose temperature is 101.
    ASSERT_TRUE(p->Move(p->GetRect(), CPoint(0, 0), CPoint(1, 0)));
    Compute(owner, *p);
    EXPECT_EQ(101.0, p->GetValues().front());
}

TEST(AnaProfObj, LengthIsInTheCoordinateSystemsUnit)
{
    Owner owner;
    auto p = Profile(owner, {0, 0}, {3, 4});
    p->AddPoint(CPoint(3, 10));
    // The 3-4-5 triangle gives 5, and the second segment adds 6.
    EXPECT_DOUBLE_EQ(11.0, p->GetLength());
    AnaObjectPropertyInfo info;
    ASSERT_TRUE(p->GetPropertyInfo("length", info));
    EXPECT_EQ(CString("px"), info.unit);
    // Half a millimeter per pixel turns 11 into 5.5. The length is worked out when asked, so the
    // line needs no new calculation.
    owner.coordinates.SetCoordinateSystem(0.5, 0.5, CCoordinateSystem::unitMillimeter);
    EXPECT_DOUBLE_EQ(5.5, p->GetLength());
    ASSERT_TRUE(p->GetPropertyInfo("length", info));
    EXPECT_EQ(CString("mm"), info.unit);
    EXPECT_DOUBLE_EQ(5.5, info.value.dblVal);

    // A new coordinate system has the lengths shown anew.
    p->OnAppMessage(35, 0, nullptr);
    EXPECT_EQ((Sent{{27, 4}}), owner.Sent());
    EXPECT_EQ(0.0, AnaProfObj(&owner, 0, e_ProfLine, CRect(0, 0, 1, 1)).GetLength()) << "two equal vertices";
}

TEST(AnaProfObj, PropertiesComeInTheirOrderWithTheirKinds)
{
    Owner owner;
    auto p = Profile(owner, {0, 0}, {4, 0});
    std::vector<CString> ids;
    p->GetPropertyIds(ids);
    // Guards the range below, which takes the first eight ids. Others may follow them and are not
    // compared.
    ASSERT_GE(ids.size(), 8u);
    EXPECT_EQ((std::vector<CString>{"max", "min", "avr", "mma_dev", "length", "threshold", "peaks", "valleys"}),
              std::vector<CString>(ids.begin(), ids.begin() + 8));
    AnaObjectPropertyInfo info;
    ASSERT_TRUE(p->GetPropertyInfo("peaks", info));
    // Counts are integers while temperatures are doubles, so a reader of the value has to look at
    // vt first.
    EXPECT_EQ(VT_I4, info.value.vt);
    EXPECT_EQ(CString("Pks"), info.shortCaption);
    ASSERT_TRUE(p->GetPropertyInfo("threshold", info));
    EXPECT_EQ(VT_R8, info.value.vt);
    EXPECT_TRUE(IsUnsetValue(info.value.dblVal)) << "no threshold shows no number";
    EXPECT_EQ(37u, info.flags);
    ASSERT_TRUE(p->GetPropertyInfo("max", info));
    EXPECT_EQ(47u, info.flags);
    EXPECT_EQ(ValueUnit(owner.thermo), info.unit);
}

TEST(AnaLineObj, MarkersAnnounceEveryChange)
{
    Owner owner;
    auto p = Profile(owner, {0, 0}, {9, 0});
    CString key, text;
    UINT flags = 0;
    ASSERT_TRUE(p->GetCommandInfo(AnaLineObj::kCommandClearCursors, key, text, flags));
    EXPECT_EQ(CString("Clear Cursors"), text);
    EXPECT_EQ(2u, flags) << "disabled without markers";

    // The reference stays usable after the line has let the marker go, which the checks on a and b
    // below depend on.
    AnaLineObj::MarkerRef a = p->AddMarker(3);
    AnaLineObj::MarkerRef b = p->AddMarker(7);
    EXPECT_EQ(1, b->GetIndex());
    ASSERT_TRUE(p->GetCommandInfo(AnaLineObj::kCommandClearCursors, key, text, flags));
    EXPECT_EQ(0u, flags);
    b->SetPosition(5);
    EXPECT_EQ(5, p->GetMarker(1)->GetPosition());
    p->RemoveMarker(a);
    // A removed marker has no place in the line any more and says so with -1.
    EXPECT_EQ(-1, a->GetIndex());
    EXPECT_EQ(0, b->GetIndex()) << "later markers move up";
    // Belongs to no line. Removing it must leave the markers alone and send nothing.
    AnaLineMarker stranger(nullptr, 2);
    p->RemoveMarker(&stranger);
    EXPECT_EQ(1, p->GetMarkerCount());
    // An index past either end gives an empty reference and no error.
    EXPECT_FALSE(p->GetMarker(1));
    EXPECT_FALSE(p->GetMarker(-1));
    p->ClearMarkers();
    p->ClearMarkers();
    // In order: two additions (0), the new position (3), the removal (1) and the two clearings
    // (2).
    EXPECT_EQ((Sent{{33, 0}, {33, 0}, {33, 3}, {33, 1}, {33, 2}, {33, 2}}), owner.Sent())
        << "a foreign marker is no change; clearing is announced even when nothing was there";
    EXPECT_EQ(nullptr, b->GetLine()) << "a marker let go no longer points at the line";
}

TEST(AnaLineObj, MarkersGoToLinkedLinesOfTheSameLayoutOnly)
{
    Owner owner;
    auto l = Profile(owner, {0, 0}, {10, 0});
    auto same = Profile(owner, {5, 5}, {5, 15});   // the same length, turned
    auto other = Profile(owner, {0, 9}, {7, 9});   // shorter
    auto unlinked = Profile(owner, {0, 20}, {10, 20});
    // Lets the lines find each other: a link held by the other line can be seen only by going
    // through the owner's objects.
    owner.objects = {l.get(), same.get(), other.get(), unlinked.get()};
    ASSERT_TRUE(l->Link(same.get(), true));
    ASSERT_TRUE(other->Link(l.get(), true)) << "a link either way counts";

    // The marker goes to l and to same. The shorter line is linked too, but its layout differs,
    // and the fourth has the right length but no link.
    AnaLineObj::MarkerRef m = AnaLineObj::AddMarkerToLinked(l.get(), 4);
    ASSERT_TRUE(m);
    EXPECT_EQ(1, l->GetMarkerCount());
    EXPECT_EQ(1, same->GetMarkerCount());
    EXPECT_EQ(0, other->GetMarkerCount());
    EXPECT_EQ(0, unlinked->GetMarkerCount());
    EXPECT_TRUE(l->HasSameLayout(same.get()));

    // Moves the matching marker on the linked line as well, whereas SetPosition moves just the
    // one.
    m->SetPositionWithLinked(6);
    EXPECT_EQ(6, same->GetMarker(0)->GetPosition());
    AnaLineObj::AddMarkerToLinked(l.get(), 8);
    // Both lines hold markers at 6 and 8; the first is removed from each, which leaves 8.
    l->RemoveMarkerFromLinked(l->GetMarker(0));
    ASSERT_EQ(1, same->GetMarkerCount());
    EXPECT_EQ(8, same->GetMarker(0)->GetPosition());

    // A marker that differs breaks the layout: the lines go their own ways.
    same->GetMarker(0)->SetPosition(9);
    l->ExecuteCommand(AnaLineObj::kCommandClearCursors);
    EXPECT_EQ(0, l->GetMarkerCount());
    EXPECT_EQ(1, same->GetMarkerCount());
    same->ExecuteCommand(AnaLineObj::kCommandClearCursors);
    EXPECT_EQ(0, same->GetMarkerCount());
}

TEST(AnaProfObj, LinksOnlyToLines)
{
    Owner owner;
    auto p = Profile(owner, {0, 0}, {10, 0});
    auto polyline = Profile(owner, {0, 3}, {10, 3}, e_ProfPolyline);
    AnaPointObj spot(&owner, 0, POINT{1, 1});
    // A cross is refused like the spot, though it too has to do with profiles: the link needs
    // another line.
    CProfCrossObj cross(&owner, POINT{3, 3});
    EXPECT_FALSE(p->Link(&spot, true));
    EXPECT_FALSE(p->Link(&cross, true));
    EXPECT_FALSE(p->Link(nullptr, true));
    EXPECT_TRUE(p->Link(polyline.get(), true));
    EXPECT_TRUE(p->Link(polyline.get(), false)) << "removing is always allowed";
}

TEST(AnaProfObj, RecordKeepsMarkersFlagAndThresholdInKelvin)
{
    Owner owner;
    auto p = Profile(owner, {1, 2}, {30, 2});
    p->AddMarker(4);
    // A negative position is kept as it is and not dropped or clamped, hence the ff ff ff ff in
    // the record.
    p->AddMarker(-1);
    p->SetShowOnImageProfile(true);
    // Chosen from the Kelvin side so that the record holds a number that can be searched for,
    // whatever unit is current.
    const double threshold = KelvinToCurrentUnit(300.5);
    p->SetThreshold(true, threshold);
    const CString text = Write(*p);
    EXPECT_NE(-1, text.Find("300.5")) << "stored in Kelvin: " << text.GetString();
    // Each position is a 32-bit number with its low byte first.
    EXPECT_NE(-1, text.Find("markers binary {04 00 00 00 ff ff ff ff}")) << text.GetString();

    AnaProfObj back(&owner, 0, e_ProfLine, CRect(0, 0, 1, 1));
    // Has to be gone after reading: the record's markers replace the object's and are not added to
    // them.
    back.AddMarker(9);
    ReadInto(back, text);
    ASSERT_EQ(2, back.GetMarkerCount());
    EXPECT_EQ(4, back.GetMarker(0)->GetPosition());
    EXPECT_EQ(-1, back.GetMarker(1)->GetPosition());
    EXPECT_TRUE(back.GetShowOnImageProfile());
    EXPECT_DOUBLE_EQ(threshold, back.GetThreshold());
    EXPECT_EQ(p->GetPoints().size(), back.GetPoints().size());

    // A record without threshold or markers clears what the object had.
    auto plain = Profile(owner, {1, 2}, {30, 2});
    // The record has no keys for these two, so reading must reset them before it starts on the
    // keys.
    ReadInto(back, Write(*plain));
    EXPECT_FALSE(back.HasThreshold());
    EXPECT_EQ(0, back.GetMarkerCount());

    // Markers that are not whole 32-bit positions, and a threshold without a value, are the
    // stream's format error.
    for (const char* bad : {"markers binary {04 00 00 00 01 00}", "threshold\n{\n\tunit string {K}\n}"})
    {
        CString broken = text;
        const int at = broken.Find("\tindex");
        // Put in as a line of its own ahead of the index; the rest of the record stays well
        // formed, so only the added key can cause the error.
        broken.Insert(at, CString("\t") + bad + "\n");
        AnaProfObj target(&owner, 0, e_ProfLine, CRect(0, 0, 1, 1));
        EXPECT_TRUE(test::RaisesStreamError([&] { ReadInto(target, broken); })) << bad;
    }
}

TEST(AnaProfObj, ConstrainedTypesKeepTheirRowOrColumn)
{
    Owner owner;
    auto horizontal = Profile(owner, {2, 5}, {10, 5}, e_ProfHorizontal);
    // Only the x of (20, 30) is taken; y stays at the row of the line, 5.
    horizontal->AddPoint(CPoint(20, 30));
    EXPECT_EQ(5, horizontal->GetPoints().back().y);
    // The offset is (4, 9): x goes from 2 to 6 and the vertical part is dropped.
    ASSERT_TRUE(horizontal->MoveHandle(1, CPoint(2, 5), CPoint(0, 0), CPoint(4, 9)));
    EXPECT_EQ(6, horizontal->GetPoints().front().x);
    EXPECT_EQ(5, horizontal->GetPoints().front().y);

    auto vertical = Profile(owner, {4, 1}, {4, 9}, e_ProfVertical);
    vertical->AddPoint(CPoint(20, 30));
    EXPECT_EQ(4, vertical->GetPoints().back().x);
    EXPECT_EQ(30, vertical->GetPoints().back().y);
}

TEST(AnaProfObj, OnImageProfileCommandTogglesAndIsChecked)
{
    Owner owner;
    auto p = Profile(owner, {1, 1}, {9, 1});
    CString key, text;
    // Starts at a value the command does not give, so the 0 below must have been written.
    UINT flags = 99;
    ASSERT_TRUE(p->GetCommandInfo(AnaProfObj::kCommandOnImageProfile, key, text, flags));
    EXPECT_EQ(CString("QV000112"), key);
    EXPECT_EQ(0u, flags);
    p->ExecuteCommand(AnaProfObj::kCommandOnImageProfile);
    ASSERT_TRUE(p->GetCommandInfo(AnaProfObj::kCommandOnImageProfile, key, text, flags));
    // 8 is MF_CHECKED, so the value can go to a Windows menu as it is.
    EXPECT_EQ(8u, flags);
    EXPECT_EQ((Sent{{27, 6}}), owner.Sent());
    ASSERT_TRUE(p->GetCommandInfo(AnaProfObj::kCommandThreshold, key, text, flags));
    EXPECT_EQ(0u, flags);
    // An id the line does not offer is answered with false and no error.
    EXPECT_FALSE(p->GetCommandInfo(1018, key, text, flags));
    EXPECT_TRUE(p->TestState(AnaObject::e_StateDragUpdated));
}

TEST(AnaProfObj, OnImageProfileDrawsTheValuesBesideTheLine)
{
    Owner owner; // palette range 0 .. 100
    const int w = 64, h = 64;
    auto p = Profile(owner, {4, 40}, {44, 40});
    // Values rising along the line: the curve climbs away from it.
    for (int x = 0; x < 64; ++x)
        owner.temperatures[40 * 64 + x] = (x - 4) * 2.5;
    Compute(owner, *p);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so that bits[y * w + x] is the pixel at (x, y).
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bitsPointer = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bitsPointer, nullptr, 0);
    ASSERT_NE(nullptr, bitmap);
    const auto* bits = static_cast<const uint32_t*>(bitsPointer);
    CDC dc;
    dc.Attach(CreateCompatibleDC(nullptr));
    // The former bitmap is kept because it has to be selected back before the device context is
    // deleted.
    HGDIOBJ old = dc.SelectObject(bitmap);
    const auto paintedAbove = [&]
    {
        // Starts each count from a dark background, so that white pixels come from this drawing
        // and not from the one before.
        dc.FillSolidRect(0, 0, w, h, RGB(0, 0, 128));
        p->Draw(&dc, false, false);
        // GDI may hold drawing calls back; the bitmap's memory is complete only after this.
        GdiFlush();
        int count = 0;
        // Stops four rows above the line at 40, so the line itself is not counted. The mask below
        // leaves out the unused top byte of each pixel.
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < w; ++x)
                count += (bits[y * w + x] & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
        return count;
    };
    EXPECT_EQ(0, paintedAbove()) << "not shown";
    // One of two conditions; the curve also needs the object to be added, which follows
    // separately.
    p->SetShowOnImageProfile(true);
    EXPECT_EQ(0, paintedAbove()) << "not before the object is added";
    p->OnAdded();
    EXPECT_GT(paintedAbove(), 20) << "the curve and the bounds above the line";
    // Value 100 at x = 44 stands the band's height above the line, on the far end's bound (whose
    // last pixel the pen leaves out).
    EXPECT_EQ(0xFFFFFFu, bits[(41 - COnImageProfileDrawer::kBandHeight) * w + 44] & 0xFFFFFF);
    // The value at x = 24 is 50, half the palette range, so it stands at half the band's height.
    EXPECT_EQ(0xFFFFFFu, bits[(40 - COnImageProfileDrawer::kBandHeight / 2) * w + 24] & 0xFFFFFF)
        << "the middle value halfway up";
    CRect bounds;
    p->GetBoundingRect(bounds, &dc);
    EXPECT_LE(bounds.top, 40 - COnImageProfileDrawer::kBandHeight) << "the bounding rectangle holds the curve";
    // The bitmap must be out of the device context before DeleteObject can free it.
    dc.SelectObject(old);
    dc.DeleteDC();
    DeleteObject(bitmap);
}

TEST(AnaProfObj, DiagramsReadTheProfileTemperatures)
{
    Owner owner;
    auto p = Profile(owner, {0, 2}, {3, 2});
    auto* source = dynamic_cast<IDiagramObject*>(p.get());
    ASSERT_NE(nullptr, source);
    // Nothing has been calculated yet, so the values are fetched from the thermogram on demand:
    // 100 * 2 + x for x from 0 to 3.
    EXPECT_EQ((std::vector<double>{200, 201, 202, 203}), source->GetProfileTemperatures())
        << "before the document computed the profile";
    // After the new calculation a diagram must see the changed pixel and not the values handed out
    // before.
    owner.temperatures[2 * 64 + 1] = 7;
    Compute(owner, *p);
    EXPECT_EQ((std::vector<double>{200, 7, 202, 203}), source->GetProfileTemperatures());
}
} // namespace quarnet
