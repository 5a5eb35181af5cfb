// The diagram core and kinds without windows: linked sources and their colours, the grid style
// setting, update kinds, the profile's axes, threshold and cursors, the histogram's axes, band and
// stored settings, and the envelope's pairs and positions.
#include "DiagramTestSupport.h"

#include "basalt/CoordinateSystem.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/types/KaloRegistry.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/diagrams/ZpDiagramEnvelope.h"
#include "korvalis/diagrams/ZpDiagramHistogram.h"
#include "korvalis/diagrams/ZpDiagramProfile.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnet::diagramtest
{
// Defines the runtime class behind the declaration in the support header. It must stand in a
// single source file and inside the class's namespace, or linking fails.
IMPLEMENT_DYNCREATE(DiagramTestDoc, CDocument)
}

using namespace quarnet;
using namespace quarnet::diagramtest;

namespace
{
// Collects a source's points. NextPoint moves the handle on, and the handle turns false after the
// last point, so an empty source gives an empty list. The limit of 100000 keeps a source that does
// not end from hanging the test.
std::vector<DiagramPoint> Points(IDiagramDataSource* source)
{
    std::vector<DiagramPoint> points;
    DiagramPointHandle handle = source->BeginPoints();
    while (handle && points.size() < 100000)
    {
        DiagramPoint p;
        source->NextPoint(handle, p.x, p.low, p.high);
        points.push_back(p);
    }
    return points;
}

// Returns both ends of an axis as a pair, for comparison in one step. Axis 0 runs along the object
// or, for a histogram, over the temperatures; axis 1 carries the plotted values.
std::pair<double, double> Range(IDiagramDataSource* source, int axis)
{
    double a = 0, b = 0;
    source->GetAxisRange(a, b, axis);
    return {a, b};
}

// The document's length unit: one pixel is `mm` millimetres in both directions.
void Calibrate(ThermoDoc* doc, double mm)
{
    doc->GetAnaObjectOwner()->GetCoordinateSystem()->SetCoordinateSystem(mm, mm, CCoordinateSystem::unitMillimeter);
}
} // namespace

// First shows a line alone, then the same line with four others linked to it, and compares the
// number, order and colours of the curves and the caption.
TEST(DiagramCore, LinkedLinesGiveGreyGreenBlueSourcesAndAMainRedCurveMadeAsNotSingle)
{
    DiagramFrame f;
    CDiagramColorer colorer;
    TestLine* line = f.Add(f.classes.line);
    {
        // The single diagram lives in its own scope, so it is gone before the links are made and
        // does not take part in the second half.
        CZpDiagramProfile alone(&colorer);
        alone.SetObject(line, f.Objects());
        ASSERT_EQ(alone.GetProfileSources().size(), 1u);
        EXPECT_NE(alone.GetMainProfileSource()->GetPlotter()->GetGradientColor(), nullptr)
            << "a single curve without chart data is drawn in temperature colours";
        EXPECT_EQ(alone.GetCaption(), FormatObjectTitle("Profile", line));
    }
    std::vector<TestLine*> linked;
    // Four lines are linked although only three are expected as curves, so the limit is tested as
    // well. The fourth appears neither among the sources nor in the caption.
    for (int i = 0; i < 4; ++i)
    {
        linked.push_back(f.Add(f.classes.line));
        line->SetLinked(linked.back(), true);
    }
    CZpDiagramProfile diagram(&colorer);
    diagram.SetObject(line, f.Objects());
    const auto sources = diagram.GetProfileSources();
    ASSERT_EQ(sources.size(), 4u) << "three linked sources and the main one";
    // The values are COLORREFs, with blue in the high byte: 0xCC3232 is the blue and 0x5050C0 the
    // red. The linked curves come in the order they were linked, and the main curve is last.
    EXPECT_EQ(sources[0]->GetCurveColor(), 0x808080u);
    EXPECT_EQ(sources[1]->GetCurveColor(), 0x008000u);
    EXPECT_EQ(sources[2]->GetCurveColor(), 0xCC3232u);
    EXPECT_EQ(sources[3], diagram.GetMainProfileSource());
    EXPECT_EQ(sources[3]->GetCurveColor(), 0x5050C0u);
    EXPECT_EQ(sources[3]->GetPlotter()->GetGradientColor(), nullptr) << "the main curve was made with single false";
    EXPECT_EQ(diagram.GetCaption(), FormatObjectTitle("Profile", line) + " (" + linked[0]->GetName(false) + ", " +
                                        linked[1]->GetName(false) + ", " + linked[2]->GetName(false) + ")");
}

TEST(DiagramCore, GridStyleComesFromTheRegistryWithinZeroToFourAndIsWrittenBack)
{
    DiagramFrame f;
    CDiagramColorer colorer;
    // 7 and -1 lie outside 0 to 4 and fall back to 2, while both ends of the range are accepted as
    // stored.
    for (const auto& [stored, expected] : std::vector<std::pair<int, int>>{{7, 2}, {-1, 2}, {0, 0}, {4, 4}})
    {
        f.app.WriteProfileInt("CONFIG\\Diagrams", "GridStyle", stored);
        // A new diagram is made for each stored value, so none can carry over the style of the one
        // before.
        EXPECT_EQ(CZpDiagramProfile(&colorer).GetGridStyle(), expected) << stored;
    }
    CZpDiagramProfile diagram(&colorer);
    diagram.SetGridStyle(3);
    // The default given here is 0, so a style that was not written would read as 0 and fail
    // against 3.
    EXPECT_EQ(f.app.GetProfileInt("CONFIG\\Diagrams", "GridStyle", 0), 3u);
    EXPECT_EQ(CZpDiagramProfile(&colorer).GetGridStyle(), 3);
}

// Feeds messages to one source and compares the update kind it returns, where 0 means the message
// does not concern it. A null object stands for a change to all objects, so it counts, while
// another object's change does not.
TEST(DiagramCore, SourcesAnswerMessagesAndPaletteEventsWithTheirUpdateKinds)
{
    DiagramFrame f;
    TestLine* line = f.Add(f.classes.line);
    TestLine* other = f.Add(f.classes.line);
    CZpDiagramSourceProf source(line, true, 0x5050C0);
    struct Case
    {
        int code, param;
        void* data;
        int kind;
    };
    // The rows for ObjectChanged show that the parameter matters too: with the source's own line,
    // 6 gives 0 but 2 gives 1. The removal of the line itself gives 3, the highest kind in the
    // table.
    for (const Case& c : std::vector<Case>{{AppMsg::ObjectChanged, 6, line, 0},
                                           {AppMsg::ObjectChanged, 0, nullptr, 1},
                                           {AppMsg::ObjectChanged, 0, other, 0},
                                           {AppMsg::ObjectChanged, 2, line, 1},
                                           {AppMsg::ObjectRemoving, 0, other, 0},
                                           {AppMsg::ObjectRemoving, 0, line, 3},
                                           {AppMsg::FramePresented, 0, nullptr, 1},
                                           {AppMsg::ModeChanged, 0, nullptr, 2},
                                           {AppMsg::CoordinateSystemChanged, 0, nullptr, 1},
                                           {AppMsg::CompositeOrMaskChanged, 0, other, 0},
                                           {AppMsg::CompositeOrMaskChanged, 0, nullptr, 1},
                                           {AppMsg::Idle, 0, nullptr, 0}})
        EXPECT_EQ(source.OnAppMessage(AppMessage{c.code, c.param, c.data, nullptr}), c.kind)
            << c.code << " " << c.param;
    // With auto scale either palette flag alone is enough for kind 2, and with neither there is
    // nothing to update.
    source.SetBoundType(e_BoundAutoScale);
    EXPECT_EQ(source.GetPaletteUpdateKind(false, true), 2);
    EXPECT_EQ(source.GetPaletteUpdateKind(true, false), 2);
    EXPECT_EQ(source.GetPaletteUpdateKind(false, false), 0);
    source.SetBoundType(e_BoundImageScale);
    // The same event gives 1 under image scale, where the value axis itself takes the palette's
    // range. The bound type must therefore be set before the kind is asked for.
    EXPECT_EQ(source.GetPaletteUpdateKind(false, true), 1);
}

TEST(DiagramCore, ChartDataIsAnObjectChildWrittenAndReadByItsKeys)
{
    DiagramFrame f;
    TestLine* line = f.Add(f.classes.line);
    // A null object gives null even when creation is asked for, so callers have to check the
    // result in both modes.
    EXPECT_EQ(GetChartData(nullptr, true), nullptr);
    EXPECT_EQ(GetChartData(line, false), nullptr);
    CZpChart::ChartData* data = GetChartData(line, true);
    ASSERT_NE(data, nullptr);
    // The second call finds the data made by the first. It belongs to the line as a child, so
    // callers must not delete it.
    EXPECT_EQ(GetChartData(line, false), data);
    data->bound_type = 0;
    data->show_details = true;
    data->temperature_colors = false;
    COStreamText out;
    data->Save(&out);
    CIStreamText in;
    in.OpenFromString(out.GetString(), "test");
    CString tag;
    // The tag has to be taken from the stream before Load, which reads only what follows it.
    ASSERT_TRUE(in.BeginRecordIn(tag));
    EXPECT_EQ(tag, "chart_data");
    CZpChart::ChartData read;
    read.Load(&in);
    EXPECT_EQ(read.bound_type, 0);
    EXPECT_TRUE(read.show_details);
    EXPECT_FALSE(read.temperature_colors);

    // The diagram takes the bound type from the object's chart data.
    CDiagramColorer colorer;
    CZpDiagramProfile diagram(&colorer);
    diagram.SetObject(line, f.Objects());
    // The line's chart data was changed before SetObject, which passes the bound type on to the
    // source list and to the curve.
    EXPECT_EQ(diagram.GetSourceList().GetBoundType(), 0);
    EXPECT_EQ(diagram.GetMainProfileSource()->GetBoundType(), 0);
    EXPECT_EQ(diagram.GetMainProfileSource()->GetCurveColor(), 0x5050C0u) << "temperature colours switched off";
}

// Checks both directions of the same mapping: from sample to axis position through the source's
// points, and from axis value back to sample through ProfileSampleAtAxisValue.
TEST(ProfileDiagram, SamplesSpanTheLineInPixelsOrInItsLengthUnit)
{
    DiagramFrame f;
    TestLine* line = f.Add(f.classes.line);
    // In pixels the axis counts from 1, so sample i stands at i + 1 and the last of the 100
    // samples at 100.
    line->samples.assign(100, 25.0);
    CDiagramColorer colorer;
    CZpDiagramProfile diagram(&colorer);
    diagram.SetObject(line, f.Objects());
    CZpDiagramSourceProf* source = diagram.GetMainProfileSource();
    auto points = Points(source);
    ASSERT_EQ(points.size(), 100u);
    EXPECT_EQ(points.front().x, 1);
    EXPECT_EQ(points.back().x, 100);
    EXPECT_EQ(Range(source, 0), std::make_pair(1.0, 100.0));
    // Released where the axis reads 37.6: sample 37 (36.6 rounded).
    EXPECT_EQ(ProfileSampleAtAxisValue(37.6, 100, false, 0), 37);
    // Values beyond the ends are limited to the first and last sample, so a cursor dragged out of
    // the plot still gets a valid index.
    EXPECT_EQ(ProfileSampleAtAxisValue(500, 100, false, 0), 99) << "limited to the samples in pixels";
    EXPECT_EQ(ProfileSampleAtAxisValue(-3, 100, false, 0), 0);

    // Two samples along 10 mm.
    line->samples = {20, 30};
    line->SetEndPoints(POINT{0, 0}, POINT{10, 0});
    Calibrate(f.doc, 1.0);
    ASSERT_TRUE(source->IsLengthUnit());
    ASSERT_DOUBLE_EQ(source->GetLineLength(), 10.0);
    points = Points(source);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 0);
    EXPECT_EQ(points[1].x, 10);
    // 7 of 10 mm is 0.7 of the single gap between the two samples, which rounds to sample 1.
    EXPECT_EQ(ProfileSampleAtAxisValue(7, 2, true, 10), 1);
}

// Follows the value axis through three states: the curve alone, with a threshold above it, and
// with the palette's range.
TEST(ProfileDiagram, ValueAxisWidensByFivePercentAndTheThresholdByATenth)
{
    DiagramFrame f;
    TestLine* line = f.Add(f.classes.line);
    line->samples = {20, 30, 25};
    CDiagramColorer colorer;
    CZpDiagramProfile diagram(&colorer);
    diagram.SetObject(line, f.Objects());
    const auto& sources = diagram.GetSourceList().GetSourcesList();
    ASSERT_EQ(sources.size(), 2u) << "the main curve and its threshold line";
    auto [lo, hi] = Range(sources[0], 1);
    // The samples run from 20 to 30. Five percent of that span is 0.5, added at both ends.
    EXPECT_DOUBLE_EQ(lo, 19.5);
    EXPECT_DOUBLE_EQ(hi, 30.5);
    EXPECT_TRUE(Points(sources[1]).empty()) << "no threshold, no line";
    CString caption, value;
    COLORREF color = 0;
    // Row 3 exists only while the line has a threshold, so the table is one row shorter here.
    EXPECT_FALSE(sources[0]->GetInfoLine(3, caption, value, color, 0));

    line->SetThreshold(true, 40);
    std::tie(lo, hi) = Range(sources[1], 1);
    EXPECT_DOUBLE_EQ(lo, 19.5);
    // The widened axis spans 30.5 - 19.5 = 11, and a tenth of that goes above the threshold: 40 +
    // 1.1 = 41.1. The lower end stays, as the threshold lies above the curve.
    EXPECT_NEAR(hi, 41.1, 1e-9);
    const auto threshold = Points(sources[1]);
    // Two points are enough for a level line. They stand at the first and the last sample
    // position, 1 and 3, so the line covers the whole curve.
    ASSERT_EQ(threshold.size(), 2u);
    EXPECT_EQ(threshold[0].x, 1);
    EXPECT_EQ(threshold[1].x, 3);
    EXPECT_EQ(threshold[0].low, 40);
    ASSERT_TRUE(sources[0]->GetInfoLine(3, caption, value, color, 0));
    EXPECT_EQ(caption, "Threshold");
    EXPECT_EQ(color, 0x333333u);

    // Image Scale takes the palette range.
    diagram.GetSourceList().SetBoundType(e_BoundImageScale);
    double pmin = 0, pmax = 0;
    diagram.GetMainProfileSource()->GetColorRange(pmin, pmax);
    // The palette range is taken as it is, without the widening of the automatic scale, and a
    // threshold outside it does not stretch the axis.
    EXPECT_EQ(Range(sources[0], 1), std::make_pair(pmin, pmax));
}

TEST(ProfileDiagram, CursorsAreBlueAtTheMinimumRedAtTheMaximumAndListTheCurves)
{
    DiagramFrame f;
    TestLine* line = f.Add(f.classes.line);
    // The markers sit at sample 0 with the minimum 20, sample 2 with the maximum 30 and sample 3
    // with 28, one for each way a cursor gets its colour.
    line->samples = {20, 25, 30, 28, 22};
    line->AddMarker(0);
    line->AddMarker(2);
    line->AddMarker(3);
    CDiagramColorer colorer;
    CZpDiagramProfile diagram(&colorer);
    diagram.SetObject(line, f.Objects());
    ASSERT_EQ(diagram.GetCursors().size(), 3u) << "one cursor per marker";
    auto* atMin = dynamic_cast<DiagramProfileCursor*>(diagram.GetCursors()[0]);
    auto* atMax = dynamic_cast<DiagramProfileCursor*>(diagram.GetCursors()[1]);
    auto* between = dynamic_cast<DiagramProfileCursor*>(diagram.GetCursors()[2]);
    ASSERT_TRUE(atMin && atMax && between);
    // In a COLORREF the high byte is blue and the low byte red, so 0xFF0000 is blue here and
    // 0x0000FF red.
    EXPECT_EQ(atMin->GetColor(), 0xFF0000u);
    EXPECT_EQ(atMax->GetColor(), 0x0000FFu);
    EXPECT_EQ(between->GetColor(), colorer.GetCursorColor());
    CString caption, value;
    COLORREF color = 0;
    ASSERT_TRUE(atMax->GetInfoString(0, caption, value, color));
    // The letter numbers the markers, B being the second. The line's name follows because the
    // diagram has more than one source, even though the threshold source draws nothing here.
    EXPECT_EQ(caption, "B" + line->GetName(false)) << "the threshold source makes two sources";
    EXPECT_FALSE(atMax->GetInfoString(1, caption, value, color));
}

TEST(HistogramDiagram, DensityAxisAndSignificantSpan)
{
    DiagramFrame f;
    CDiagramColorer colorer;
    TestArea* area = f.Add(f.classes.area);
    // 96 % of the pixels in the lowest bin.
    area->values.assign(96, 20.0);
    area->values.insert(area->values.end(), 4, 30.0);
    CZpDiagramHistogram diagram(&colorer);
    diagram.SetObject(area, f.Objects());
    IDiagramDataSource* source = diagram.GetSourceList().GetMainSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(Range(source, 1), std::make_pair(0.0, 100.0)) << "100.8 limited";
    auto [lo, hi] = Range(source, 0);
    EXPECT_DOUBLE_EQ(lo, 20.0);
    EXPECT_DOUBLE_EQ(hi, 30.0);

    // The values are replaced behind the source's back and it is asked again at once, so it has to
    // work from the area's current values. Each of the five values now holds 20 percent, and the
    // axis ends at 20 * 1.05 = 21.
    area->values = {20, 22, 24, 26, 28};
    auto [dlo, dhi] = Range(source, 1);
    EXPECT_EQ(dlo, 0);
    EXPECT_NEAR(dhi, 21.0, 1e-9);
    const auto points = Points(source);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_NEAR(points[0].low, 20.0, 1e-9);

    // A single area is a filled, temperature-coloured histogram.
    EXPECT_NE(dynamic_cast<CPlotterTrapezium*>(source->GetPlotter()), nullptr);
}

// Follows a band from creation over a change of its limits to its removal, watching the data
// stored at the area alongside the cursor on show.
TEST(HistogramDiagram, ANewBandCoversTheMiddleHalfAndAFullBandShowsAllPixels)
{
    DiagramFrame f;
    CDiagramColorer colorer;
    TestArea* area = f.Add(f.classes.area);
    area->values = {20, 22, 24, 26, 28};
    CZpDiagramHistogram diagram(&colorer);
    diagram.SetObject(area, f.Objects());
    EXPECT_TRUE(diagram.GetCursors().empty()) << "no saved band, none shown";
    diagram.ShowHistogramCursor(area, true);
    ASSERT_EQ(diagram.GetCursors().size(), 1u);
    auto* band = dynamic_cast<CZpHistogramCursor*>(diagram.GetCursors()[0]);
    ASSERT_NE(band, nullptr);
    // The values run from 20 to 28. A quarter of the span of 8 is left free on each side, giving
    // 22 and 26.
    EXPECT_DOUBLE_EQ(band->GetLow(), 22.0);
    EXPECT_DOUBLE_EQ(band->GetHigh(), 26.0);
    ASSERT_NE(GetHistogramCursorData(area, false), nullptr);
    EXPECT_TRUE(GetHistogramCursorData(area, false)->shown);

    // A band over the whole range holds every pixel.
    CZpHistogramCursorData data;
    data.low = 19;
    data.high = 29;
    band->InitFromData(data);
    CString caption, value;
    COLORREF color = 0;
    ASSERT_TRUE(band->GetInfoString(2, caption, value, color));
    EXPECT_EQ(caption, "Dens");
    EXPECT_EQ(value, "100.00 %");
    EXPECT_FALSE(band->GetInfoString(3, caption, value, color));

    // Removing the band keeps its data, not shown.
    diagram.ClearCursors();
    EXPECT_FALSE(GetHistogramCursorData(area, false)->shown);
}

TEST(HistogramDiagram, StoredBandValuesAndOldCelsiusValuesReadInTheCurrentUnit)
{
    DiagramFrame f;
    TestArea* area = f.Add(f.classes.area);
    // The thermogram shows temperatures in kelvin.
    HKEY key = nullptr;
    const CString keyName = GetKaloRegistry()->GetKeyName(IKaloRegistry::e_KeyTemperature);
    const CString unitName = GetKaloRegistry()->GetKeyName(IKaloRegistry::e_ValueUnit);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is 2 because a REG_SZ value is stored with its terminating zero.
    RegSetValueEx(key, unitName, 0, REG_SZ, reinterpret_cast<const BYTE*>("K"), 2);
    RegCloseKey(key);
    // The registry entry alone changes nothing: the unit in use is switched when the settings are
    // loaded, which has to happen before any band data is read.
    LoadTemperatureSettings();
    ASSERT_EQ(CurrentTemperatureUnitIndex(), 0);

    CZpHistogramCursorData* data = GetHistogramCursorData(area, true);
    COStreamText old;
    old.BeginRecordOut("histogram_cursor");
    old.BeginCompositeOut();
    // TLo and THi carry no unit and are taken as Celsius, so loading converts them: 25 + 273.15 =
    // 298.15 and 30.5 + 273.15 = 303.65. The bin numbers are read as they are, and the unknown key
    // at the end must not disturb the rest.
    old.BeginRecordOut("TLo");
    old.WriteDbl(25);
    old.BeginRecordOut("THi");
    old.WriteDbl(30.5);
    old.BeginRecordOut("show");
    old.WriteBool(1);
    old.BeginRecordOut("lo");
    old.WriteInt(2);
    old.BeginRecordOut("hi");
    old.WriteInt(9);
    old.BeginRecordOut("other");
    old.WriteInt(4);
    old.EndCompositeOut();
    CIStreamText in;
    in.OpenFromString(old.GetString(), "test");
    CString tag;
    ASSERT_TRUE(in.BeginRecordIn(tag));
    data->Load(&in);
    EXPECT_NEAR(data->low, 298.15, 1e-9);
    EXPECT_NEAR(data->high, 303.65, 1e-9);
    EXPECT_TRUE(data->shown);
    EXPECT_EQ(data->lowBin, 2);
    EXPECT_EQ(data->highBin, 9);

    // Written in kelvin with their unit and read back.
    COStreamText out;
    data->Save(&out);
    CIStreamText back;
    back.OpenFromString(out.GetString(), "test");
    ASSERT_TRUE(back.BeginRecordIn(tag));
    CZpHistogramCursorData read;
    // This object belongs to no area, so it is given the thermogram by hand before loading.
    read.SetThermo(area->GetThermo());
    read.Load(&back);
    // The value comes back unchanged. Treating it as an old Celsius value would add 273.15 a
    // second time.
    EXPECT_NEAR(read.low, 298.15, 1e-9);
    EXPECT_NEAR(read.high, 303.65, 1e-9);
    // The kelvin setting is shared by the whole process, so the units are set up again before
    // other tests run.
    InitTemperatureUnits();
}

// Changes one rectangle step by step and compares the pairs each time: both scan directions, a
// part outside the image, a single column and a length unit.
TEST(EnvelopeDiagram, RowsOrColumnsGivePairsAtPixelOrLengthPositions)
{
    DiagramFrame f(16, 12);
    CDiagramColorer colorer;
    AnaHistObj* rect = f.Add(f.classes.rect);
    rect->SetRect(CRect(2, 3, 6, 6)); // 4 x 3
    rect->SetVerticalScan(true);
    CZpDiagramEnvelope diagram(&colorer);
    diagram.SetObject(rect, f.Objects());
    CZpDiagramSourceEnvelope* source = diagram.GetMainEnvelopeSource();
    ASSERT_NE(source, nullptr);
    auto points = Points(source);
    ASSERT_EQ(points.size(), 3u) << "one pair per row";
    EXPECT_EQ(points[0].x, 1);
    EXPECT_EQ(points[1].x, 2);
    EXPECT_EQ(points[2].x, 3);
    EXPECT_LE(points[0].low, points[0].high);
    rect->SetVerticalScan(false);
    // The source keeps the pairs it has worked out. The rectangle is changed directly here, so the
    // source has to be told, or it would answer with the three rows again.
    source->Invalidate();
    EXPECT_EQ(Points(source).size(), 4u) << "one pair per column";

    // Partly outside the image: only the inside is scanned.
    rect->SetRect(CRect(14, 0, 20, 2));
    source->Invalidate();
    EXPECT_EQ(Points(source).size(), 2u);

    // One column scanned horizontally in a length unit has its one pair at 0.
    Calibrate(f.doc, 0.5);
    // With one pair there is no gap to divide the length by. The pair stands at 0 and the axis
    // shrinks to that point.
    rect->SetRect(CRect(2, 3, 3, 6));
    source->Invalidate();
    points = Points(source);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, 0);
    auto [lo, hi] = Range(source, 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    // Four columns of half a millimetre: 0, 2/3, 4/3, 2.
    rect->SetRect(CRect(2, 3, 6, 6));
    source->Invalidate();
    points = Points(source);
    ASSERT_EQ(points.size(), 4u);
    // The length is 4 * 0.5 = 2 mm, spread over the three gaps between four pairs, so the spacing
    // is 2/3 and the last pair stands at the full length.
    EXPECT_NEAR(points[1].x, 2.0 / 3, 1e-12);
    EXPECT_NEAR(points[3].x, 2.0, 1e-12);
    // 1.0 of 2 mm is 1.5 gaps, and the fraction is dropped, giving pair 1. 5.0 lies past the end
    // and is limited to the last pair, 3. A single pair gives 0 for any value, without a division
    // by zero gaps.
    EXPECT_EQ(EnvelopePairAtAxisValue(1.0, 4, false, 4, 2.0), 1);
    EXPECT_EQ(EnvelopePairAtAxisValue(5.0, 4, false, 4, 2.0), 3);
    EXPECT_EQ(EnvelopePairAtAxisValue(0.3, 1, false, 1, 0.5), 0);
}

TEST(EnvelopeDiagram, CursorRowsAreTheLabelWithHiAndLo)
{
    DiagramFrame f(16, 12);
    CDiagramColorer colorer;
    AnaHistObj* rect = f.Add(f.classes.rect);
    rect->SetRect(CRect(2, 3, 6, 6));
    rect->SetVerticalScan(true);
    // The marker is placed before SetObject, which makes one cursor for each marker it finds at
    // the object.
    rect->AddMarker(1);
    CZpDiagramEnvelope diagram(&colorer);
    diagram.SetObject(rect, f.Objects());
    ASSERT_EQ(diagram.GetCursors().size(), 1u);
    CString caption, value;
    COLORREF color = 0;
    IDiagramCursor* cursor = diagram.GetCursors()[0];
    ASSERT_TRUE(cursor->GetInfoString(0, caption, value, color));
    // A is the label of the first marker. Each cursor gives two rows, the high value before the
    // low one, because a pair holds both.
    EXPECT_EQ(caption, "Ahi");
    EXPECT_EQ(color, 0x5050C0u);
    ASSERT_TRUE(cursor->GetInfoString(1, caption, value, color));
    EXPECT_EQ(caption, "Alo");
    EXPECT_FALSE(cursor->GetInfoString(2, caption, value, color));
    CString legend;
    // Both flags start opposite to what is expected, so GetLegend has to write them for the test
    // to pass.
    bool two = false, xTemperature = true;
    diagram.GetMainEnvelopeSource()->GetLegend(legend, two, xTemperature);
    EXPECT_TRUE(two);
    EXPECT_FALSE(xTemperature);
    EXPECT_EQ(legend, GetObjectCaption(rect, true) + ": vertical");
}
