// Measurement shapes: the pixels and temperatures they read, their undo history, the file they are
// kept in (and what it does with a damaged one), and the events the panes follow.
#include "ovlogic/OvShape.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/TemperatureUnitConverter.h"
#include "kalo/core/Thermo.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/MeasurementOrder.h"
#include "ovlogic/OvKaloImageInfo.h"
#include "ovlogic/OvShapeFile.h"

#include "OvTestThermo.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace quarnet;

namespace
{
// A thermogram whose pixel (x, y) holds x + 100 y degrees.
CRefcountPtr<CThermo> PlaneThermo(int width, int height)
{
    // As long as the image is under 100 pixels wide each value names its pixel: 203 can only be
    // (3, 2). A wrong minimum or maximum therefore shows which pixel was read by mistake.
    return test::MakeOvTestThermo(width, height, [](int x, int y) { return x + 100.0 * y; });
}

// Hands back the pointer it was given, so a shape can be built, placed and passed on in one
// expression. A caller that needs the concrete class, to set a text or a flag, does so before
// calling.
COvShapePtr Shape(COvShapePtr shape, std::vector<CPoint> points)
{
    shape->SetPoints(std::move(points));
    return shape;
}

// One listener for both levels: the collection's own events go to collectKinds, the measurement's
// to shapeKinds, so a test can tell who reported what.
struct Recorder : IOvShapeCollectEventSink, PersistMeasurementEventSink
{
    void OnShapeCollectEvent(COvShapeCollection*, const OvShapeCollectEvent& event) override
    {
        collectKinds.push_back(event.kind);
        // Only focus events add an entry here, so focusEmpty is shorter than collectKinds and the
        // two cannot be matched by index.
        if (event.kind == OvShapeCollectEvent::kindFocus)
            focusEmpty.push_back(event.shapes.empty());
    }
    int OnMeasurementEvent(CMeasurement*, int) override { return 1; }
    int OnShapeEvent(CMeasurement*, const MeasurementShapeEvent& event) override
    {
        shapeKinds.push_back(event.kind);
        return 1;
    }
    int OnPaletteEvent(CMeasurement*, int) override { return 1; }
    std::vector<int> collectKinds, shapeKinds;
    std::vector<bool> focusEmpty;
};
} // namespace

TEST(OvShape, ShapesReadTheTemperaturesOfThePixelsTheyCover)
{
    const CRefcountPtr<CThermo> thermo = PlaneThermo(8, 6);
    struct Case
    {
        const char* what;
        COvShapePtr shape;
        // Pixels read, each counted once. The triangle gives rows of 4, 3, 2 and 1 pixels, 10 in
        // all: the slanted side's own pixels, where x + y is 4, are left out, or the maximum would
        // be 400 and not 300. Its mean is (10 + 1000) / 10 = 101.
        int count;
        double min, max, mean;
    };
    // The rectangle's corners are given in reverse and must be put in order: columns 2 to 5 and
    // rows 1 to 4 make 16 pixels with mean 3.5 + 250. The ellipse over a 4 by 4 square loses its
    // four corners, leaving 12, so its minimum is pixel (1, 0) and its maximum (2, 3). The last
    // line has ends two billion pixels apart, yet only the 8 inside the image count.
    const Case cases[] = {
        {"spot", Shape(std::make_shared<COvShapeSpot>(), {{3, 2}}), 1, 203, 203, 203},
        {"horizontal line", Shape(std::make_shared<COvShapeLine>(COvShapeLine::lineHorizontal), {{1, 4}, {6, 4}}), 6,
         401, 406, 403.5},
        {"polyline corner counted once",
         Shape(std::make_shared<COvShapeLine>(COvShapeLine::linePoly), {{0, 0}, {2, 0}, {2, 2}}), 5, 0, 202,
         (0 + 1 + 2 + 102 + 202) / 5.0},
        {"rectangle", Shape(std::make_shared<COvShapeArea>(COvShapeArea::areaRectangle), {{5, 4}, {2, 1}}), 16, 102,
         405, 253.5},
        {"ellipse inside its bounds",
         Shape(std::make_shared<COvShapeArea>(COvShapeArea::areaEllipse), {{0, 0}, {3, 3}}), 12, 1, 302, 151.5},
        {"triangle", Shape(std::make_shared<COvShapeArea>(COvShapeArea::areaPolygon), {{0, 0}, {4, 0}, {0, 4}}), 10, 0,
         300, 101},
        {"clipped to the image", Shape(std::make_shared<COvShapeArea>(), {{-5, -5}, {1, 0}}), 2, 0, 1, 0.5},
        {"far outside", Shape(std::make_shared<COvShapeLine>(), {{-1000000000, 2}, {1000000000, 2}}), 8, 200, 207,
         203.5},
    };
    for (const Case& c : cases)
    {
        const OvShapeValues v = c.shape->GetValues(thermo);
        ASSERT_TRUE(v.valid) << c.what;
        EXPECT_EQ(v.count, c.count) << c.what;
        // The extremes are whole numbers taken from single pixels and must match exactly; the mean
        // comes from a division, so it gets a tolerance.
        EXPECT_DOUBLE_EQ(v.min, c.min) << c.what;
        EXPECT_DOUBLE_EQ(v.max, c.max) << c.what;
        EXPECT_NEAR(v.mean, c.mean, 1e-9) << c.what;
    }
    // Columns run from 0 to 7, so 8 is the first one outside. A shape with no pixel to read gives
    // invalid values, not zeros that would pass for a temperature.
    EXPECT_FALSE(Shape(std::make_shared<COvShapeSpot>(), {{8, 0}})->GetValues(thermo).valid) << "off the image";
    EXPECT_FALSE(Shape(std::make_shared<COvShapeSpot>(), {{0, 0}})->GetValues(nullptr).valid) << "no thermogram";

    // A one-pixel image: every shape reads its one pixel.
    const CRefcountPtr<CThermo> one = PlaneThermo(1, 1);
    EXPECT_EQ(Shape(std::make_shared<COvShapeArea>(), {{0, 0}, {0, 0}})->GetValues(one).count, 1);
    EXPECT_EQ(Shape(std::make_shared<COvShapeLine>(), {{0, 0}, {5, 5}})->GetValues(one).count, 1);
}

TEST(OvShape, HitTestingFollowsTheViewsZoomAndOrigin)
{
    const COvShapeViewInfoImpl info(4.0, CPoint(10, 20), CSize(8, 6));
    EXPECT_EQ(info.ClientToImage(CPoint(10, 20)), CPoint(0, 0));
    // One client pixel left of and above the origin is -0.25 image pixels, which must round down
    // to -1. Cutting off the fraction would give 0 and place the point on the image.
    EXPECT_EQ(info.ClientToImage(CPoint(9, 19)), CPoint(-1, -1));
    // (17 - 10) / 4 and (27 - 20) / 4 are both 1.75, which lies in pixel 1.
    EXPECT_EQ(info.ClientToImage(CPoint(17, 27)), CPoint(1, 1));
    // The way back takes fractions: 10 + 2.5 * 4 = 20 and 20 + 1.5 * 4 = 26.
    EXPECT_EQ(info.ImageToClient(2.5, 1.5), CPoint(20, 26));

    COvShapeCollection shapes;
    const COvShapePtr spot = shapes.Add(Shape(std::make_shared<COvShapeSpot>(), {{1, 1}}));
    const COvShapePtr rect = shapes.Add(Shape(std::make_shared<COvShapeArea>(), {{3, 1}, {7, 5}}));
    // Both names end in 1: the rectangle does not carry on the spot's numbering.
    EXPECT_EQ(spot->GetName(), "Sp1");
    EXPECT_EQ(rect->GetName(), "Ar1");
    EXPECT_EQ(shapes.HitTest(CPoint(17, 27), info), spot);
    // (25 - 10) / 4 = 3.75 and (34 - 20) / 4 = 3.5 fall in pixel (3, 3), on the left side at
    // column 3. Seven client pixels further right is pixel (5, 3), two pixels from every side, and
    // misses.
    EXPECT_EQ(shapes.HitTest(CPoint(25, 34), info), rect) << "on the rectangle's edge";
    EXPECT_EQ(shapes.HitTest(CPoint(32, 34), info), nullptr) << "inside the rectangle, away from its edge";
}

TEST(OvShape, ShapeChangesAreUndoneAndRedone)
{
    // No such path exists, so there are no saved shapes to start from and the thermogram is set by
    // hand.
    CMeasurement m("/nowhere/a.irsu");
    m.SetThermo(PlaneThermo(8, 6));
    Recorder events;
    m.AddSink(&events);
    const COvShapePtr spot = m.AddShape(Shape(std::make_shared<COvShapeSpot>(), {{3, 2}}));
    const COvShapePtr line = m.AddShape(Shape(std::make_shared<COvShapeLine>(), {{0, 0}, {4, 0}}));
    EXPECT_TRUE(m.IsModified());
    ASSERT_EQ(m.ShapeCollection().GetCount(), 2);

    EXPECT_TRUE(m.DeleteShapes({spot}));
    EXPECT_EQ(m.ShapeCollection().GetShapes(), std::vector<COvShapePtr>{line});
    EXPECT_TRUE(m.GetUndoManager().Undo());
    // The order is compared too: the spot has to return ahead of the line, not at the end of the
    // list.
    EXPECT_EQ(m.ShapeCollection().GetShapes(), (std::vector<COvShapePtr>{spot, line})) << "back at its place";

    // The state before the change has to be copied first, because Offset alters the shape in
    // place. ShapeChanged then gets the old copy and the live shape, which together make the undo
    // step.
    const COvShapePtr before = line->Clone();
    line->Offset(1, 1);
    m.ShapeChanged(before, line, COvShape::changeGeometry);
    EXPECT_TRUE(m.GetUndoManager().Undo());
    // Read through the same pointer as before: undo puts the old points back into the live shape,
    // so pointers held elsewhere stay good.
    EXPECT_EQ(line->GetPoints()[0], CPoint(0, 0));
    EXPECT_TRUE(m.GetUndoManager().Redo());
    EXPECT_EQ(line->GetPoints()[0], CPoint(1, 1));

    // Undo all the way: the shapes go in reverse order.
    while (m.GetUndoManager().CanUndo())
        m.GetUndoManager().Undo();
    EXPECT_EQ(m.ShapeCollection().GetCount(), 0);
    // One redo brings back one step, the first spot, and not the line added after it.
    EXPECT_TRUE(m.GetUndoManager().Redo());
    EXPECT_EQ(m.ShapeCollection().GetShapes(), std::vector<COvShapePtr>{spot});
    EXPECT_EQ(events.shapeKinds.front(), MeasurementShapeEvent::kindAdded);
    // The recorder is declared after the measurement and so is destroyed before it; it must be
    // taken off while it still exists.
    m.RemoveSink(&events);
}

TEST(OvShape, RemovingTheFocusedShapeMovesTheFocusToNone)
{
    COvShapeCollection shapes;
    Recorder events;
    const COvShapePtr spot = shapes.Add(Shape(std::make_shared<COvShapeSpot>(), {{1, 1}}));
    // Registered after the spot was added, so the recording starts with the selection.
    shapes.AddSink(&events);
    shapes.Select(spot->GetId());
    shapes.SetFocused(spot->GetId());
    shapes.Remove(spot->GetId());
    // The removal is reported before the focus moves, and the second focus event carries no
    // shapes. Selection is reported once only, when it was made, so a listener has to take the
    // removal itself as the end of the selection.
    EXPECT_EQ(events.collectKinds,
              (std::vector<int>{OvShapeCollectEvent::kindSelection, OvShapeCollectEvent::kindFocus,
                                OvShapeCollectEvent::kindRemoved, OvShapeCollectEvent::kindFocus}));
    EXPECT_EQ(events.focusEmpty, (std::vector<bool>{false, true}));
    EXPECT_FALSE(shapes.GetFocused());
    EXPECT_FALSE(shapes.GetSelectedShape());
    shapes.RemoveSink(&events);
}

TEST(OvShapeFile, ShapesComeBackAsTheyWereSaved)
{
    test::TempDir dir;
    const CString image = (dir.Path() + "/IR_0001.irsu").c_str();
    std::ofstream(image.GetString()) << "the image"; // the analysis is kept only beside an image
    {
        CMeasurement m(image);
        m.SetThermo(PlaneThermo(8, 6));
        m.AddShape(Shape(std::make_shared<COvShapeSpot>(), {{3, 2}}));
        auto area = std::make_shared<COvShapeArea>(COvShapeArea::areaPolygon);
        area->SetExcluded(TRUE);
        area->SetShowExtremes(TRUE);
        m.AddShape(Shape(area, {{0, 0}, {4, 0}, {0, 4}}));
        auto note = std::make_shared<COvShapeNote>(TRUE);
        // The bar and the spaces check that a text survives a file whose fields are parted by
        // spaces.
        note->SetText("Leak | near the window");
        m.AddShape(Shape(note, {{5, 5}}));
        ASSERT_TRUE(m.Save());
        EXPECT_FALSE(m.IsModified());
    }
    std::vector<COvShapePtr> shapes;
    ASSERT_TRUE(ReadShapeFile(image + kShapeFileSuffix, shapes, 8, 6));
    ASSERT_EQ(shapes.size(), 3u);
    test::SaveFuzzSeed("libs/ovlogic/fuzz/corpus/ovshapes", "saved", FormatShapeText(shapes));
    EXPECT_EQ(shapes[0]->GetName(), "Sp1");
    // The reader has to choose the class from the kind written in the file, so the cast checks
    // that an area came back as an area.
    auto* area = dynamic_cast<COvShapeArea*>(shapes[1].get());
    ASSERT_TRUE(area);
    EXPECT_EQ(area->GetAreaKind(), COvShapeArea::areaPolygon);
    EXPECT_TRUE(area->IsExcluded());
    EXPECT_TRUE(area->GetShowExtremes());
    EXPECT_EQ(area->GetPoints().size(), 3u);
    EXPECT_EQ(shapes[2]->GetText(), "Leak | near the window");

    // A measurement that never read the file leaves it as it is; one that read it and lost every
    // shape removes it.
    CMeasurement unread(image);
    // Without SetThermo the shape file is not read, so an empty collection here does not mean that
    // the user deleted the shapes.
    ASSERT_TRUE(unread.Save());
    EXPECT_TRUE(std::filesystem::exists((image + kShapeFileSuffix).GetString()));
    CMeasurement emptied(image);
    emptied.SetThermo(PlaneThermo(8, 6));
    // A separate copy, so the list handed to DeleteShapes cannot shrink while the shapes leave the
    // collection.
    const std::vector<COvShapePtr> all = emptied.ShapeCollection().GetShapes();
    ASSERT_EQ(all.size(), 3u);
    emptied.DeleteShapes(all);
    ASSERT_TRUE(emptied.Save());
    EXPECT_FALSE(std::filesystem::exists((image + kShapeFileSuffix).GetString()));
}

TEST(OvShapeFile, DamagedLinesAreDroppedAndTheRestKept)
{
    // Kind 2 (a spot), id 1, kind within the class 0, a fourth number that is 0 in all lines here,
    // the name, the number of points, then x and y of each: one point at (3, 2).
    const std::string good = "2 1 0 0 Sp1 1 3 2\n";
    struct Case
    {
        const char* what;
        std::string line;
    };
    const Case damaged[] = {
        {"unknown kind", "9 2 0 0 X1 1 3 2\n"},
        {"unknown line kind", "3 2 7 0 Li1 2 0 0 1 1\n"},
        {"too few points for a polygon", "4 2 2 0 Ar1 2 0 0 1 1\n"},
        {"more points than allowed", "3 2 3 0 Li1 5000 0 0\n"},
        {"point far off the image", "2 2 0 0 Sp2 1 99999 2\n"},
        {"missing coordinates", "3 2 0 0 Li1 2 0 0 1\n"},
        {"not a number", "2 2 0 0 Sp2 1 3 x\n"},
        {"an id used twice", "2 1 0 0 Sp9 1 4 4\n"},
        {"negative id", "2 -4 0 0 Sp2 1 3 2\n"},
        {"trailing garbage", "2 2 0 0 Sp2 1 3 2 7\n"},
    };
    // Seeds are numbered by place in the table, so a case put in the middle renames the seeds of
    // those after it.
    int seed = 0;
    for (const Case& c : damaged)
    {
        test::SaveFuzzSeed("libs/ovlogic/fuzz/corpus/ovshapes", "damaged_" + std::to_string(seed++),
                           "ovshapes 1\n" + good + c.line);
        std::vector<COvShapePtr> shapes;
        // The result is the number of lines dropped, not a success flag. Of two shapes with one id
        // the first wins, which the point (3, 2) checked below confirms.
        EXPECT_EQ(ParseShapeText("ovshapes 1\n" + good + c.line, shapes, 8, 6), 1) << c.what;
        ASSERT_EQ(shapes.size(), 1u) << c.what;
        EXPECT_EQ(shapes[0]->GetPoints()[0], CPoint(3, 2)) << c.what;
    }
    std::vector<COvShapePtr> shapes;
    // With a foreign first line nothing is taken, not even the good line after it, and the whole
    // text counts as one fault.
    EXPECT_EQ(ParseShapeText("PK\x03\x04 not ours\n" + good, shapes, 8, 6), 1) << "another file";
    EXPECT_TRUE(shapes.empty());
    // The length is given because a plain literal would end at the first zero byte. Zero bytes
    // spoil their own line only.
    EXPECT_EQ(ParseShapeText(std::string("ovshapes 1\n") + std::string(3, '\0') + "\n" + good, shapes, 8, 6), 1);
    EXPECT_EQ(shapes.size(), 1u);

    // A damaged file beside an image: the image opens with the shapes that read well.
    test::TempDir dir;
    const std::string image = dir.Path() + "/IR_0002.irsu";
    // The second line announces two points and gives one. The stream is a temporary, closed at the
    // end of this statement, so the text is on disk before it is read.
    std::ofstream(image + kShapeFileSuffix) << "ovshapes 1\n" << good << "3 5 0 0 Li1 2 0 0\n";
    std::vector<COvShapePtr> read;
    ASSERT_TRUE(ReadShapeFile((image + kShapeFileSuffix).c_str(), read, 8, 6));
    EXPECT_EQ(read.size(), 1u);
}

TEST(OvShapeFile, AShapeFileThatGoesOnPastItsLimitIsNotRead)
{
    // A file of the kernel whose size shows 0 and whose content goes on far past the limit, under
    // the shape file's name: refused, not read up to the limit as if that were all of it.
    const char* endless = "/proc/self/pagemap";
    // Reading this file depends on the system and its rights, so the test is skipped, not failed,
    // where it cannot be opened.
    if (::access(endless, R_OK) != 0)
        GTEST_SKIP() << endless << " cannot be read here";
    test::TempDir dir;
    const std::string file = dir.Path() + "/IR_0003.irsu" + kShapeFileSuffix;
    ASSERT_EQ(0, ::symlink(endless, file.c_str()));
    std::vector<COvShapePtr> read;
    EXPECT_FALSE(ReadShapeFile(file.c_str(), read, 8, 6));
    EXPECT_TRUE(read.empty());
}

TEST(MeasurementListEvents, ListenersHearOfRemovedAndShownMeasurements)
{
    struct Sink : MeasurementListEventSink
    {
        int OnListChanged(MeasurementList*) override { return ++changes; }
        int OnMeasurementShown(MeasurementList*, PersistMeasurement* image, CMeasurement*, int flag) override
        {
            shown = image;
            shownFlag = flag;
            return 1;
        }
        int OnObjectsEvent(MeasurementList*, int kind, const std::vector<PersistMeasurement*>& objects) override
        {
            removedKind = kind;
            removed = objects;
            return 1;
        }
        // The starting values differ from those expected below (flag 0, kind 1), so a call that
        // never came cannot pass for a right one.
        int changes = 0, shownFlag = -1, removedKind = 0;
        PersistMeasurement* shown = nullptr;
        std::vector<PersistMeasurement*> removed;
    } sink;
    MeasurementList list;
    const CMeasurementPtr a = list.Add("/d/a.irsu");
    const CMeasurementPtr b = list.Add("/d/b.irsu");
    // Added after both measurements, so the single change counted below is the one from Assign.
    list.AddSink(&sink);
    list.SignalShown(b.get(), b.get(), 0);
    EXPECT_EQ(sink.shown, b.get());
    EXPECT_EQ(sink.shownFlag, 0);
    // Assign keeps b and drops a. The listener gets bare pointers, and a can still be compared
    // because the test holds its own reference.
    list.Assign({b});
    EXPECT_EQ(sink.removedKind, 1);
    EXPECT_EQ(sink.removed, std::vector<PersistMeasurement*>{a.get()});
    EXPECT_EQ(sink.changes, 1);
    list.RemoveSink(&sink);
}

TEST(MeasurementOrder, StepsThroughItsListsAndKnowsWhereEachComesFrom)
{
    MeasurementList first, second;
    first.Add("/d/c.irsu");
    first.Add("/d/A.irsu");
    second.Add("/e/b.irsu");
    MeasurementOrder order(&first, 1);
    order.AddList(&second);
    ASSERT_EQ(order.GetCount(), 3);
    EXPECT_EQ(order.GetParent(order.GetAt(2)), &second);
    // An index past the end gives the last measurement here, while GetAt gives null. With an empty
    // order the preview is null as well.
    EXPECT_EQ(order.GetPreviewMeasurement(99), order.GetAt(2));
    EXPECT_EQ(order.GetAt(3), nullptr);
    order.Sort([](const CMeasurement& x, const CMeasurement& y)
               { return x.GetDisplayName().CompareNoCase(y.GetDisplayName()) < 0; });
    EXPECT_EQ(order.GetAt(0)->GetDisplayName(), "A.irsu");
    EXPECT_EQ(order.GetAt(1)->GetDisplayName(), "b.irsu");
    // After sorting, b.irsu stands between two measurements of the first list, so a parent worked
    // out from the position would be wrong.
    EXPECT_EQ(order.GetParent(order.GetAt(1)), &second) << "the parents move with their measurements";
    EXPECT_EQ(MeasurementOrder().GetPreviewMeasurement(0), nullptr);
}

TEST(Measurement, AnImageThatCannotBeReadSaysWhyAndIsNotReadAgain)
{
    test::TempDir dir;
    const std::string path = dir.Path() + "/IR_0003.irsu";
    std::ofstream(path) << "not a thermogram";
    CMeasurement m(path.c_str());
    EXPECT_FALSE(m.LoadImage());
    EXPECT_FALSE(m.GetLoadError().IsEmpty());
    EXPECT_EQ(m.GetThermo(), nullptr);
    EXPECT_EQ(m.KaloImageInfo(), nullptr);
    double t = 0;
    EXPECT_FALSE(m.GetTemperatureAt(0, 0, t));
    // The failure is lasting: a second call must not report success just because an attempt was
    // already made.
    EXPECT_FALSE(m.LoadImage());
    EXPECT_EQ(m.GetWidth(), 0);
}

TEST(OvKaloImageInfo, CorrectedParametersReachTheThermogramAndTheDewPointFollows)
{
    CMeasurement m("/nowhere/IR_0004.irsu");
    m.SetThermo(PlaneThermo(8, 6));
    // The dew point is worked out from air temperature and humidity, so both are set before its
    // first reading.
    m.GetThermo()->m_atmosphere = 20.0;
    m.GetThermo()->m_humidity = 0.5;
    COvKaloImageInfo* info = m.KaloImageInfo();
    ASSERT_TRUE(info);
    auto* emissivity = dynamic_cast<IPropString*>(info->FindSubProp(COvKaloImageInfo::kEmissivity));
    auto* humidity = dynamic_cast<IPropString*>(info->FindSubProp(COvKaloImageInfo::kHumidity));
    const IProp* dew = info->FindSubProp(COvKaloImageInfo::kDewPoint);
    ASSERT_TRUE(emissivity && humidity && dew);
    const CString dewBefore = dew->GetDisplayValue();
    EXPECT_NE(dewBefore, "N/A");

    struct Case
    {
        const char* typed;
        int accepted;
    };
    // The good value comes first so that the check below, still 0.4, also proves that refused
    // input changes nothing. "nan" is a case of its own: number parsers accept it, and it compares
    // false with both limits.
    for (const Case& c : {Case{"0.4", 1}, Case{"1.5", 0}, Case{"0", 0}, Case{"abc", 0}, Case{"nan", 0}})
        EXPECT_EQ(emissivity->SetEditValue(c.typed, nullptr), c.accepted) << c.typed;
    EXPECT_DOUBLE_EQ(m.GetThermo()->m_emissivity, 0.4);
    EXPECT_TRUE(m.IsModified());
    COLORREF color = 0;
    EXPECT_TRUE(info->GetPropertyColorer()->GetValueColor(emissivity, color)) << "a low emissivity is marked";

    ASSERT_EQ(humidity->SetEditValue("0.9", nullptr), 1);
    // For air at 20 °C the dew point rises from about 9 °C at 0.5 to about 18 °C at 0.9, far
    // enough apart for the texts to differ. It follows an edit of another property, without a call
    // to Refresh.
    EXPECT_NE(dew->GetDisplayValue(), dewBefore) << "more humid air has a higher dew point";
}

TEST(OvKaloImageInfo, TheDateReadsAsADateAndTime)
{
    CMeasurement m("/nowhere/IR_0005.irsu");
    m.SetThermo(PlaneThermo(8, 6));
    // The presence flag marks the date as one the image really carries; it is set along with the
    // value.
    m.GetThermo()->m_presence |= CThermo::pfDateTime;
    // Days counted from 1899-12-30, with the time as the fraction of a day: .5 is 12:00:00.
    m.GetThermo()->m_dateTime = 46000.5; // 2025-12-09, noon
    const IProp* date = m.KaloImageInfo()->FindSubProp(COvKaloImageInfo::kDate);
    ASSERT_TRUE(date);
    const std::string text = date->GetDisplayValue().str();
    // Only the year and the time are looked for, so the order of day and month may vary. A shift
    // to another time zone would break the noon check.
    EXPECT_NE(text.find("2025"), std::string::npos) << text;
    EXPECT_NE(text.find("12:00:00"), std::string::npos) << text;
}

TEST(OvKaloImageInfo, TheReflectedAndAirTemperaturesShowTheirUnitAndTakeTheNumberAlone)
{
    CMeasurement m("/nowhere/IR_0006.irsu");
    m.SetThermo(PlaneThermo(8, 6));
    m.GetThermo()->m_ambient = 21.5;
    m.GetThermo()->m_atmosphere = 18.25;
    COvKaloImageInfo* info = m.KaloImageInfo();
    ASSERT_TRUE(info);
    // The two temperatures were written straight into the thermogram, past the properties, which
    // therefore have to take them up again.
    info->Refresh();
    // Taken from the converter and not written out, so the test follows the unit in force.
    const CString unit = TempUnitConv().GetUnitString();
    ASSERT_FALSE(unit.IsEmpty());
    const std::pair<const char*, double> cases[] = {{COvKaloImageInfo::kAmbient, 21.5},
                                                    {COvKaloImageInfo::kAirTemperature, 18.25}};
    for (const auto& [tag, value] : cases)
    {
        auto* prop = dynamic_cast<IPropString*>(info->FindSubProp(tag));
        ASSERT_TRUE(prop) << tag;
        // As the image's minimum and maximum read: the display digits and the unit.
        EXPECT_EQ(prop->GetDisplayValue(), T2SU(nullptr, value, 0, 1)) << tag;
        // Above 0 and not merely found: the number has to stand before the unit.
        EXPECT_GT(prop->GetDisplayValue().Find(unit), 0) << tag;
        EXPECT_EQ(prop->GetEditValue().Find(unit), -1) << tag << ": the editor takes the number alone";
    }
    auto* air = dynamic_cast<IPropString*>(info->FindSubProp(COvKaloImageInfo::kAirTemperature));
    ASSERT_EQ(air->SetEditValue("19.5", nullptr), 1);
    EXPECT_DOUBLE_EQ(m.GetThermo()->m_atmosphere, 19.5);
    // The shown text follows the edit at once, with the unit added again to the bare number that
    // was typed.
    EXPECT_EQ(air->GetDisplayValue(), T2SU(nullptr, 19.5, 0, 1));
}
