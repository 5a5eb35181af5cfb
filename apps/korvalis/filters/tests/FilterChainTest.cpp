// Filter chains: priority order, events, the chain record, copies and snapshots, and how a chain
// runs over the image and over one analysis object.
#include "korvalis/filters/tests/support/CorrectionFilter.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"
#include "kalo/core/Thermo.h"
#include "win/Exception.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/FilterClassTable.h"
#include "korvalis/filters/FilterRun.h"
#include "korvalis/filters/FilterWorkBuffers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quarnet;

namespace
{
// An image type whose temperature is raw x emissivity + ambient, so a correction shows.
class ScaledType : public CKaloType
{
public:
    // MakeThermo stores this number in m_typeId, which is how a thermogram is tied to this type,
    // so it must differ from the id of every other registered type.
    static constexpr ETPicFileType kId = 9301;
    ETPicFileType GetId() const override { return kId; }
    // Returning 0 here, and FALSE from Load and Save, keeps the type out of file handling;
    // thermograms of it are built in memory by MakeThermo.
    ECameraId IsThermoPicture(CFile&, int) override { return 0; }
    BOOL Load(CThermo*, CFile&, unsigned) override { return FALSE; }
    BOOL UpdateFileParameters(const CThermo*, const CString&) override { return FALSE; }
    BOOL Save(const CThermo*, CFile&, const double*) override { return FALSE; }
    // Forwards to RawBufferToTemperature with the thermogram's own raw array and its width as row
    // length, so both entry points share one formula.
    void RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect) override
    {
        RawBufferToTemperature(thermo, thermo->m_raw, thermo->m_width, out, outStride, rect);
    }
    // The rectangle is half-open and in image coordinates: raw is indexed from the image's origin,
    // out from the rectangle's top left corner. Emissivity and ambient are read from the
    // thermogram at the time of the call, so raw 100 with emissivity 0.5 and ambient 2 gives 52.
    void RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect) override
    {
        for (int y = rect->top; y < rect->bottom; ++y)
            for (int x = rect->left; x < rect->right; ++x)
                out[(y - rect->top) * outStride + (x - rect->left)] =
                    raw[y * rawStride + x] * thermo->m_emissivity + thermo->m_ambient;
    }
    // The four single-value conversions are required by the base class but carry no model here;
    // the expected values in the tests come from RawBufferToTemperature.
    KaloConversion GetRawToSignal(const CThermo*) override { return &Zero; }
    KaloConversion GetSignalToTemperature(const CThermo*) override { return &Zero; }
    KaloConversion GetTemperatureToSignal(const CThermo*) override { return &Zero; }
    KaloConversion GetSignalToRaw(const CThermo*) override { return &Zero; }
    CString GetName() override { return "Scaled"; }
    // Either pointer may be null when the caller wants just one of the two strings.
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        if (extensions)
            *extensions = "scaled";
        if (defaultExtension)
            *defaultExtension = "scaled";
    }
    using CKaloType::Load;
    using CKaloType::Save;

private:
    static double Zero(const CThermo*, const double*) { return 0; }
};

// May be called repeatedly: the function statics make the type and register it on the first call,
// and later calls do nothing.
void RegisterScaledType()
{
    // Static, because its address is handed to the registry and has to stay valid for the rest of
    // the process.
    static ScaledType type;
    // The comma expression turns the call into an initialiser, which the language runs once.
    static const bool registered = (RegisterObject(&type), true);
    (void)registered;
}

// The library builds its list of types at the first type lookup of the process and never adds to
// it, so the type is registered during start-up, before any test looks.
const bool g_scaledRegistered = (RegisterScaledType(), true);

// A width x height thermogram of the scaled type with raw value 100 everywhere, emissivity 1 and
// ambient 0; its temperatures and final array are converted.
CRefcountPtr<CThermo> MakeThermo(int width, int height)
{
    // Repeats the start-up registration without effect, so the helper doesn't depend on the
    // initialisation order of the globals.
    RegisterScaledType();
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = width;
    thermo->m_height = height;
    thermo->m_typeId = ScaledType::kId;
    thermo->m_emissivity = 1.0;
    thermo->m_ambient = 0.0;
    thermo->m_presence = CThermo::pfEmissivity | CThermo::pfAmbient;
    thermo->AllocRawData();
    std::fill(thermo->m_raw, thermo->m_raw + size_t(thermo->RawDataWidth()) * height, WORD(100));
    // Comes last because the conversion reads the type, the parameters and the raw values set
    // above; every temperature starts as 100 x 1 + 0 = 100.
    thermo->AllocTemps(1, 1, nullptr);
    return thermo;
}

// Adds delta to every value of the image or of an area's neighbourhood; claims margin pixels.
class AddFilter : public AnaFilter
{
public:
    // The delta makes each filter's share readable in a result, and the margin lets a test widen
    // the area a run covers without a real neighbourhood filter.
    AddFilter(double delta, int margin = 0) : AnaFilter(nullptr), m_delta(delta), m_margin(margin) {}
    CString GetName() const override { return "Add"; }
    int GetMargin() const override { return m_margin; }
    // Works in place on values and leaves the final array alone; the chain has to bring that up to
    // date itself, which the image test checks.
    void ApplyImage(double* values, double*, int width, int height, FilterRun&) override
    {
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
            values[i] += m_delta;
    }
    // As the neighbourhood filters do: the values over the object and the run's margin, then the
    // object's own pixels into the final array.
    void ApplyArea(AnaObject& object, double* values, double* final, int width, int height, FilterRun& run) override
    {
        // The object's rectangle grows by the run's margin, not by m_margin, since a run can cover
        // more than this one filter claims. It is then cut to the image so the loops stay inside
        // the array: (4,3)-(5,4) with margin 2 becomes (2,1)-(7,6), while (0,0)-(1,1) becomes
        // (0,0)-(3,3).
        CRect r = object.GetRect();
        r.InflateRect(run.margin, run.margin);
        r.IntersectRect(r, CRect(0, 0, width, height));
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                values[y * width + x] += m_delta;
        // The margin's values stay in the working array for filters that come later; the final
        // array receives just the pixels that belong to the object.
        object.CopyPixels(final, values, width, width, CRect(0, 0, width, height));
    }

private:
    double m_delta;
    int m_margin;
};

// A rectangular object of an area type, so a filter's Apply leads to ApplyArea.
class Area : public AnaObject
{
public:
    explicit Area(const CRect& rect) : AnaObject(nullptr, 0, e_HistRect, rect) {}
    // Copies the half-open rectangle, each side with its own row length. The bounding rectangle is
    // ignored, so a test's area has to lie inside the image.
    void CopyPixels(double* target, const double* source, int targetRow, int sourceRow, const CRect&) override
    {
        const CRect r = GetRect();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                target[y * targetRow + x] = source[y * sourceRow + x];
    }
    // Counts the calls instead of computing anything, so a test can tell whether and how often a
    // run ended in a calculation.
    void Calculate(CThermo*) override { ++calculated; }
    int calculated = 0;
};

// Records what a chain reports. The filter pointers are bare and hold no reference; they serve to
// compare identity, as the list of changed filters is checked against the filter that was altered.
struct Events : AnaFilterEventSink
{
    void OnFilterChanged(AnaFilter* filter) override { changed.push_back(filter); }
    void OnFilterListChanged(AnaFilterList*) override { ++listChanged; }
    std::vector<AnaFilter*> changed;
    int listChanged = 0;
};

// Goes through the library's class table, so the filters are made as the program makes them. An id
// that no class has gives an empty pointer, which a chain refuses with -1.
CRefcountPtr<AnaFilter> Make(int typeId)
{
    for (const AnaFilter::ClassInfo* info : AnaFilter::ClassInfo::GetKnownClasses())
        if (info->GetTypeId() == typeId)
            return info->Create(nullptr, nullptr, nullptr);
    return {};
}

// Reduces a chain to its type ids in running order, so that one comparison checks both content and
// order.
std::vector<int> Types(const AnaFilterList& chain)
{
    std::vector<int> types;
    for (const auto& filter : chain.GetFilters())
        types.push_back(filter->GetTypeId());
    return types;
}

// The "filters" record is opened here and not by Save, so the expected text includes a name the
// chain itself doesn't choose.
CString Record(const AnaFilterList& chain)
{
    COStreamText out;
    out.BeginRecordOut("filters");
    chain.Save(&out);
    return out.GetString();
}

// Enters the outer record first, because Load expects a stream already inside it. A failed
// ASSERT_TRUE leaves just this helper, not the calling test. The thermogram is optional and is
// handed on to Load.
void LoadRecord(AnaFilterList& chain, const CString& text, const CThermo* thermo = nullptr)
{
    CIStreamText in;
    in.OpenFromString(text, "test");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    chain.Load(&in, thermo);
}

// Row-major access without a bounds check: in an image 6 wide, (2, 1) is element 8.
double At(const double* a, int width, int x, int y)
{
    return a[y * width + x];
}
} // namespace

// The priorities involved are 1000 for type 0, 900 for 10, 200 for 4, 100 for 2 and 0 for the
// others used here. Higher ones stand first, and a newcomer goes behind those of equal priority.
TEST(FilterChain, FiltersStandInPriorityOrderUnlessPlacedAtAnIndex)
{
    AnaFilterList chain;
    // Added in the order 6, 0, 2 with priorities 0, 1000 and 100, so each later filter has to move
    // in front of the first.
    chain.Add(Make(6));
    chain.Add(Make(0));
    chain.Add(Make(2));
    EXPECT_EQ((std::vector<int>{0, 2, 6}), Types(chain));
    chain.Add(Make(10));
    chain.Add(Make(4));
    chain.Add(Make(9));
    EXPECT_EQ((std::vector<int>{0, 10, 4, 2, 6, 9}), Types(chain)) << "equal priorities keep their order";

    // From here the chain is deliberately out of priority order. The median of priority 0 at the
    // front doesn't draw later filters of priority 0 to it: type 8 still lands at the end, index
    // 7.
    CRefcountPtr<AnaFilter> median = Make(6);
    EXPECT_EQ(0, chain.Insert(median, 0)) << "an index goes before even the emissivity filter";
    EXPECT_EQ(7, chain.Insert(Make(8), 99)) << "an index past the end takes the priority place";
    // The filter at index 2 is type 10 at this point, so type 7 takes index 2 and moves 10 and its
    // followers back by one.
    EXPECT_EQ(2, chain.InsertBefore(Make(7), chain.GetAt(2)));
    CRefcountPtr<AnaFilter> stranger = Make(3);
    EXPECT_EQ(9, chain.InsertBefore(Make(3), stranger)) << "before a filter not in the chain: the priority place";
    EXPECT_EQ((std::vector<int>{6, 0, 7, 10, 4, 2, 6, 9, 8, 3}), Types(chain));
    // Bad arguments are answered by return values: -1 for an empty filter, null for an index on
    // either side of the range, FALSE for a removal past the end.
    EXPECT_EQ(-1, chain.Insert(nullptr));
    EXPECT_EQ(nullptr, chain.GetAt(-1));
    EXPECT_EQ(nullptr, chain.GetAt(chain.GetCount()));
    EXPECT_FALSE(chain.RemoveAt(chain.GetCount()));
}

TEST(FilterChain, ChangesAreReportedAndFilterEventsPassedOn)
{
    AnaFilterList chain;
    Events events;
    chain.AddSink(events);
    CRefcountPtr<AnaFilterAverage> average(new AnaFilterAverage(3));
    chain.Add(average);
    chain.Add(Make(0));
    chain.SetUseParent(0);
    // Two additions and one change of the use-parent flag, one report each.
    EXPECT_EQ(3, events.listChanged);

    average->SetRate(5);
    ASSERT_EQ(1u, events.changed.size());
    EXPECT_EQ(average.operator->(), events.changed[0]) << "the same filter";

    CRefcountPtr<AnaFilterAverage> stranger(new AnaFilterAverage(3));
    EXPECT_EQ(-1, chain.Remove(stranger));
    EXPECT_EQ(3, events.listChanged) << "nothing removed, nothing sent";
    // The average stands at index 1 although it was added first, because the emissivity filter's
    // priority put that one in front.
    EXPECT_EQ(1, chain.Remove(average));
    EXPECT_EQ(4, events.listChanged);
    average->SetRate(3);
    EXPECT_EQ(1u, events.changed.size()) << "a removed filter is no longer observed";

    // Assign replaces the remaining emissivity filter with the other chain's content in a single
    // report, and the chain observes the average again. The change to rate 3 made in between went
    // unheard, so the next one is the second recorded.
    AnaFilterList other;
    other.Add(average);
    chain.Assign(other);
    EXPECT_EQ(5, events.listChanged);
    average->SetRate(5);
    EXPECT_EQ(2u, events.changed.size());
    chain.RemoveAll();
    EXPECT_EQ(6, events.listChanged);
    EXPECT_TRUE(chain.IsEmpty());
    // events is declared after chain and therefore destroyed before it, so the sink is taken off
    // while both exist.
    chain.RemoveSink(events);
}

TEST(FilterChain, TheRecordHoldsTheFiltersByTagThenUseParent)
{
    AnaFilterList chain;
    // The chain holds the filter by reference count, so the bare new needs no delete here.
    chain.Add(new AnaFilterAverage(3));
    EXPECT_EQ(CString("filters\n{\n\tfilter_average\n\t{\n\t\trate int {3}\n\t}\n\tuse_parent bool {true}\n}\n"),
              Record(chain));

    // Stored out of priority order, with an unregistered record between, without use_parent.
    AnaFilterList loaded;
    CRefcountPtr<CThermo> thermo = MakeThermo(2, 2);
    LoadRecord(loaded, "filters\n{\n filter_median\n {\n  delta int {5}\n }\n filter_unknown\n {\n  x\n  {\n"
                       "   y int {1}\n  }\n }\n filter_emissivity\n {\n  emissivity double {0.5}\n"
                       "  ambient double {2}\n }\n junk int {7}\n}\n", thermo);
    // By priority, type 0 would come before 6; loading keeps the stored order so that a
    // hand-arranged chain survives a round trip.
    EXPECT_EQ((std::vector<int>{6, 0}), Types(loaded)) << "stored order, the unknown record skipped";
    EXPECT_EQ(1, loaded.GetUseParent());
    auto* emissivity = loaded.GetEmissivityFilterEx();
    ASSERT_TRUE(emissivity) << "the old tag of the correction is read";
    EXPECT_EQ(0.5, emissivity->GetCorrectParameters().GetEmissivity(thermo));
    // The old tag is a prefix of the new one, so the search has to be for the longer text to tell
    // the two apart.
    EXPECT_NE(-1, Record(loaded).Find("filter_emissivity_cont")) << "and written under its tag";

    // Loading replaces rather than appends: a record without filters empties a chain that held
    // two.
    LoadRecord(loaded, "filters\n{\n use_parent bool {false}\n}\n");
    EXPECT_TRUE(loaded.IsEmpty());
    EXPECT_EQ(0, loaded.GetUseParent());
}

// The first record fails inside a filter and the second at the chain's own value. In both cases
// the average put in beforehand must still be the chain's one filter.
TEST(FilterChain, BadRecordsAreTheStreamsErrorAndLeaveTheChain)
{
    const char* bad[] = {
        "filters\n{\n filter_average\n {\n  rate string {x}\n }\n}\n",
        "filters\n{\n use_parent double {2.5}\n}\n",
    };
    for (const char* text : bad)
    {
        AnaFilterList chain;
        chain.Add(new AnaFilterAverage(5));
        CIStreamText in;
        in.OpenFromString(text, "test");
        CString name;
        ASSERT_TRUE(in.BeginRecordIn(name));
        bool formatError = false;
        try
        {
            chain.Load(&in, nullptr);
        }
        catch (CArchiveException* e)
        {
            formatError = true;
            e->Delete();
        }
        EXPECT_TRUE(formatError) << text;
        EXPECT_EQ((std::vector<int>{1}), Types(chain)) << text;
    }
}

TEST(FilterChain, CopiesAreIndependentAssignShares)
{
    AnaFilterList source;
    CRefcountPtr<AnaFilterAverage> average(new AnaFilterAverage(3));
    source.Add(average);
    source.SetUseParent(0);

    AnaFilterList copy;
    // Makes new filter objects and carries the use-parent flag along; setting the copy's rate to 5
    // therefore leaves the source's at 3.
    CopyFilterList(copy, source, nullptr);
    ASSERT_EQ(1, copy.GetCount());
    EXPECT_EQ(0, copy.GetUseParent());
    EXPECT_NE(copy.GetAt(0), source.GetAt(0));
    dynamic_cast<AnaFilterAverage*>(copy.GetAt(0))->SetRate(5);
    EXPECT_EQ(3, average->GetRate());

    AnaFilterList shared(&source);
    EXPECT_TRUE(shared.IsEmpty()) << "made from another chain: its buffers, not its filters";
    EXPECT_EQ(source.GetWorkBuffers(), shared.GetWorkBuffers());
    // Assign puts the same filter object into both chains, so a rate set through one is seen
    // through the other.
    shared.Assign(source);
    EXPECT_EQ(shared.GetAt(0), source.GetAt(0));
    dynamic_cast<AnaFilterAverage*>(shared.GetAt(0))->SetRate(5);
    EXPECT_EQ(5, average->GetRate());

    // A snapshot brings the chain back as it was.
    FilterListSnapshot snapshot;
    EXPECT_TRUE(RestoreFilterListSnapshot(snapshot, shared, nullptr)) << "no snapshot: nothing to do";
    // Taken after the rate became 5 through the shared chain, with use-parent at 0; these are the
    // values expected back, not the ones the filter was created with.
    SaveFilterListSnapshot(snapshot, source);
    source.RemoveAll();
    source.SetUseParent(1);
    ASSERT_TRUE(RestoreFilterListSnapshot(snapshot, source, nullptr));
    ASSERT_EQ(1, source.GetCount());
    EXPECT_EQ(5, dynamic_cast<AnaFilterAverage*>(source.GetAt(0))->GetRate());
    EXPECT_EQ(0, source.GetUseParent());
}

TEST(FilterChain, TheImageChainRunsInPlaceAndTheFinalArrayFollows)
{
    CRefcountPtr<CThermo> thermo = MakeThermo(4, 3);
    AnaFilterList image;
    // An empty chain reports that it did nothing.
    EXPECT_FALSE(image.ApplyToImage(*thermo, nullptr));
    image.Add(test::MakeCorrection(thermo, 0.5, 2.0));
    image.Add(new AddFilter(1.0));
    EXPECT_TRUE(image.ApplyToImage(*thermo, nullptr));
    // The correction gives 100 x 0.5 + 2 = 52 and the second filter adds 1. Index 5 is pixel (1,
    // 1) and index 11 the last pixel of the 4 x 3 image, so the final array is checked to its end.
    EXPECT_EQ(53.0, thermo->m_temperatures[5]);
    EXPECT_EQ(53.0, thermo->m_imageFiltered[11]);
    EXPECT_EQ(1.0, thermo->m_emissivity) << "the thermogram keeps its own parameters";
    // Filtering happens in place, so a second run that started from the filtered values would not
    // give 53 again; it has to convert the raw values first.
    EXPECT_TRUE(image.ApplyToImage(*thermo, nullptr));
    EXPECT_EQ(53.0, thermo->m_temperatures[5]) << "converted afresh, not filtered twice";
}

// An object's own correction takes the place of the image's, and use-parent decides whether the
// image's other filters run too. From raw 100 the inside values are 50 + 1 + 10 = 61, 50 + 10 =
// 60, 80 + 1 + 10 = 91, 80 + 10 = 90, and 100 + 10 = 110 where there is no correction.
TEST(FilterChain, AnObjectStartsFromTheImageOrOnlyItsCorrection)
{
    struct Case
    {
        const char* what;
        bool useParent;
        double ownEmissivity; // 0: none
        bool imageCorrection;
        double inside;
    };
    // Raw 100; the image: emissivity 0.5 then +1; the object: +10.
    const Case cases[] = {
        {"the image's result", true, 0, true, 61},
        {"only the image's correction", false, 0, true, 60},
        {"own correction, then the image's other filters", true, 0.8, true, 91},
        {"own correction only", false, 0.8, true, 90},
        {"no correction anywhere: the thermogram's own", false, 0, false, 110},
    };
    for (const Case& c : cases)
    {
        CRefcountPtr<CThermo> thermo = MakeThermo(6, 5);
        // Shared by both chains and declared before them, so it outlives them.
        FilterWorkBuffers buffers;
        AnaFilterList image(&buffers);
        if (c.imageCorrection)
            image.Add(test::MakeCorrection(thermo, 0.5, 0.0));
        image.Add(new AddFilter(1.0));
        image.ApplyToImage(*thermo, nullptr);
        // 100 x 0.5 + 1 with the image's correction, 100 x 1 + 1 without it.
        const double imageValue = c.imageCorrection ? 51.0 : 101.0;

        // Covers pixels (1, 1) and (2, 1), so (3, 1) is the first one outside.
        Area area(CRect(1, 1, 3, 2));
        AnaFilterList own(&buffers);
        own.SetUseParent(c.useParent);
        if (c.ownEmissivity)
            own.Add(test::MakeCorrection(thermo, c.ownEmissivity, 0.0));
        own.Add(new AddFilter(10.0));
        own.ApplyToObject(area, &image, *thermo, nullptr, true);
        EXPECT_EQ(c.inside, At(thermo->m_imageFiltered, 6, 1, 1)) << c.what;
        EXPECT_EQ(c.inside, At(thermo->m_imageFiltered, 6, 2, 1)) << c.what;
        EXPECT_EQ(imageValue, At(thermo->m_imageFiltered, 6, 3, 1)) << c.what << ": outside untouched";
        EXPECT_EQ(imageValue, At(thermo->m_temperatures, 6, 1, 1)) << c.what << ": the image's array stays";
        // The type reads emissivity from the thermogram itself, so a correction left behind after
        // the run would distort later conversions.
        EXPECT_EQ(1.0, thermo->m_emissivity) << c.what << ": corrections undone";
        EXPECT_EQ(1, area.calculated) << c.what;
    }
}

// The object's chain has no filters, so the margin of 2 comes from the image's chain. Pixel (4, 3)
// thus grows to columns 2 to 6 and rows 1 to 5 of the working array.
TEST(FilterChain, AnObjectWithAnEmptyChainCopiesTheImageOverItsRectangleAndMargin)
{
    CRefcountPtr<CThermo> thermo = MakeThermo(9, 8);
    FilterWorkBuffers buffers;
    AnaFilterList image(&buffers);
    image.Add(test::MakeCorrection(thermo, 0.5, 0.0));
    image.Add(new AddFilter(1.0, 2));
    image.ApplyToImage(*thermo, nullptr);
    // A value the object must take from the filtered image, not compute again.
    thermo->m_temperatures[3 * 9 + 4] = 77.0;

    Area area(CRect(4, 3, 5, 4));
    AnaFilterList own(&buffers);
    // With false as the last argument the object isn't calculated; the count below stays 0.
    own.ApplyToObject(area, &image, *thermo, nullptr, false);
    EXPECT_EQ(77.0, At(thermo->m_imageFiltered, 9, 4, 3));
    EXPECT_EQ(0, area.calculated);
    // The working array spans the whole 9 x 8 image although a 5 x 5 block is copied; the rest
    // keeps the zeros it was created with.
    ASSERT_EQ(72u, buffers.work.size());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x)
        {
            const bool inside = x >= 2 && x < 7 && y >= 1 && y < 6;
            const double expected = x == 4 && y == 3 ? 77.0 : (inside ? 51.0 : 0.0);
            EXPECT_EQ(expected, At(buffers.work.data(), 9, x, y)) << x << "," << y;
        }

    // Beside the edge the copy is bounded to the image.
    Area corner(CRect(0, 0, 1, 1));
    // The fill of -1 marks what the next run leaves alone. The corner's block ends at column 2 and
    // row 2, so (2, 2) is copied and (3, 0) keeps the mark.
    buffers.work.assign(buffers.work.size(), -1.0);
    own.ApplyToObject(corner, &image, *thermo, nullptr, false);
    EXPECT_EQ(51.0, At(buffers.work.data(), 9, 2, 2));
    EXPECT_EQ(-1.0, At(buffers.work.data(), 9, 3, 0));
}

TEST(FilterChain, ObjectsOfNoFilteredFamilyAndEmptyThermogramsChangeNothing)
{
    CRefcountPtr<CThermo> thermo = MakeThermo(4, 4);
    AnaFilterList image;
    image.Add(new AddFilter(1.0));
    image.ApplyToImage(*thermo, nullptr);
    AnaFilterList own;
    own.Add(new AddFilter(10.0));
    // A label is neither point, line nor area, so the chain's +10 must not reach the final array,
    // which stays at 100 + 1.
    class Label : public AnaObject
    {
    public:
        Label() : AnaObject(nullptr, 0, e_Label, CRect(0, 0, 2, 2)) {}
    } label;
    own.ApplyToObject(label, &image, *thermo, nullptr, true);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(101.0, thermo->m_imageFiltered[i]);

    // A thermogram just created has no image. The image run reports false even though its chain
    // has a filter, and the two object runs merely have to return.
    CRefcountPtr<CThermo> empty = CThermo::Create();
    Area area(CRect(0, 0, 2, 2));
    EXPECT_FALSE(image.ApplyToImage(*empty, nullptr));
    own.ApplyToObject(area, &image, *empty, nullptr, true);
    own.ApplyToObjectValues(area, &image, false, *empty, nullptr);
}

// The image chain isn't run beforehand: this one call filters the temperature array to 50 + 1 =
// 51, then gives the object 51 + 10 = 61 and calculates it once.
TEST(FilterChain, ValuesModeRunsOnTheTemperatureArray)
{
    CRefcountPtr<CThermo> thermo = MakeThermo(5, 4);
    AnaFilterList image;
    image.Add(test::MakeCorrection(thermo, 0.5, 0.0));
    image.Add(new AddFilter(1.0));
    AnaFilterList own;
    own.Add(new AddFilter(10.0));
    Area area(CRect(1, 1, 2, 2));
    own.ApplyToObjectValues(area, &image, false, *thermo, nullptr);
    EXPECT_EQ(51.0, At(thermo->m_temperatures, 5, 0, 0)) << "the image chain ran over the array";
    EXPECT_EQ(61.0, At(thermo->m_imageFiltered, 5, 1, 1)) << "the object's filter wrote its pixel";
    EXPECT_EQ(1, area.calculated);
}
