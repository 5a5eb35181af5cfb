// Measurement sources of probed images: values of spots, lines, areas, deltas, groups, metadata and
// condition states, lookups by name and position, and name conversion.

#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/tests/FakeProbedData.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/probes/ProbedByThermoDocNameConverter.h"
#include "korvalis/probes/ThermoDocProbedData.h"
#include "feedcore/ThermoProbeGlobalParameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace quarnet;

namespace
{
using test::FakeProbedData;

// Probed data over a thermogram and a list of objects, with an empty correction, filter list and
// range of interest.
// A 4 x 2 frame whose first row reads 20, 30, 40, 50 and second row 60, 70, 80, 90; spots A (1, 0)
// and B (3, 1); area 1 over 20 and 30, area 2 over 40; line 1 along the second row.
struct Frame
{
    // Builds the thermogram first, then the objects, and last the probed data that refers to both
    // by pointer.
    Frame()
    {
        thermo = CThermo::Create();
        thermo->m_width = 4;
        thermo->m_height = 2;
        temperatures = {20, 30, 40, 50, 60, 70, 80, 90};
        // The thermogram only borrows the vector's storage, so the vector must not be resized
        // while the frame is in use.
        thermo->m_temperatures = temperatures.data();
        spotA = std::make_unique<AnaPointObj>(nullptr, 0, POINT{1, 0});
        spotB = std::make_unique<AnaPointObj>(nullptr, 1, POINT{3, 1});
        // The right and bottom edges of an area are exclusive: columns 0 and 1 of row 0 give the
        // two pixels 20 and 30, and the next area is left with the single pixel 40.
        area1 = std::make_unique<AnaHistObj>(nullptr, 0, 8, CRect(0, 0, 2, 1));
        area2 = std::make_unique<AnaHistObj>(nullptr, 1, 8, CRect(2, 0, 3, 1));
        // For the line the rectangle holds its two end points, (0, 1) and (3, 1), so a height of
        // zero is intended.
        line = std::make_unique<AnaProfObj>(nullptr, 0, 3, CRect(0, 1, 3, 1));
        // Placed objects, as the document's are.
        for (AnaObject* object :
             std::vector<AnaObject*>{spotA.get(), spotB.get(), area1.get(), area2.get(), line.get()})
            object->SetStateBit(AnaObject::e_StateComplete, true);
        data = new FakeProbedData(thermo, {spotA.get(), spotB.get(), area1.get(), area2.get(), line.get()});
    }
    // Takes the borrowed pointer back before the members are destroyed, so that the thermogram is
    // never left pointing at the vector's freed storage.
    ~Frame() { thermo->m_temperatures = nullptr; }
    // With no flags each object gets a source of its own; kSharedSources makes objects of one kind
    // share one.
    CRefcountPtr<ProbedThermoDoc> Probe(int flags = 0) { return ProbedThermoDoc::Create(data, thermo, nullptr, flags); }

    // Members are destroyed in reverse order: the probed data drops its reference before the
    // objects it points to go away, and the temperatures go last.
    std::vector<double> temperatures;
    CRefcountPtr<CThermo> thermo;
    std::unique_ptr<AnaPointObj> spotA, spotB;
    std::unique_ptr<AnaHistObj> area1, area2;
    std::unique_ptr<AnaProfObj> line;
    CRefcountPtr<ThermoDocProbedData> data;
};

// A failed lookup is recorded against the name but does not stop the test; the caller then
// compares whatever is in the list.
std::vector<int> Measurements(ProbedThermoDoc& image, const char* name)
{
    std::vector<int> list;
    EXPECT_TRUE(image.GetMeasurements(name, list)) << name;
    return list;
}

// Reads one measurement and records a failure if the source is null or does not answer. A null
// source yields -1 and the test goes on, so a wrong name shows up as a failed check instead of a
// crash.
double Value(ThermoProbe* probe, int measurement)
{
    double value = -1;
    EXPECT_NE(nullptr, probe);
    if (probe)
    {
        EXPECT_TRUE(probe->GetValue(measurement, value)) << measurement;
    }
    return value;
}

// Splitting drops the blanks before the first word but keeps the rest of the whole text as it was,
// including trailing blanks. The remainder is trimmed at both ends, while the blank inside "A 1"
// stays because it belongs to the object's name.
TEST(ThermoProbeNames, SplitAndJoinSourceNames)
{
    CString whole, first, rest;
    SplitSourceName("  area \t  A 1  ", whole, first, rest);
    EXPECT_EQ(CString("area \t  A 1  "), whole);
    EXPECT_EQ(CString("area"), first);
    EXPECT_EQ(CString("A 1"), rest);
    SplitSourceName("delta", whole, first, rest);
    EXPECT_EQ(CString("delta"), first);
    EXPECT_TRUE(rest.IsEmpty());
    // The separating blank is added only when both parts have text.
    EXPECT_EQ(CString("a b"), JoinSourceName("a", "b"));
    EXPECT_EQ(CString("a"), JoinSourceName("a", ""));
    EXPECT_EQ(CString("b"), JoinSourceName("", "b"));
    // Each pair is a measurement and its mapped number: 0 and 5 move up by ten, 17 and 18 by two,
    // and 6, 21 and 27 map to themselves.
    const int mapped[][2] = {{0, 10}, {5, 15}, {6, 6}, {17, 19}, {18, 20}, {21, 21}, {27, 27}};
    for (const auto& m : mapped)
        EXPECT_EQ(m[1], MapMeasurementForUnit(m[0]));
}

// Expected values follow from the small frame. Spot A at column 1 of row 0 reads 30. Area 1 covers
// 20 and 30, so its minimum, maximum and mean are 20, 30 and 25, and its pixel count is 2.
TEST(ProbedThermoDoc, ObjectSourcesGiveTheirValuesAndLeaveTheFramesTemperatures)
{
    Frame frame;
    CRefcountPtr<ProbedThermoDoc> image = frame.Probe();
    ThermoProbe* spot = image->GetProbe(e_ThermoProbeTypeSpot, "A");
    EXPECT_EQ(30, Value(spot, 0));
    // A spot asked for its maximum answers its value, although only the value is offered.
    EXPECT_EQ(30, Value(spot, 2));
    EXPECT_EQ(std::vector<int>{0}, Measurements(*image, "point A"));
    ThermoProbe* area = image->FindProbe("area 1");
    EXPECT_EQ(20, Value(area, 1));
    EXPECT_EQ(30, Value(area, 2));
    EXPECT_EQ(25, Value(area, 3));
    // Both pixels lie 5 from the mean 25, and the root of (25 + 25) / 2 is 5. The sum is divided
    // by the number of pixels; dividing by one less would give about 7.07.
    EXPECT_EQ(5, Value(area, 4));
    EXPECT_EQ(2, Value(area, 6));
    EXPECT_EQ(2, area->GetDefaultMeasurement());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7}), Measurements(*image, "area 1"));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 27, 28}), Measurements(*image, "line 1"));
    // The line's source answers what the line measured on the probed image.
    const double lineMax = Value(image->FindProbe("line 1"), 2);
    double minimum = 0, maximum = 0, average = 0;
    // The object is asked only after the source has been read, because probing is what fills in
    // the line's own figures.
    frame.line->GetMinMaxAvg(minimum, maximum, average);
    EXPECT_EQ(maximum, lineMax);
    // The lowest reading in the second row is 60, so a smaller maximum would mean that the line
    // had not been measured along that row.
    EXPECT_GE(lineMax, 60);
    // Probing ran on scratch buffers: the frame's own temperatures are where and what they were.
    EXPECT_EQ(frame.temperatures.data(), frame.thermo->m_temperatures);
    EXPECT_EQ((std::vector<double>{20, 30, 40, 50, 60, 70, 80, 90}), frame.temperatures);
    // Cached copies outlive later lookups of the same kind.
    image->FindProbe("area 2");
    EXPECT_EQ(30, Value(area, 2));
}

// The first word chooses the kind and may be in either case, but it must be a known word and must
// be followed by a name. The object's name is compared exactly, so "POINT B" finds the spot and
// "point b" does not.
TEST(ProbedThermoDoc, FindProbeMatchesKindWordsWithoutCaseAndObjectNamesExactly)
{
    Frame frame;
    CRefcountPtr<ProbedThermoDoc> image = frame.Probe();
    // Spot B is at column 3 of row 1, which is element 1 * 4 + 3 = 7 of the temperatures and reads
    // 90.
    EXPECT_EQ(90, Value(image->FindProbe("POINT B"), 0));
    EXPECT_EQ(nullptr, image->FindProbe("point b"));
    EXPECT_EQ(nullptr, image->FindProbe("point"));
    EXPECT_EQ(nullptr, image->FindProbe("spotty B"));
    EXPECT_EQ(nullptr, image->FindProbe("area 9"));
    EXPECT_EQ(2, image->GetProbeCount(e_ThermoProbeTypeSpot));
    EXPECT_EQ(2, image->GetProbeCount(e_ThermoProbeTypeArea));
    // The groups are the points, the lines and the areas, and they are counted whatever the number
    // of their members.
    EXPECT_EQ(3, image->GetProbeCount(e_ThermoProbeTypeGroup));
    EXPECT_EQ(1, image->GetProbeCount(e_ThermoProbeTypeMetadata));
    // Positions count from 0, so position 1 is area 2 with its single pixel of 40.
    EXPECT_EQ(40, Value(image->GetProbeAt(e_ThermoProbeTypeArea, 1), 2));
}

// With shared sources a pointer obtained earlier changes its meaning at the next lookup of the
// same kind, so its value has to be read before another object is asked for.
TEST(ProbedThermoDoc, SharedSourcesFollowTheLastBind)
{
    Frame frame;
    CRefcountPtr<ProbedThermoDoc> image = frame.Probe(ProbedThermoDoc::kSharedSources);
    ThermoProbe* first = image->GetObjectProbe(frame.spotA.get());
    ThermoProbe* second = image->GetObjectProbe(frame.spotB.get());
    EXPECT_EQ(first, second);
    // The pointer was obtained for spot A, which reads 30, but the later lookup bound the same
    // source to spot B.
    EXPECT_EQ(90, Value(first, 0));
    // Without the flag each object gets a copy of its own.
    CRefcountPtr<ProbedThermoDoc> copies = frame.Probe();
    EXPECT_NE(copies->GetObjectProbe(frame.spotA.get()), copies->GetObjectProbe(frame.spotB.get()));
}

// A delta offers the measurements common to its two parts and answers with the first part's value
// minus the second's.
TEST(ProbedThermoDoc, DeltasOfferWhatBothPartsOffer)
{
    Frame frame;
    CRefcountPtr<ProbedThermoDoc> image = frame.Probe();
    // The line offers 1 to 4, 27 and 28 and the area 1 to 7, which leaves 1 to 4. A spot offers
    // only 0 and an area does not, so their delta offers nothing, yet it still names 0 as its
    // default.
    const struct
    {
        const char* name;
        std::vector<int> measurements;
        int defaultMeasurement;
    } cases[] = {
        {"delta L1-A1", {1, 2, 3, 4}, 2},
        {"delta A-A1", {}, 0},
        {"delta A1-A2", {1, 2, 3, 4, 5, 6, 7}, 2},
        {"delta A-B", {0}, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.measurements, Measurements(*image, c.name)) << c.name;
        int m = -1;
        EXPECT_TRUE(image->GetDefaultMeasurement(c.name, m));
        EXPECT_EQ(c.defaultMeasurement, m) << c.name;
    }
    std::vector<int> none;
    // An incomplete name fails here, although FindProbe still returns a source for it.
    EXPECT_FALSE(image->GetMeasurements("delta A1-", none));
    // An object part ending with the dash binds nothing and answers nothing.
    ThermoProbe* dangling = image->FindProbe("delta A1-");
    ASSERT_NE(nullptr, dangling);
    double value = -1;
    for (int m = 0; m < e_ThermoProbeMeasurementCount; ++m)
    {
        EXPECT_FALSE(dangling->IsMeasurementValid(m));
        EXPECT_FALSE(dangling->GetValue(m, value));
    }
    // The variable started at -1, so the failed reads have overwritten it with 0. A caller must go
    // by the returned flag, because 0 could also be a real difference.
    EXPECT_EQ(0, value);
    // The maxima are 40 and 30, giving 10; for the spots below, 30 - 90 gives -60.
    EXPECT_EQ(10, Value(image->FindProbe("delta A2-A1"), 2));
    EXPECT_EQ(-60, Value(image->FindProbe("delta A-B"), 0));
}

// A group offers other numbers than its members do: points offer minimum, maximum and mean
// although a single spot offers only its value, and 17 and 18 appear only for lines and areas.
// Group names are matched without regard to case.
TEST(ProbedThermoDoc, GroupsAggregateTheirMembers)
{
    Frame frame;
    CRefcountPtr<ProbedThermoDoc> image = frame.Probe();
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Measurements(*image, "All Points"));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 17, 18}), Measurements(*image, "all lines"));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 6, 7, 17, 18}), Measurements(*image, "All Areas"));
    std::vector<int> none;
    EXPECT_FALSE(image->GetMeasurements("All Dots", none));
    ThermoProbe* areas = image->GetProbe(e_ThermoProbeTypeGroup, "All Areas");
    EXPECT_EQ(30, Value(areas, 17)); // the lower of the maxima 30 and 40
    EXPECT_EQ(40, Value(areas, 18)); // the higher of the minima 20 and 40
    // Maximum and minimum run over all members, and the pixel counts add up: 2 + 1 = 3.
    EXPECT_EQ(40, Value(areas, 2));
    EXPECT_EQ(20, Value(areas, 1));
    EXPECT_EQ(3, Value(areas, 6));
    EXPECT_EQ(90, Value(image->FindProbe("All Points"), 2));
    EXPECT_EQ(nullptr, image->GetProbe(e_ThermoProbeTypeGroup, "All Dots"));
}

// Metadata is read from the thermogram and its values, condition results from the automation state
// handed to the probed data. The frame therefore gets new probed data before it is probed.
TEST(ProbedThermoDoc, MetadataAndConditionStates)
{
    Frame frame;
    // Measurement 21 is this value times a thousand, so 0.04 reads as 40.
    frame.thermo->m_timeSpan = 0.04;
    frame.thermo->m_metadataNumber = -3;
    frame.thermo->m_metadataValues = new KaloMetadataValues;
    // Slot 1 is read back as measurement 9. Slot 0, which would be measurement 8, is left unset
    // and has to fail instead of reading as zero.
    frame.thermo->m_metadataValues->SetValue(1, 7.5);
    frame.thermo->m_valueFlags |= CThermo::vfMarkedFrame;
    CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
    // The first condition has two parts and the last has one, which decides whether a condition
    // asked for without a part can answer with a part's numbers.
    state->GetConditionStates() = {
        {"hot", 1, {{0, 1, 5, 6}, {1, 0, 7, 8}}},
        {"_internal", 1, {}},
        {"cold", 0, {{0, 0, 1, 2}}},
    };
    frame.data = new FakeProbedData(frame.thermo, {frame.spotA.get()}, state);
    CRefcountPtr<ProbedThermoDoc> image = frame.Probe();

    ThermoProbe* metadata = image->FindProbe("metadata");
    EXPECT_EQ(40, Value(metadata, 21));
    EXPECT_EQ(7.5, Value(metadata, 9));
    double value = 0;
    EXPECT_FALSE(metadata->GetValue(8, value));
    EXPECT_FALSE(metadata->GetValue(22, value)); // no presence word
    // The source found earlier is used again without a new lookup, so it must read the thermogram
    // at each call and not a copy taken when it was bound.
    frame.thermo->m_metadataNumberPresence = 1;
    EXPECT_EQ(-3, Value(metadata, 22));
    // The frame has one image: image 2 binds nothing.
    ThermoProbe* second = image->FindProbe("metadata 2");
    ASSERT_NE(nullptr, second);
    EXPECT_FALSE(second->GetValue(21, value));

    EXPECT_EQ(1, Value(image->FindProbe("condition hot"), 23));
    EXPECT_EQ(0, Value(image->FindProbe("condition hot::P2"), 23));
    EXPECT_EQ(8, Value(image->FindProbe("condition hot::P2"), 25));
    // This condition has a single part, so it answers with that part's third number. The one with
    // two parts refuses the same question below unless a part is named.
    EXPECT_EQ(1, Value(image->FindProbe("condition cold"), 24));
    EXPECT_FALSE(image->FindProbe("condition hot")->GetValue(24, value));

    // "::P0" names no part: the whole text is the condition name.
    CString name;
    int64_t part = 0;
    // Parts count from 1 in text and from 0 in code, with -1 for no part. "P2" therefore stands
    // for index 1, and 0 is not a valid part number in a name.
    ParseConditionPart("hot::P0", name, part);
    EXPECT_EQ(CString("hot::P0"), name);
    EXPECT_EQ(-1, part);
    EXPECT_EQ(CString("hot::P2"), FormatConditionPart("hot", 1));

    // Without expert features 24, 25, 26 and the part entries disappear.
    for (bool expert : {false, true})
    {
        // Validity does not depend on a thermogram, so it can be asked of a source made with null.
        ThermoProbeMetadata unbound(nullptr);
        unbound.SetExpertFeatures(expert);
        EXPECT_EQ(expert, unbound.IsMeasurementValid(26));
        EXPECT_TRUE(unbound.IsMeasurementValid(21));
        ThermoProbeConditionState condition(nullptr, state);
        condition.SetExpertFeatures(expert);
        condition.Bind("cold");
        EXPECT_TRUE(condition.IsMeasurementValid(23));
        EXPECT_EQ(expert, condition.IsMeasurementValid(24));
        EXPECT_EQ(expert, condition.IsMeasurementValid(25));
        // Without expert features the entries are "hot" and "cold", as "_internal" is left out.
        // With them the two parts of "hot" are added, making four; the single part of "cold" gets
        // no entry of its own.
        EXPECT_EQ(expert ? 4 : 2, condition.GetEntryCount());
        ThermoProbeMetadata bound(frame.thermo);
        bound.SetExpertFeatures(expert);
        bound.Bind("");
        // Reading follows the same switch as validity: the same thermogram answers 26 only while
        // expert features are on.
        EXPECT_EQ(expert, bound.GetValue(26, value));
    }
}

// A missing thermogram still gives an image object, but its lookups return null and its counts are
// zero. Missing probed data is stricter: no image is created at all, so callers must check the
// result of Create.
TEST(ProbedThermoDoc, WithoutThermogramNothingIsHandedOut)
{
    Frame frame;
    CRefcountPtr<ProbedThermoDoc> image = ProbedThermoDoc::Create(frame.data, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, static_cast<ProbedThermoDoc*>(image));
    EXPECT_EQ(nullptr, image->GetProbe(e_ThermoProbeTypeSpot, "A"));
    EXPECT_EQ(nullptr, image->GetProbeAt(e_ThermoProbeTypeSpot, 0));
    EXPECT_EQ(0, image->GetProbeCount(e_ThermoProbeTypeMetadata));
    EXPECT_EQ(nullptr, static_cast<ProbedThermoDoc*>(ProbedThermoDoc::Create(nullptr, frame.thermo, nullptr, 0)));
}

// Expected texts are built with TranslateText, so the test does not depend on the language in use.
TEST(ProbedByThermoDocNameConverter, ConvertsKnownNamesAndLeavesOthers)
{
    const ProbedByThermoDocNameConverter& converter = ProbedByThermoDocNameConverter::Shared();
    CString out;
    converter.ToDisplayName(out, "All Areas");
    EXPECT_EQ(TranslateText("QV002343", "All") + " " + TranslateText("QV002346", "Areas"), out);
    // "All" alone would be translatable, but a name that is not known as a whole is passed through
    // unchanged and not half translated.
    converter.ToDisplayName(out, "All Dots");
    EXPECT_EQ(CString("All Dots"), out);
    // The blanks and the tab are reduced to a single blank between the translated kind word and
    // the object's name.
    converter.ToDisplayName(out, "  area \t1");
    EXPECT_EQ(TranslateText("S0058", "Area") + " 1", out);
    converter.ToInternalName(out, TranslateText("S0058", "Area") + " 1");
    EXPECT_EQ(CString("area 1"), out);
    converter.ToInternalName(out, "Gadget 1");
    EXPECT_EQ(CString("Gadget 1"), out);
    // Starts from a value that is no real kind, so the check below proves that the call has
    // written one.
    e_ThermoProbeType kind = e_ThermoProbeTypeCount;
    EXPECT_TRUE(converter.GetKind("  condition\thot", kind));
    EXPECT_EQ(e_ThermoProbeTypeCondition, kind);
    EXPECT_FALSE(converter.GetKind("Gadget 1", kind));
    converter.MeasurementDisplayName(out, 2);
    EXPECT_EQ(DisplayName(e_ThermoProbeMax, 0), out);
}
} // namespace

namespace
{
// Four ways of having no usable capacity all read as 0: an undefined number, text that is no
// number, an entry never written and a unit outside the known ones.
TEST(ThermoProbeGlobalParameters, UndefinedAndMissingCapacitiesReadAsZero)
{
    CRefcountPtr<SettingsProfileFile> file(new SettingsProfileFile("/nonexistent/p.pproj"));
    CRefcountPtr<SettingsProfile> section(new SettingsProfileSection(file, "ThermoProbeGlobalParams"));
    section->WriteProfileDouble("SwitchCapacity_Temperature", ValueUndef(e_MeasurementUnitTemperature));
    section->WriteProfileString("SwitchCapacity_Percent", "lots");
    section->WriteProfileDouble("SwitchCapacity_Raw", 12.5);
    // The section is filled first because the capacities are read into the cache on construction.
    CRefcountPtr<ThermoProbeGlobalParameters> parameters(new ThermoProbeGlobalParameters(section));
    EXPECT_EQ(0, parameters->GetSwitchCapacity(e_MeasurementUnitTemperature));
    EXPECT_EQ(0, parameters->GetSwitchCapacity(e_MeasurementUnitPercent));
    EXPECT_EQ(0, parameters->GetSwitchCapacity(e_MeasurementUnitNumber));
    EXPECT_EQ(12.5, parameters->GetSwitchCapacity(e_MeasurementUnitRaw));
    EXPECT_EQ(0, parameters->GetSwitchCapacity(7));
    // Written values reach the cache on the next reload; temperatures are stored as differences
    // in Kelvin and shown in the current unit's differences.
    parameters->WriteSwitchCapacity(e_MeasurementUnitTemperature, 2);
    // Writing goes to the settings only; the cached value stays at 0 until the reload below.
    EXPECT_EQ(0, parameters->GetSwitchCapacity(e_MeasurementUnitTemperature));
    parameters->ReloadSwitchCapacities();
    // The conversion to Kelvin differences on writing is undone on reading, so 2 comes back as 2
    // whatever the current temperature unit.
    EXPECT_DOUBLE_EQ(2, parameters->GetSwitchCapacity(e_MeasurementUnitTemperature));
    EXPECT_TRUE(file->GetProfileString("ThermoProbeGlobalParams\\SwitchCapacity_Temperature", "").GetLength() > 0);
}
} // namespace
