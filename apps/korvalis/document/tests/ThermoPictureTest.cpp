/*
 * Checks how a ThermoPicture keeps its bitmap, pixel values and filter results in step with the
 * thermogram it shows. Asking for the bitmap through Dib is what triggers rendering, so the tests
 * change something, look at the validity flags, then call Dib and see which parts were rebuilt.
 * The filter tests run image filters and object filters together: recording filters write to a
 * shared log that reveals their order, and correction filters leave known emissivity and ambient
 * values behind. Other tests cover clamped pixel queries and inputs from which no picture can be
 * made.
 */
#include "korvalis/filters/tests/support/CorrectionFilter.h"
#include "korvalis/document/ThermoPicture.h"

#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/tests/PictureTestImages.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/FilterRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace quarnet;
using namespace quarnet::testing;

namespace
{
// Each call acts as a draw: it brings the bitmap up to date before returning it. The result is
// null when the thermogram has no pixels yet.
CDIBWrapper* Dib(ThermoPicture& picture)
{
    return picture.GetThermoWithDib()->GetSolidDib();
}

// An analysis object of a given type and index, as the classes of the analysis would make.
class PlainObject : public AnaObject
{
public:
    using AnaObject::AnaObject;
};

// Owns the class infos that the objects are built on, so the fixture must be declared before the
// objects and outlive them.
struct ObjectFixture
{
    std::unique_ptr<AnaObject> Make(int type, int index)
    {
        infos.push_back(std::make_unique<AnaObjectClassInfoImpl<PlainObject>>("t", type, nullptr));
        return std::make_unique<PlainObject>(infos.back().get(), nullptr, index);
    }
    // Each info is allocated separately, so its address stays the same when the vector grows.
    std::vector<std::unique_ptr<AnaObjectClassInfo>> infos;
};

// Records which object it ran over and whether the per-pixel plane was on the thermogram.
class RecordingFilter : public AnaFilter
{
public:
    // The log is held by reference and must outlive the filter. Several filters may share one log,
    // which then gives the order across all of them.
    explicit RecordingFilter(std::vector<const AnaObject*>& log) : AnaFilter(nullptr), m_log(log) {}
    CString GetName() const override { return "Recording"; }
    void ApplyImage(double*, double*, int, int, FilterRun& run) override
    {
        // Image runs leave no entry in the log, so the log lists object runs only.
        sawPlane = run.thermo->m_pixelInfo != nullptr;
    }
    void ApplyPoint(AnaObject& object, double*, double*, int, int, FilterRun&) override { m_log.push_back(&object); }
    void ApplyLine(AnaObject& object, double*, double*, int, int, FilterRun&) override { m_log.push_back(&object); }
    void ApplyArea(AnaObject& object, double*, double*, int, int, FilterRun&) override { m_log.push_back(&object); }
    // Starts as true, so a later false proves that ApplyImage ran and found no plane.
    bool sawPlane = true;

private:
    std::vector<const AnaObject*>& m_log;
};
} // namespace

TEST(ThermoPicture, PaletteEventReplacesOnlyTheColourTableRangeEventRerenders)
{
    CRefcountPtr<ThermoPicture> picture = ThermoPicture::CreateFromThermo(RampThermo(16, 4));
    ASSERT_TRUE(picture);
    CDIBWrapper* dib = Dib(*picture);
    ASSERT_NE(dib, nullptr);
    // With 8 bits the pixels are indices into the colour table. That is why new colours need only
    // a new table, while a new range changes the indices themselves.
    ASSERT_EQ(dib->GetBitCount(), 8);
    // The mark made from this byte with XOR 0x55 differs from it whatever its value, for example
    // 0x00 becomes 0x55.
    const BYTE rendered = dib->GetBits()[0];
    const RGBQUAD entry = TableEntry(*dib, 7);

    // Marks in the pixels and in the table show what the next draw rebuilds.
    dib->GetBits()[0] = BYTE(rendered ^ 0x55);
    // RGBQUAD lists blue, green, red, so this mark has a red of 3, the value looked for at the
    // end.
    TableEntry(*dib, 7) = RGBQUAD{1, 2, 3, 0};
    picture->GetPalScale().FireChanged(PalScaleEventData::kPalette, nullptr);
    EXPECT_TRUE(picture->IsDibValid());
    EXPECT_FALSE(picture->IsPaletteValid());
    // The bitmap object is reused. The marked pixel survives this draw and the marked table entry
    // does not, so only the table was rebuilt.
    ASSERT_EQ(Dib(*picture), dib);
    EXPECT_EQ(dib->GetBits()[0], BYTE(rendered ^ 0x55));
    EXPECT_EQ(TableEntry(*dib, 7).rgbRed, entry.rgbRed);
    EXPECT_EQ(TableEntry(*dib, 7).rgbGreen, entry.rgbGreen);
    EXPECT_EQ(TableEntry(*dib, 7).rgbBlue, entry.rgbBlue);

    // The table is marked again because the last draw restored it. After the range event the
    // opposite must hold: the pixel is restored and this mark stays.
    TableEntry(*dib, 7) = RGBQUAD{1, 2, 3, 0};
    picture->GetPalScale().FireChanged(PalScaleEventData::kRange, nullptr);
    EXPECT_FALSE(picture->IsDibValid());
    ASSERT_EQ(Dib(*picture), dib);
    EXPECT_EQ(dib->GetBits()[0], rendered);
    EXPECT_EQ(TableEntry(*dib, 7).rgbRed, 3); // the colours were current
}

TEST(ThermoPicture, ResizedThermogramGetsANewBitmapOfItsSize)
{
    // The test keeps its own reference to the thermogram, so it can change the data underneath the
    // picture.
    CRefcountPtr<CThermo> thermo = RampThermo(8, 6);
    CRefcountPtr<ThermoPicture> picture = ThermoPicture::CreateFromThermo(thermo);
    ASSERT_EQ(Dib(*picture)->GetWidth(), 8);
    // The image type filled the thermogram again, smaller.
    thermo->FreeBuffers();
    CRefcountPtr<CThermo> smaller = RampThermo(5, 3);
    thermo->m_width = 5;
    thermo->m_height = 3;
    // The 15 values are 5 x 3, allocated from the thermogram's own allocator and copied from the
    // smaller ramp.
    thermo->m_temperatures = thermo->m_allocator->AllocDoubles(15);
    std::copy(smaller->m_temperatures, smaller->m_temperatures + 15, thermo->m_temperatures);
    // The fields were written directly, so the picture is told here that its bitmap no longer
    // fits.
    picture->Invalidate(0);
    CDIBWrapper* dib = Dib(*picture);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->GetWidth(), 5);
    EXPECT_EQ(dib->GetHeight(), 3);
}

TEST(ThermoPicture, PixelQueriesClampToTheImage)
{
    // The value x + 10 * y shows the column and row that were read: (9, 1) is pulled back to
    // column 3 of row 1 and gives 13.
    CRefcountPtr<ThermoPicture> picture =
        ThermoPicture::CreateFromThermo(TemperatureThermo(4, 3, [](int x, int y) { return x + 10.0 * y; }));
    struct Case
    {
        CPoint point;
        double value;
    } cases[] = {{{1, 1}, 11}, {{-5, -5}, 0}, {{9, 1}, 13}, {{2, 99}, 22}, {{100, 100}, 23}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(picture->GetPixelValue(c.point), c.value) << c.point.x << "," << c.point.y;

    ThermoPixelInfo info;
    picture->GetThermo()->m_emissivity = 0.9;
    // Without a per-pixel plane the call returns false but still fills in the emissivity of the
    // whole thermogram.
    EXPECT_FALSE(picture->GetPixelInfo(CPoint(1, 1), info));
    EXPECT_DOUBLE_EQ(info.emissivity, 0.9);
    ASSERT_TRUE(picture->GetThermo()->AllocPixelInfo());
    // Index 11 is 2 * 4 + 3, the last pixel of the 4 x 3 image, to which the point (50, 50) is
    // clamped.
    picture->GetThermo()->m_pixelInfo[11] = ThermoPixelInfo{0.5, 7};
    EXPECT_TRUE(picture->GetPixelInfo(CPoint(50, 50), info));
    EXPECT_DOUBLE_EQ(info.emissivity, 0.5);
    EXPECT_DOUBLE_EQ(info.ambient, 7);
}

TEST(ThermoPicture, EmptyAndUnloadablePictures)
{
    CRefcountPtr<CThermo> empty = CThermo::Create();
    EXPECT_FALSE(ThermoPicture::CreateFromThermo(empty));
    EXPECT_FALSE(ThermoPicture::CreateFromThermo(nullptr));
    EXPECT_FALSE(ThermoPicture::Create(TestImage::Make("bad", 0, "single", false)));

    // A file that holds no infrared image.
    const CString path = CString(std::getenv("QUARNET_ROOT")) + "/not-an-image.txt";
    if (FILE* f = std::fopen(path.GetString(), "wb"))
    {
        std::fputs("hello", f);
        std::fclose(f);
    }
    EXPECT_FALSE(ThermoPicture::CreateFromFile(path));

    // A frame that knows its size but has no pixels yet draws as its background, reads 0.
    CRefcountPtr<ThermoPicture> frame = ThermoPicture::Create(TestImage::Make("f"));
    // Creation succeeds here, unlike with the empty thermogram above, so code that draws must
    // expect a picture whose bitmap is null.
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->IsEmpty());
    EXPECT_EQ(frame->GetPixelValue(CPoint(1, 1)), 0.0);
    EXPECT_EQ(Dib(*frame), nullptr);
}

TEST(ThermoPicture, ObjectFiltersRunAreasThenLinesThenPointsByIndex)
{
    ObjectFixture f;
    std::vector<const AnaObject*> log;
    AnaFilterList objectList;
    objectList.Add(std::make_unique<RecordingFilter>(log));
    // Spots (1), a line (3 family: 2), areas (8 family: 9, 8), a ruler (12) with filters; an area
    // without filters still takes part (it computes its values), the ruler never does.
    auto spot2 = f.Make(1, 2), spot1 = f.Make(1, 1), line = f.Make(2, 1), area2 = f.Make(9, 2), area1 = f.Make(8, 1),
         ruler = f.Make(12, 1), unfiltered = f.Make(8, 0);
    for (AnaObject* o : {spot2.get(), spot1.get(), line.get(), area2.get(), area1.get(), ruler.get()})
        o->SetFilterList(&objectList);
    // The input order is mixed on purpose, so the expected order can only come from sorting.
    const std::vector<AnaObject*> objects{spot2.get(), spot1.get(), line.get(),      area2.get(),
                                          area1.get(), ruler.get(), unfiltered.get()};
    // Areas are ordered by index and not by type: index 0, then 1, then 2, although the last has
    // type 9. The ruler is dropped.
    const std::vector<AnaObject*> expected{unfiltered.get(), area1.get(), area2.get(), line.get(), spot1.get(),
                                           spot2.get()};
    EXPECT_EQ(ThermoPicture::CollectFilterObjects(objects), expected);

    CRefcountPtr<ThermoPicture> picture = ThermoPicture::CreateFromThermo(RampThermo(4, 3));
    ASSERT_TRUE(picture->GetThermo()->AllocPixelInfo());
    ThermoPixelInfo* plane = picture->GetThermo()->m_pixelInfo;
    AnaFilterList imageList;
    auto recording = std::make_unique<RecordingFilter>(log);
    // The raw pointer is taken before the move and stays usable while imageList owns the filter.
    RecordingFilter* image = recording.get();
    imageList.Add(std::move(recording));
    picture->GetThermo()->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
    imageList.Add(test::MakeCorrection(picture->GetThermo(), 0.8, 5.0));
    FilterOutsideAccessNull access;
    picture->ApplyAllFilters(objects, &imageList, &access, 0, 0);
    // The area without filters of its own runs an empty chain, which records nothing.
    EXPECT_EQ(log, std::vector<const AnaObject*>(expected.begin() + 1, expected.end()));
    // The per-pixel plane was off during the image run and is back; the parameters follow the
    // image's emissivity filter.
    EXPECT_FALSE(image->sawPlane);
    EXPECT_EQ(picture->GetThermo()->m_pixelInfo, plane);
    EXPECT_DOUBLE_EQ(picture->GetThermo()->m_emissivity, 0.8);
    EXPECT_DOUBLE_EQ(picture->GetThermo()->m_ambient, 5.0);

    log.clear();
    // With 1 in place of 0 the plane stays on during the image run. The flag was false after the
    // first run, so true shows that the filter ran again.
    picture->ApplyAllFilters(objects, &imageList, &access, 1, 0);
    EXPECT_TRUE(image->sawPlane);
}

TEST(ThermoPicture, FiltersInAreaResetToTheImageFilteredValuesFirst)
{
    CRefcountPtr<ThermoPicture> picture = ThermoPicture::CreateFromThermo(RampThermo(6, 4));
    CThermo& thermo = *picture->GetThermo();
    ASSERT_NE(thermo.m_imageFiltered, nullptr);
    // The bitmap is rendered first, so that the loss of validity checked at the end means
    // something.
    ASSERT_NE(Dib(*picture), nullptr);
    ASSERT_TRUE(picture->IsDibValid());
    ASSERT_TRUE(thermo.AllocPixelInfo());
    // Object filters had changed every displayed value.
    for (int i = 0; i < 24; ++i)
    {
        thermo.m_temperatures[i] = -1;
        thermo.m_pixelInfo[i] = ThermoPixelInfo{0.1, 0};
    }
    AnaFilterList imageList;
    thermo.m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
    imageList.Add(test::MakeCorrection(&thermo, 0.7, 3.0));
    FilterOutsideAccessNull access;
    // Right and bottom are exclusive and the right edge is cut to the image, so 100 means columns
    // 1 to 5 and the rows are 1 and 2. That makes 10 of the 24 pixels.
    picture->ApplyFiltersInArea(CRect(1, 1, 100, 3), {}, &imageList, &access);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const size_t i = size_t(y) * 6 + size_t(x);
            const bool inside = x >= 1 && y >= 1 && y < 3;
            // Inside the area the marker -1 is replaced from m_imageFiltered. Outside it must
            // remain, or the call has touched too much.
            EXPECT_EQ(thermo.m_temperatures[i], inside ? thermo.m_imageFiltered[i] : -1) << x << "," << y;
            EXPECT_DOUBLE_EQ(thermo.m_pixelInfo[i].emissivity, inside ? 0.7 : 0.1) << x << "," << y;
        }
    // The value for the whole thermogram follows the filter too, even though only an area was
    // processed.
    EXPECT_DOUBLE_EQ(thermo.m_emissivity, 0.7);
    // The displayed values changed: the next draw renders the pixels again.
    EXPECT_FALSE(picture->IsDibValid());
}
