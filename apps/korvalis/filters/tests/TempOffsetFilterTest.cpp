// Temperature-offset filters: how a run's offset is applied and recorded, the reference pair of the
// main offset, the offset text, the stored record and the class infos.
#include "afx/Wnd.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterTempOffset.h"
#include "korvalis/filters/FilterRun.h"
#include "korvalis/filters/TempOffsetChain.h"
#include "korvalis/filters/TempOffsetScripts.h"
#include "korvalis/filters/tests/support/LogCapture.h"
#include "korvalis/probes/ObjectMeasurement.h"
#include "testsupport/ModalScript.h"
#include "testsupport/Seeds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quarnet;

namespace
{
// The pixels lie row by row, so index = y * 5 + x: index 6 is column 1 of row 1 and the marker,
// index 7, is its right neighbour. The object test picks its rectangle by this layout, so a change
// of size or marker index must be carried over there.
constexpr int kWidth = 5;
constexpr int kHeight = 4;
// The pixel that holds the no-value marker.
constexpr int kMarkerIndex = 7;

// A thermogram whose temperature at index i is 20 + i, with the marker at kMarkerIndex.
CRefcountPtr<CThermo> MakeThermo()
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = kWidth;
    thermo->m_height = kHeight;
    // No image type: the arrays are set up by hand.
    thermo->m_allocator = &CThermo::DefaultAllocator();
    // Both arrays come from the allocator set just above, so that assignment has to stay ahead of
    // these calls.
    thermo->m_temperatures = thermo->m_allocator->AllocDoubles(kWidth * kHeight);
    // This array is allocated but not filled; the object test reads it only after a filter pass
    // has run.
    thermo->m_imageFiltered = thermo->m_allocator->AllocDoubles(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i)
        thermo->m_temperatures[i] = 20.0 + i;
    // This must follow the loop, which would otherwise overwrite the marker with 27.
    thermo->m_temperatures[kMarkerIndex] = InvalidTemperature();
    return thermo;
}

// Temperature type with the flag set is also what a loaded "delta" key yields, so such offsets
// survive saving with type and flag unchanged.
FilterTempOffsetParams Constant(double offset)
{
    FilterTempOffsetParams params;
    params.offset = t_value(offset, e_PixelTemperature, true);
    return params;
}

// The script is chosen, but the constant stays beside it. Tests give the constant a value of its
// own where they need to tell a fallback from a script result.
FilterTempOffsetParams Script(const char* script, double constant = 0.0)
{
    FilterTempOffsetParams params = Constant(constant);
    params.use_script = 1;
    params.script = script;
    return params;
}

// Area 1 (index 0) measures 30; temperatures convert to ten times their value.
class Access : public FilterOutsideAccess
{
public:
    // The thermogram is held as a plain pointer without a reference, so the test's own
    // CRefcountPtr has to outlive this object.
    explicit Access(CThermo* thermo = nullptr) : m_thermo(thermo) {}
    CThermo* GetThermo() override { return m_thermo; }
    bool GetMeasurement(const ObjectMeasurementKey& id, double* value) override
    {
        if (id.kind != ObjectMeasurementKey::e_Area || id.index != 0)
            return false;
        // A null target is accepted, so a caller can ask whether the measurement exists without
        // fetching it.
        if (value)
            *value = 30.0;
        return true;
    }
    bool TemperaturesToIntensities(const ObjectMeasurementKey& id, const double* temperatures, int count,
                                   double* intensities) override
    {
        // The id is noted before the refusal below, so the list also holds requests that failed.
        converted.push_back(id);
        if (!canConvert)
            return false;
        for (int i = 0; i < count; ++i)
            intensities[i] = 10.0 * temperatures[i];
        return true;
    }
    // Tests clear this to make the conversion fail while the measurement itself still succeeds.
    bool canConvert = true;
    std::vector<ObjectMeasurementKey> converted;

private:
    CThermo* m_thermo;
};

class Area : public AnaObject
{
public:
    // The rectangle is the only thing that sets one Area apart from another; CopyPixels reads it
    // back through GetRect.
    explicit Area(const CRect& rect) : AnaObject(nullptr, 0, e_HistRect, rect) {}
    void CopyPixels(double* target, const double* source, int targetRow, int sourceRow, const CRect&) override
    {
        const CRect r = GetRect();
        // Right and bottom are exclusive: CRect(1, 1, 3, 2) copies columns 1 and 2 of row 1 and
        // nothing else. Source and target are indexed with separate row lengths but the same x and
        // y.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                target[y * targetRow + x] = source[y * sourceRow + x];
    }
};

// Opens the record under the name "filters" and leaves the contents to Save. LoadRecord mirrors
// this by consuming the name before it calls Load.
CString Record(const AnaFilterList& chain)
{
    COStreamText out;
    out.BeginRecordOut("filters");
    chain.Save(&out);
    return out.GetString();
}

void LoadRecord(AnaFilterList& chain, const CString& text)
{
    CIStreamText in;
    in.OpenFromString(text, "test");
    CString name;
    // A failed ASSERT returns from this helper only; the calling test goes on with a chain that
    // was not loaded.
    ASSERT_TRUE(in.BeginRecordIn(name));
    chain.Load(&in, nullptr);
}

// The cast is to a reference, so a filter of another class throws std::bad_cast instead of
// yielding null. The main offset's class passes too, which the seed test relies on. The index must
// be within the chain.
AnaFilterTempOffset& OffsetAt(const AnaFilterList& chain, int index)
{
    return dynamic_cast<AnaFilterTempOffset&>(*chain.GetAt(index));
}

} // namespace

TEST(TempOffsetFilter, OffsetsAboveTheThresholdMovePixelsEveryNonZeroOffsetIsRecorded)
{
    struct Case
    {
        double offset;
        bool moves;
    };
    // The threshold works on the magnitude and is exclusive: 0.00001 in either direction is still
    // too small, 0.0000101 is enough. The zero case separates "too small to move pixels" from
    // "nothing to record".
    const Case cases[] = {{0.000005, false}, {-0.00001, false}, {0.0000101, true}, {-2.5, true}, {0.0, false}};
    for (const Case& c : cases)
    {
        CRefcountPtr<CThermo> thermo = MakeThermo();
        AnaFilterList chain;
        chain.Add(new AnaFilterTempOffset(Constant(c.offset)));
        chain.ApplyToImage(*thermo, nullptr);
        for (int i = 0; i < kWidth * kHeight; ++i)
        {
            // The marker is checked apart because an offset added to it would turn it into an
            // ordinary, wrong temperature.
            if (i == kMarkerIndex)
                EXPECT_TRUE(IsInvalidTemperature(thermo->m_temperatures[i])) << c.offset << ": the marker stays";
            else
                EXPECT_EQ(20.0 + i + (c.moves ? c.offset : 0.0), thermo->m_temperatures[i]) << c.offset << " " << i;
        }
        // The record holds the exact offset even where the pixels stayed put, so 0.000005 is
        // reported although no temperature changed.
        EXPECT_EQ(c.offset, GetChainTempOffset(&chain)) << c.offset;
        // The summed offset reads 0 both for a missing record and for a record of zero, so the
        // presence of the record is checked on its own.
        EXPECT_EQ(c.offset != 0.0, chain.GetMetadata(FilterTempOffsetMetadata::kKey) != nullptr)
            << c.offset << ": a zero offset leaves no record";
    }
}

TEST(TempOffsetFilter, BelowTheThresholdNeitherValuesNorWorkAreWritten)
{
    // The two fill values differ from each other and from anything the filter would compute, so a
    // stray write or a copy between the buffers shows up.
    std::vector<double> values(kWidth * kHeight, 5.0), work(kWidth * kHeight, -1.0);
    AnaFilterList chain;
    AnaFilterTempOffset filter(Constant(0.000005));
    // The filter is called directly with a hand-made run instead of through the chain; the chain
    // serves only as the place where the offset is recorded.
    FilterRun run(&chain, nullptr, nullptr, 0, nullptr, nullptr);
    filter.ApplyImage(values.data(), work.data(), kWidth, kHeight, run);
    EXPECT_EQ(std::vector<double>(kWidth * kHeight, 5.0), values);
    EXPECT_EQ(std::vector<double>(kWidth * kHeight, -1.0), work);
    EXPECT_EQ(0.000005, GetChainTempOffset(&chain));

    // Without recording (a pass the chain does not record) the offset still applies.
    AnaFilterTempOffset three(Constant(3.0));
    // The same run is reused with recording switched off. The values go from 5 to 8, while the
    // record keeps the first filter's 0.000005 instead of growing to 3.000005.
    run.SetRecordMetadata(0);
    three.ApplyImage(values.data(), work.data(), kWidth, kHeight, run);
    EXPECT_EQ(8.0, values[0]);
    EXPECT_EQ(0.000005, GetChainTempOffset(&chain));
}

TEST(TempOffsetFilter, TwoFiltersSumAndEachRunStartsAfresh)
{
    CRefcountPtr<CThermo> thermo = MakeThermo();
    AnaFilterList chain;
    chain.Add(new AnaFilterTempOffset(Constant(1.5)));
    // The main offset's class adds to the same record as the ordinary filter: 1.5 + 2.0 = 3.5, and
    // pixel 0 goes from 20 to 23.5.
    chain.Add(new AnaFilterTempOffsetConst(Constant(2.0)));
    chain.ApplyToImage(*thermo, nullptr);
    EXPECT_EQ(23.5, thermo->m_temperatures[0]);
    EXPECT_EQ(3.5, GetChainTempOffset(&chain));
    chain.ApplyToImage(*thermo, nullptr);
    // Without the reset the second run would add to the first and report 7.
    EXPECT_EQ(3.5, GetChainTempOffset(&chain)) << "the record is reset before each run";
}

TEST(TempOffsetFilter, AnObjectsOffsetReachesOnlyItsPixels)
{
    CRefcountPtr<CThermo> thermo = MakeThermo();
    AnaFilterList image;
    // The image pass comes first even though its chain is empty: MakeThermo leaves m_imageFiltered
    // unfilled, and index 8, which the area does not copy, is expected to hold 28 below.
    image.ApplyToImage(*thermo, nullptr);
    // Covers indices 6 and 7, an ordinary pixel and the marker; index 8 is the first one past the
    // right edge.
    Area area(CRect(1, 1, 3, 2));
    AnaFilterList own;
    own.Add(new AnaFilterTempOffset(Constant(10.0)));
    own.ApplyToObject(area, &image, *thermo, nullptr, false);
    EXPECT_EQ(20.0 + 6 + 10, thermo->m_imageFiltered[6]);
    EXPECT_TRUE(IsInvalidTemperature(thermo->m_imageFiltered[kMarkerIndex])) << "the marker inside the area stays";
    EXPECT_EQ(20.0 + 8, thermo->m_imageFiltered[8]) << "outside the area";
    // The object's offset is recorded in the object's own chain, the one that ran.
    EXPECT_EQ(10.0, GetChainTempOffset(&own));
}

TEST(TempOffsetFilter, ScriptsAndTheirFallbackToTheConstant)
{
    struct Case
    {
        const char* what;
        FilterTempOffsetParams params;
        // The offset expected both in pixel 0 and in the chain's record. The constant is 7 in
        // every case, so 2 can only come from the table and 7 only from the fallback.
        double applied;
    };
    // Area 1 measures 30: the stepwise table gives 2.
    const Case cases[] = {
        {"table", Script("table area 1 max 20:1 30:2", 7.0), 2.0},
        {"empty script", Script("", 7.0), 7.0},
        {"broken script", Script("table area 1 max 20:1", 7.0), 7.0},
        {"constant chosen, script kept",
         []
         {
             auto p = Script("table area 1 max 20:1 30:2", 7.0);
             // The script text stays and would give 2, so this case shows that use_script alone
             // decides.
             p.use_script = 0;
             return p;
         }(),
         7.0},
    };
    for (const Case& c : cases)
    {
        CRefcountPtr<CThermo> thermo = MakeThermo();
        // A table needs a measurement to look up, so the run gets an access; area 1 measures 30,
        // which hits the pair 30:2.
        Access access(thermo);
        AnaFilterList chain;
        chain.Add(new AnaFilterTempOffset(c.params));
        chain.ApplyToImage(*thermo, &access);
        EXPECT_EQ(20.0 + c.applied, thermo->m_temperatures[0]) << c.what;
        EXPECT_EQ(c.applied, GetChainTempOffset(&chain)) << c.what;
    }
}

TEST(TempOffsetFilter, AReferenceMainOffsetRecordsThePairAndChangesNoTemperature)
{
    CRefcountPtr<CThermo> thermo = MakeThermo();
    thermo->m_presence |= 0x40000000u; // the format applies an intensity offset
    Access access(thermo);
    AnaFilterList image;
    // The constant is left at 0, so nothing but the reference could move a pixel or add to the
    // text.
    image.Add(new AnaFilterTempOffsetConst(Script("reference area 1 max 35")));
    EXPECT_TRUE(image.HasReferenceOffset());
    image.ApplyToImage(*thermo, &access);
    EXPECT_EQ(20.0, thermo->m_temperatures[0]);
    double measured = 0, reference = 0;
    // The pair is stored by the run above, so this call has to come after ApplyToImage.
    EXPECT_TRUE(image.GetIntensityOffset(measured, reference));
    EXPECT_EQ(30.0, measured);
    EXPECT_EQ(35.0, reference);
    EXPECT_EQ(CString("30.0->35.0") + PrepareUnit(ValueUnit(thermo)), FormatTemperatureOffset(&image, thermo));

    ObjectMeasurementKey id;
    ASSERT_TRUE(image.GetReferencePair(access, id, measured, reference));
    EXPECT_EQ(ObjectMeasurementKey::e_Area, id.kind);
    // Scripts count objects from 1 and keys from 0, so "area 1" becomes index 0.
    EXPECT_EQ(0, id.index);

    // intensity(reference) - intensity(measured), from the chain or else from the parent chain.
    AnaFilterList object;
    // The access converts at ten times the temperature: 35 gives 350, 30 gives 300, and the
    // difference is 50.
    EXPECT_EQ(50.0, GetReferenceIntensityOffset(&image, nullptr, access));
    // The object's chain is empty, so the pair comes from the parent chain; with no parent, the
    // next line gets 0.
    EXPECT_EQ(50.0, GetReferenceIntensityOffset(&object, &image, access));
    EXPECT_EQ(0.0, GetReferenceIntensityOffset(&object, nullptr, access));
    ASSERT_FALSE(access.converted.empty());
    // The conversion must be asked for the measured object itself, not for the image as a whole.
    EXPECT_EQ(id, access.converted.back());
    access.canConvert = false;
    // A failed conversion yields no offset at all, although the pair is still known.
    EXPECT_EQ(0.0, GetReferenceIntensityOffset(&image, nullptr, access));

    // A table in the main offset is no reference; nor is a reference in an ordinary filter.
    AnaFilterList table, ordinary;
    table.Add(new AnaFilterTempOffsetConst(Script("table area 1 max 20:1 30:2")));
    ordinary.Add(new AnaFilterTempOffset(Script("reference area 1 max 35")));
    EXPECT_FALSE(table.HasReferenceOffset());
    EXPECT_FALSE(ordinary.HasReferenceOffset());
    // The ordinary filter has the same script as the main offset above and still gives no pair:
    // the filter's class counts, not only the script.
    EXPECT_FALSE(ordinary.GetReferencePair(access, id, measured, reference));
}

TEST(TempOffsetFilter, AStoredReferenceOnAFormatThatCannotApplyItClaimsNoCorrection)
{
    // The script compiles without access, as a stored one does; the image's format has no
    // reference correction.
    CRefcountPtr<CThermo> thermo = MakeThermo();
    Access access(thermo);
    AnaFilterList image;
    // The constructor receives no access, so the script cannot be checked against the image format
    // at this point.
    image.Add(new AnaFilterTempOffsetConst(Script("reference area 1 max 35")));
    image.ApplyToImage(*thermo, &access);
    EXPECT_EQ(20.0, thermo->m_temperatures[0]);
    double measured = 0, reference = 0;
    EXPECT_FALSE(image.GetIntensityOffset(measured, reference));
    // Find gives -1 when the arrow is absent, so the text shows no measured and reference values.
    EXPECT_EQ(-1, FormatTemperatureOffset(&image, thermo).Find("->")) << FormatTemperatureOffset(&image, thermo);
    ObjectMeasurementKey id;
    EXPECT_FALSE(image.GetReferencePair(access, id, measured, reference));
    EXPECT_EQ(0.0, GetReferenceIntensityOffset(&image, nullptr, access));
    // Entering it is refused with the reason.
    CString error;
    // The same text is now checked with an access that hands out the thermogram, so the format can
    // be taken into account and the script is refused before it is stored.
    EXPECT_FALSE(ValidateOffsetScript("reference area 1 max 35", true, &access, error));
    EXPECT_EQ(CString("Reference correction is not implemented for this image format."), error);
}

TEST(TempOffsetFilter, FiltersReferToTheMeasurementOfTheirScript)
{
    // The first member is the same in all three keys, so they differ only in index and kind.
    const ObjectMeasurementKey area1{31, 0, ObjectMeasurementKey::e_Area};
    const ObjectMeasurementKey area2{31, 1, ObjectMeasurementKey::e_Area};
    const ObjectMeasurementKey spot1{31, 0, ObjectMeasurementKey::e_Spot};
    AnaFilterTempOffset table(Script("table area 1 max 20:1 30:2"));
    // With 0 as the first argument the key is compared: "area 1" matches index 0 of kind area, and
    // neither the second area nor a spot with the same index.
    EXPECT_TRUE(table.RefersToObject(0, &area1));
    EXPECT_FALSE(table.RefersToObject(0, &area2));
    EXPECT_FALSE(table.RefersToObject(0, &spot1));
    // With 1 the key is not needed; the answer is whether the filter refers to a measurement at
    // all. A constant and a script that does not compile both say no below.
    EXPECT_TRUE(table.RefersToObject(1, nullptr));
    EXPECT_FALSE(table.RefersToObject(2, &area1));
    AnaFilterTempOffset constant(Constant(1.0));
    EXPECT_FALSE(constant.RefersToObject(1, nullptr));
    AnaFilterTempOffset broken(Script("table area 1 max"));
    EXPECT_FALSE(broken.RefersToObject(1, nullptr));
}

TEST(TempOffsetFilter, TheOffsetText)
{
    // The unit text is computed the same way as in the code under test, so the expected strings
    // hold whichever unit is current.
    const CString unit = PrepareUnit(ValueUnit(nullptr));
    struct Case
    {
        double offset; // 0: no offset filter
        bool pair;
        CString text;
    };
    const Case cases[] = {
        {0.0, false, "0.0" + unit},
        {2.5, false, "+2.5" + unit},
        {-1.0, false, "-1.0" + unit},
        {0.0, true, "30.0->35.0" + unit},
        {2.0, true, "30.0->35.0" + unit + " +2.0" + unit},
    };
    for (const Case& c : cases)
    {
        AnaFilterList chain;
        // The records are set by hand, without a run, so the text depends on the metadata alone.
        // Zero stands for no record here, just as a zero offset leaves none after a run.
        if (c.offset != 0.0)
            chain.SetMetadata(FilterTempOffsetMetadata::kKey, new FilterTempOffsetMetadata(c.offset));
        if (c.pair)
        {
            CRefcountPtr<FilterIntensityOffsetMetadata> pair = new FilterIntensityOffsetMetadata;
            pair->Set(30.0, 35.0);
            chain.SetMetadata(FilterIntensityOffsetMetadata::kKey, pair);
        }
        EXPECT_EQ(c.text, FormatTemperatureOffset(&chain, nullptr)) << c.offset << " " << c.pair;
    }
    // A record that was reset counts as none.
    AnaFilterList chain;
    CRefcountPtr<FilterIntensityOffsetMetadata> pair = new FilterIntensityOffsetMetadata;
    pair->Set(30.0, 35.0);
    chain.SetMetadata(FilterIntensityOffsetMetadata::kKey, pair);
    // The pair was set just before, so without the reset the text would read 30.0->35.0 instead of
    // a plain zero.
    chain.ResetMetadata();
    EXPECT_EQ("0.0" + unit, FormatTemperatureOffset(&chain, nullptr));
}

TEST(TempOffsetFilter, DeltaIsStoredInKelvinAndReadInTheCurrentUnit)
{
    CString record;
    {
        // The inner block ends the Kelvin scope before the Fahrenheit one begins; only the record
        // text outlives it.
        test::TemperatureSettingsScope kelvin("K");
        AnaFilterList chain;
        chain.Add(new AnaFilterTempOffset(Constant(2.0)));
        record = Record(chain);
    }
    // The leading tab and the line end make this match the key alone; a bare "offset" would also
    // be found inside the tag filter_tempoffset.
    EXPECT_EQ(-1, record.Find("\toffset\n"))
        << "a temperature difference is all \"delta\" says: " << record.GetString();
    test::TemperatureSettingsScope fahrenheit("F");
    AnaFilterList chain;
    LoadRecord(chain, record);
    ASSERT_EQ(1, chain.GetCount());
    // A difference is scaled but not shifted: 2 * 1.8 = 3.6, with no 32 added. An offset converted
    // as an absolute temperature would fail here.
    EXPECT_DOUBLE_EQ(3.6, OffsetAt(chain, 0).GetParams().offset.GetValue());
    EXPECT_TRUE(OffsetAt(chain, 0).GetParams().offset.GetFlag());
    // Written back under Fahrenheit, it still says 2 Kelvin.
    AnaFilterList again;
    // Were 3.6 written as it stands and read as Kelvin, this round trip would give 6.48.
    LoadRecord(again, Record(chain));
    EXPECT_DOUBLE_EQ(3.6, OffsetAt(again, 0).GetParams().offset.GetValue());
}

TEST(TempOffsetFilter, OtherOffsetsKeepTheirScaleAndTheLaterKeyWins)
{
    FilterTempOffsetParams params = Script("table area 1 max 20:1 30:2");
    // Counts without the flag cannot be expressed as a temperature difference, so the record
    // carries the full "offset" key in addition to "delta".
    params.offset = t_value(7.0, e_PixelCounts, false);
    AnaFilterList chain;
    chain.Add(new AnaFilterTempOffset(params));
    const CString record = Record(chain);
    // Load takes whichever key comes last, so Save has to write "offset" after "delta" or the
    // scale would be lost.
    ASSERT_LT(record.Find("delta"), record.Find("\toffset\n")) << record.GetString();
    AnaFilterList loaded;
    LoadRecord(loaded, record);
    const FilterTempOffsetParams& back = OffsetAt(loaded, 0).GetParams();
    EXPECT_EQ(params.offset, back.offset) << "\"offset\" follows \"delta\" and wins";
    EXPECT_EQ(params.script, back.script);
    EXPECT_EQ(1, back.use_script);
    ASSERT_TRUE(OffsetAt(loaded, 0).GetCalculator()) << "the script compiles again";

    // A record whose "delta" comes last takes the delta.
    AnaFilterList deltaLast;
    // Written by hand because Save puts the keys in the other order. The 7 is read first, then the
    // delta replaces value, type and flag together.
    LoadRecord(deltaLast, "filters\n{\nfilter_tempoffset\n{\noffset\n{\nvalue double {7}\ntype int {4}\n"
                          "flag bool {false}\n}\ndelta double {1.5}\n}\n}\n");
    ASSERT_EQ(1, deltaLast.GetCount());
    EXPECT_EQ(t_value(1.5, e_PixelTemperature, true), OffsetAt(deltaLast, 0).GetParams().offset);
}

TEST(TempOffsetFilter, AStoredScriptThatNoLongerCompilesIsReportedAndTheConstantApplies)
{
    // "delta" 2 and a table of one pair, which no longer compiles.
    FilterTempOffsetParams params = Script("table area 1 max 20:1", 2.0);
    AnaFilterList chain;
    chain.Add(new AnaFilterTempOffset(params));
    const CString record = Record(chain);
    test::LogCapture log;
    // The length is taken after the filter was built and saved, so only text logged by the load
    // itself is searched.
    const size_t before = log.Read().size();
    AnaFilterList loaded;
    LoadRecord(loaded, record);
    const std::string added = log.Read().substr(before);
    EXPECT_NE(std::string::npos, added.find("Table must contain at least two entries.")) << added;
    EXPECT_NE(std::string::npos, added.find("the constant offset applies")) << added;

    CRefcountPtr<CThermo> thermo = MakeThermo();
    // No access is needed: the script was refused, so nothing is measured and 20 + 2 = 22 results.
    loaded.ApplyToImage(*thermo, nullptr);
    EXPECT_EQ(22.0, thermo->m_temperatures[0]);

    // A script that compiles, or none chosen, is loaded without a word.
    AnaFilterList good;
    good.Add(new AnaFilterTempOffset(Script("table area 1 max 20:1 30:2")));
    FilterTempOffsetParams unused = Script("table area 1 max 20:1");
    // This is the same one-pair table that was reported above; since it is not chosen, loading it
    // must stay silent.
    unused.use_script = 0;
    good.Add(new AnaFilterTempOffset(unused));
    const CString goodRecord = Record(good);
    const size_t quiet = log.Read().size();
    AnaFilterList goodLoaded;
    LoadRecord(goodLoaded, goodRecord);
    EXPECT_EQ(quiet, log.Read().size());
}

TEST(TempOffsetFilter, NamesAndClassInfos)
{
    EXPECT_EQ(CString("Add Temperature: 2.5"), AnaFilterTempOffset(Constant(2.5)).GetName());
    // The name shows only the script's first word, and a tab ends that word just as a space would.
    EXPECT_EQ(CString("Add Temperature: table"), AnaFilterTempOffset(Script("table\tarea 1 max 20:1 30:2")).GetName());

    const auto& plain = AnaFilterTempOffset::ClassInfo::Instance();
    const auto& main = AnaFilterTempOffsetConst::ClassInfo::Instance();
    EXPECT_EQ(&plain, AnaFilter::ClassInfo::FindByTag("filter_tempoffset"));
    EXPECT_EQ(&main, AnaFilter::ClassInfo::FindByTag("filter_tempoffset_const"));
    EXPECT_EQ(0, plain.GetPriority());
    EXPECT_EQ(200, main.GetPriority());
    for (int place = 0; place < 3; ++place)
    {
        // The ordinary filter is offered in places 0 and 2 but not in 1; the main offset is
        // offered in none of them.
        EXPECT_EQ(place != 1, plain.IsOffered(place)) << place;
        EXPECT_FALSE(main.IsOffered(place)) << place;
    }

    // Without a parent window both give a filter with default parameters; the main offset's class
    // never asks (an unscripted dialog would fail the test).
    test::ModalScript none;
    CWnd parent;
    for (const AnaFilter::ClassInfo* info :
         {static_cast<const AnaFilter::ClassInfo*>(&plain), static_cast<const AnaFilter::ClassInfo*>(&main)})
    {
        CRefcountPtr<AnaFilter> filter = info->Create(nullptr, nullptr, nullptr);
        ASSERT_TRUE(filter);
        // Compared by address: each class has a single info object, and the filter must lead back
        // to the one that created it.
        EXPECT_EQ(info, filter->GetClassInfo());
        const auto& params = dynamic_cast<AnaFilterTempOffset&>(*filter).GetParams();
        EXPECT_EQ(0, params.use_script);
        EXPECT_EQ(t_value(), params.offset);
        EXPECT_TRUE(params.IsEmpty());
    }
    // With a parent window a dialog would be possible, so this is the call that shows the main
    // offset's class opens none.
    CRefcountPtr<AnaFilter> withParent = main.Create(&parent, nullptr, nullptr);
    ASSERT_TRUE(withParent);
    EXPECT_EQ(AnaFilterTempOffsetConst::kTypeId, withParent->GetTypeId());
}

TEST(TempOffsetFilter, EmptyParameters)
{
    struct Case
    {
        FilterTempOffsetParams params;
        bool empty;
    };
    // Once a script is chosen only its text counts: an empty one is empty even beside a constant
    // of 3, and "x" is not, though it is no valid table. Without a script the constant decides,
    // and NaN counts as an offset.
    const Case cases[] = {
        {Constant(0.0), true}, {Constant(0.1), false},  {Constant(std::nan("")), false},
        {Script(""), true},    {Script("", 3.0), true}, {Script("x"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.empty, c.params.IsEmpty())
            << c.params.offset.GetValue() << " '" << c.params.script.GetString() << "'";
}

// A seed of the chain fuzz target: offset filters with every kind of script and offset, for the
// image and an object; it must load back whole.
TEST(TempOffsetFilter, ChainSeedsWithScriptsLoadBack)
{
    FilterTempOffsetParams counts = Script("table linear line 2 avg 10:-1 20:0.5 30:2", 0.25);
    // Replaces the 0.25 with a value in counts, so the seed also contains the longer "offset"
    // form.
    counts.offset = t_value(12.0, e_PixelCounts, false);
    AnaFilterList image, object;
    image.Add(new AnaFilterTempOffsetConst(Script("reference area 1 max 35", 1.0)));
    image.Add(new AnaFilterTempOffset(Constant(-2.5)));
    object.Add(new AnaFilterTempOffset(counts));
    // A table with a single pair: a script must come back word for word even when it is not
    // usable.
    object.Add(new AnaFilterTempOffset(Script("table point 1 val 20:1", 3.0)));
    COStreamText out;
    out.BeginRecordOut("filters");
    image.Save(&out);
    // The second record follows in the same stream, so the reader below has to take the image's
    // chain first and the object's second.
    out.BeginRecordOut("area");
    object.Save(&out);
    const CString& text = out.GetString();
    test::SaveFuzzSeed("apps/korvalis/filters/fuzz/corpus/filter_chains", "offsets.txt",
                       std::string_view(text.GetString(), static_cast<size_t>(text.GetLength())));

    CIStreamText in;
    in.OpenFromString(text, "seed");
    CString name;
    for (const AnaFilterList* original : {&image, &object})
    {
        // For the second chain this succeeds only if the first Load consumed its record exactly to
        // the end.
        ASSERT_TRUE(in.BeginRecordIn(name));
        AnaFilterList loaded;
        loaded.Load(&in, nullptr);
        ASSERT_EQ(original->GetCount(), loaded.GetCount());
        for (int i = 0; i < loaded.GetCount(); ++i)
        {
            const FilterTempOffsetParams& a = OffsetAt(*original, i).GetParams();
            const FilterTempOffsetParams& b = OffsetAt(loaded, i).GetParams();
            EXPECT_EQ(a.use_script, b.use_script) << i;
            EXPECT_EQ(a.script, b.script) << i;
            // The offset is compared piece by piece because the value passes through a unit
            // conversion and may differ in the last bits, while type and flag must match exactly.
            EXPECT_EQ(a.offset.GetType(), b.offset.GetType()) << i;
            EXPECT_DOUBLE_EQ(a.offset.GetValue(), b.offset.GetValue()) << i;
            EXPECT_EQ(a.offset.GetFlag(), b.offset.GetFlag()) << i;
        }
    }
}

// A chain whose stored script is a long table with one stray character loads as fast as a chain
// whose script compiles: the script is refused at once, reported, and the constant applies.
TEST(TempOffsetFilter, AChainWithABadLongTableLoadsInTime)
{
#if defined(__SANITIZE_ADDRESS__)
    // Instrumented builds run slower, so they get three times the limit.
    constexpr double kMostSeconds = 1.5;
#else
    constexpr double kMostSeconds = 0.5;
#endif
    std::string table = "table area 1 max";
    // Builds forty pairs, from 100000:0 to 100039:39, in rising order as a valid table.
    for (int i = 0; i < 40; ++i)
        table += " " + std::to_string(100000 + i) + ":" + std::to_string(i);
    for (const std::string& script : {table, table + "!"})
    {
        // The last character names the case in a failure message: 9 for the valid table, ! for the
        // bad one.
        SCOPED_TRACE(script.back());
        AnaFilterList chain;
        chain.Add(new AnaFilterTempOffset(Script(script.c_str(), 2.0)));
        // Building and saving the chain happens before the clock starts, so the limit covers
        // loading alone.
        const CString record = Record(chain);
        test::LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        AnaFilterList loaded;
        LoadRecord(loaded, record);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, kMostSeconds);
        ASSERT_EQ(1, loaded.GetCount());
        const bool bad = script.back() == '!';
        EXPECT_EQ(bad, log.Read().find("the constant offset applies") != std::string::npos);
        // Area 1 measures 30, below the table's first value, whose offset 0 applies; the constant is 2.
        CRefcountPtr<CThermo> thermo = MakeThermo();
        Access access(thermo);
        loaded.ApplyToImage(*thermo, &access);
        // The two outcomes differ by design: the valid table adds 0 and leaves 20, while the
        // refused one falls back to the constant and gives 22.
        EXPECT_EQ(bad ? 22.0 : 20.0, thermo->m_temperatures[0]);
    }
}
