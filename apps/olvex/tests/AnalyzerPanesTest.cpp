// The analyser's Inspector, Diagram and Trend panes: what each shows for the measurement or the
// list it is given, the titles they give their panes, their context menus and copies, the trend's
// prognosis and trend objects, and damaged images.

#include "OlvexTestSupport.h"

#include "afx/Clipboard.h"
#include "afx/FrameWnd.h"
#include "afx/Menu.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "basalt/PropImpl.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/KaloAllocator.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "olvex/AnaControlCaption.h"
#include "olvex/AnaDiagramWnd.h"
#include "olvex/AnaPropertyInspector.h"
#include "olvex/AnaTrendWnd.h"
#include "olvex/AnalysisMenus.h"
#include "olvex/OvDialogTemperatureScale.h"
#include "ovlogic/MeasurementListProperties.h"
#include "ovlogic/OvDiagram.h"
#include "ovlogic/OvShape.h"
#include "ovlogic/OvShapeProperties.h"
#include "ovlogic/OvTrendShapes.h"
#include "ovlogic_desk/OvTrend.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace olvextest;

namespace
{
// Stands for "no value on this image" in trend data. It compares unequal even to itself, so the
// tests look for it with std::isnan and not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The pane titles the windows set, in order.
struct Captions : IAnaControlCaption
{
    // Titles are appended and never merged, so a test can tell a pane that set its title once from
    // one that set it twice. The panes share one list, and calls.back() is the latest title of
    // whichever pane spoke last.
    void SetCaption(UINT paneId, const CString& text) override { calls.emplace_back(paneId, text); }
    // The titles given to one pane.
    std::vector<CString> Of(UINT paneId) const
    {
        std::vector<CString> texts;
        for (const auto& [id, text] : calls)
            if (id == paneId)
                texts.push_back(text);
        return texts;
    }
    std::vector<std::pair<UINT, CString>> calls;
};

// The menu item of the command, null when the menu has none.
const afx::ModalMenuItem* Item(const std::vector<afx::ModalMenuItem>& items, UINT id)
{
    // The result points into the given vector, so it is good only while that vector lives. In the
    // tests that is the block of the ModalScript whose request holds the items.
    for (const afx::ModalMenuItem& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

// A thermogram of temperatures only (no image type, so that nothing process-wide is registered
// for it): the temperature of each pixel from the function.
template <class F> CRefcountPtr<CThermo> TemperatureThermo(int width, int height, F temperature)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = width;
    thermo->m_height = height;
    // The allocator has to be set before the next line, because the pixel buffer is taken from it.
    thermo->m_allocator = &CThermo::DefaultAllocator();
    // The width is widened to size_t before the multiplication, so the pixel count is not worked
    // out in int.
    thermo->m_temperatures = thermo->m_allocator->AllocDoubles(static_cast<size_t>(width) * height);
    // Pixels lie row after row: (x, y) is at y * width + x. In a 16 pixel wide image, (5, 5) is
    // element 85.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            thermo->m_temperatures[static_cast<size_t>(y) * width + x] = temperature(x, y);
    return thermo;
}

// A measurement of a 64 x 48 image whose temperatures rise by 0.1 a pixel along the rows.
CMeasurementPtr RampMeasurement(const char* name = "ramp.irb")
{
    auto measurement = std::make_shared<CMeasurement>(name);
    // A row goes on where the one above it ended: (63, 0) is 16.85 + 6.3 = 23.15 and (0, 1) is
    // 23.25. No two pixels are equal, so a line or an area over the image has differing values, up
    // to 323.95 at (63, 47).
    measurement->SetThermo(TemperatureThermo(64, 48, [](int x, int y) { return 16.85 + 0.1 * (x + 64 * y); }));
    return measurement;
}

COvShapePtr Named(COvShapePtr shape, const char* name, int id)
{
    // Works on the shape it is given and hands back the same pointer, so a shape can be named
    // inside the call that adds it. Tests find shapes again by this id, while trend objects go by
    // the name.
    shape->SetName(name);
    shape->SetId(COvShapeId(id));
    return shape;
}

COvShapePtr Line(const char* name, int id)
{
    auto line = std::make_shared<COvShapeLine>(COvShapeLine::lineHorizontal);
    // Runs along row 10 from column 2 to 60, which fits the 64 x 48 ramp but would leave the 16 x
    // 16 images of the trend tests.
    line->SetPoints({CPoint(2, 10), CPoint(60, 10)});
    return Named(line, name, id);
}

COvShapePtr Spot(const char* name, int id)
{
    // The trend test reads its expected temperatures at this same point (5, 5), so a move here has
    // to be made there too.
    return Named(std::make_shared<COvShapeSpot>(CPoint(5, 5)), name, id);
}

// The panes in a window of their own, as the analyser view holds them.
struct Panes
{
    Panes()
    {
        RegisterAnalysisMenus();
        parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 320), nullptr, 0);
        // The sinks are set before the windows are created, so a title set during creation is
        // recorded as well.
        inspector.SetCaptionSink(&captions);
        diagram.SetCaptionSink(&captions);
        trend.SetCaptionSink(&captions);
        // The last argument is the control id, and it is also the pane id that comes with the
        // titles: 3 for the inspector, 4 for the diagram, 5 for the trend. EndEdit and the caption
        // checks rely on these numbers.
        inspector.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 300), &parent, 3);
        diagram.Create(0, WS_CHILD | WS_VISIBLE, CRect(300, 0, 600, 300), &parent, 4);
        // Created without WS_VISIBLE, unlike the other two. The trend tests count on it starting
        // hidden and show it themselves.
        trend.Create(WS_EX_STATICEDGE, WS_CHILD, CRect(600, 0, 900, 300), &parent, 5);
        afx::PumpPending();
    }
    ~Panes()
    {
        // The windows are destroyed here, children before their parent, while all the members
        // still exist.
        inspector.DestroyWindow();
        diagram.DestroyWindow();
        trend.DestroyWindow();
        parent.DestroyWindow();
    }
    // The inspector's edit of a row as the list tells it when its editor closes.
    void EndEdit(int row, const char* text)
    {
        // Builds the notification a list control sends when its label editor closes and sends it
        // to the parent, as the control would. The parent is a plain CWnd with no handler of its
        // own, so the edit reaches the inspector by the parent handing the message back to it.
        // Subitem 1 is the value column.
        NMLVDISPINFO info{};
        info.hdr.hwndFrom = inspector.GetSafeHwnd();
        info.hdr.idFrom = 3;
        info.hdr.code = LVN_ENDLABELEDIT;
        info.item.iItem = row;
        info.item.iSubItem = 1;
        info.item.pszText = const_cast<char*>(text);
        parent.SendMessage(WM_NOTIFY, 3, reinterpret_cast<LPARAM>(&info));
    }
    // Declared first and so destroyed last: the three panes hold a pointer to it until they are
    // gone.
    Captions captions;
    CWnd parent;
    CAnaPropertyInspector inspector;
    CAnaDiagramWnd diagram;
    CAnaTrendWnd trend;
};

QImage Picture(CWnd& window)
{
    // Invalidating and updating forces a fresh paint, and pumping lets queued work finish before
    // the grab. The image is null when the window has no widget behind it, so callers check that
    // before reading pixels.
    window.Invalidate(FALSE);
    window.UpdateWindow();
    afx::PumpPending();
    QWidget* widget = afx::detail::WidgetOf(window.GetSafeHwnd());
    return widget ? widget->grab().toImage() : QImage();
}

COLORREF PixelAt(const QImage& image, int x, int y)
{
    // QRgb keeps red in the high byte and COLORREF keeps it in the low one, so the channels are
    // taken apart and put together again. Alpha is dropped, which makes the result comparable with
    // GetSysColor.
    const QRgb rgb = image.pixel(x, y);
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

bool ClipboardHas(UINT format)
{
    // A clipboard that cannot be opened also gives false, so an expectation of true fails in that
    // case too.
    if (!OpenClipboard(nullptr))
        return false;
    const bool has = IsClipboardFormatAvailable(format) != FALSE;
    CloseClipboard();
    return has;
}

void EmptyTheClipboard()
{
    // Called before a copy is tried, so that a format found afterwards comes from that copy and
    // not from an earlier test.
    if (OpenClipboard(nullptr))
    {
        EmptyClipboard();
        CloseClipboard();
    }
}

// Trend data of its own: values per object over five images.
std::unique_ptr<COvTrendShapes> TrendData()
{
    // Starts from no images and gets its objects by hand, so the numbers are known exactly. Sp1
    // lies on 20 + 2x with a gap at image 3, Ar1 has a value on all five images, and Li1 has a
    // single one, too few for a line.
    auto data = std::make_unique<COvTrendShapes>(std::vector<CMeasurementPtr>{});
    data->GetObjects().push_back({"Sp1", COvShape::kindSpot, true, {20, 22, 24, kNaN, 28}});
    data->GetObjects().push_back({"Ar1", COvShape::kindArea, true, {30, 30, 31, 30, 29}});
    data->GetObjects().push_back({"Li1", COvShape::kindLine, true, {kNaN, kNaN, 25, kNaN, kNaN}});
    return data;
}
} // namespace

TEST(DiagramPane, BelowAHundredByFiftyItShowsOnlyTheButtonFace)
{
    Panes panes;
    CMeasurementPtr measurement = RampMeasurement();
    // The line gives the diagram something to draw, so an all-face picture can only be due to the
    // size.
    measurement->AddShape(Line("Li1", 1));
    panes.diagram.SetMeasurement(measurement);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // Were the button face white, a white chart background would pass for it and the comparison
    // below would prove nothing.
    ASSERT_NE(RGB(255, 255, 255), face);
    struct Case
    {
        int width, height;
        bool faceOnly;
    };
    // The sizes are those of the client area, inside the pane's border.
    CRect window, inside;
    panes.diagram.GetWindowRect(&window);
    panes.diagram.GetClientRect(&inside);
    // MoveWindow takes the outer size, so the border is measured here and added to each wanted
    // client size.
    const CSize border(window.Width() - inside.Width(), window.Height() - inside.Height());
    // The first two cases miss the limit by one pixel in one direction each, 99 x 50 and 100 x 49.
    // With 100 x 50 both limits are just met, and the diagram has to draw.
    for (const Case c :
         {Case{99, 50, true}, Case{100, 49, true}, Case{40, 20, true}, Case{100, 50, false}, Case{300, 200, false}})
    {
        panes.diagram.MoveWindow(300, 0, c.width + border.cx, c.height + border.cy);
        const QImage image = Picture(panes.diagram);
        ASSERT_FALSE(image.isNull());
        CRect client;
        panes.diagram.GetClientRect(&client);
        ASSERT_EQ(CSize(c.width, c.height), client.Size());
        bool allFace = true;
        // Every third pixel in both directions is looked at, 34 x 17 = 578 points for 100 x 50.
        // One point of another colour is enough to count as drawn.
        for (int y = 0; y < client.Height(); y += 3)
            for (int x = 0; x < client.Width(); x += 3)
                allFace &= PixelAt(image, x, y) == face;
        EXPECT_EQ(c.faceOnly, allFace) << c.width << " x " << c.height;
    }
}

TEST(DiagramPane, NamesItsPaneAfterTheDiagramAndLeavesTheTitleWithoutAName)
{
    Panes panes;
    CMeasurementPtr measurement = RampMeasurement();
    measurement->AddShape(Spot("Sp1", 1));
    panes.diagram.SetMeasurement(measurement);
    // Only a spot: no diagram objects, no name, the title stays.
    EXPECT_TRUE(panes.diagram.GetDiagram().IsEmpty());
    EXPECT_TRUE(panes.captions.Of(4).empty());

    // A line switched off is no diagram object either.
    COvShapePtr off = Line("Li9", 9);
    // Switched off before it is added, so the diagram never sees it as an active line.
    off->SetExcluded(TRUE);
    measurement->AddShape(off);
    EXPECT_TRUE(panes.captions.Of(4).empty());

    // SetMeasurement is not called again: the open diagram hears of the new line from the
    // measurement itself, and names its pane exactly once for it.
    measurement->AddShape(Line("Li1", 2));
    ASSERT_EQ(1u, panes.captions.Of(4).size());
    EXPECT_EQ(CString("Profile Li1"), panes.captions.Of(4)[0]);
    EXPECT_EQ(1u, panes.diagram.GetDiagram().GetObjects().size());

    // The line goes: the diagram empties, the title is left as it was.
    measurement->DeleteShapes({panes.diagram.GetDiagram().GetObjects()[0]});
    EXPECT_TRUE(panes.diagram.GetDiagram().IsEmpty());
    // Detaching sets no title either, so the count stays at the one set for Li1.
    panes.diagram.SetMeasurement(nullptr);
    EXPECT_EQ(1u, panes.captions.Of(4).size());
    // The old measurement no longer reaches the window.
    measurement->AddShape(Line("Li2", 3));
    EXPECT_TRUE(panes.diagram.GetDiagram().IsEmpty());
}

TEST(DiagramPane, ItsMenuCopiesTheDiagramAndOffersNothingWithoutAMeasurement)
{
    Panes panes;
    CMeasurementPtr measurement = RampMeasurement();
    measurement->AddShape(Line("Li1", 1));
    panes.diagram.SetMeasurement(measurement);
    EmptyTheClipboard();
    {
        test::ModalScript script;
        // The answer is queued before the menu opens, because SendMessage returns only after the
        // menu has closed again. The script also records the items as they were shown, which the
        // checks below read.
        script.PopupMenu(57634);
        // The position -1, -1 is what Windows sends when a context menu is called up from the
        // keyboard and not with the mouse.
        panes.diagram.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(panes.diagram.GetSafeHwnd()),
                                  MAKELPARAM(-1, -1));
        ASSERT_EQ(1u, script.Requests().size());
        const afx::ModalMenuItem* copy = Item(script.Requests()[0].menuItems, 57634);
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(CString("Copy"), copy->text);
        EXPECT_TRUE(copy->enabled);
    }
    EXPECT_TRUE(ClipboardHas(CF_BITMAP));

    panes.diagram.SetMeasurement(nullptr);
    test::ModalScript script;
    // Answering 0 closes the menu without choosing a command. The item is still listed without a
    // measurement, but it is disabled.
    script.PopupMenu(0);
    panes.diagram.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(10, 10));
    ASSERT_EQ(1u, script.Requests().size());
    ASSERT_NE(nullptr, Item(script.Requests()[0].menuItems, 57634));
    EXPECT_FALSE(Item(script.Requests()[0].menuItems, 57634)->enabled);
}

TEST(InspectorPane, RemovingTheShownShapeSwitchesToTheImage)
{
    Panes panes;
    CMeasurementPtr measurement = RampMeasurement();
    COvShapePtr spot = measurement->AddShape(Spot("Sp1", 1));
    COvShapePtr other = measurement->AddShape(Spot("Sp2", 2));
    panes.inspector.SetMeasurement(measurement);
    EXPECT_EQ(CString("Properties: Image"), panes.inspector.GetCaption());
    ASSERT_FALSE(panes.captions.calls.empty());
    EXPECT_EQ(3u, panes.captions.calls.back().first);

    // The focus moves to the spot: its properties under its own caption.
    panes.inspector.OnShapeCollectEvent(&measurement->ShapeCollection(), {OvShapeCollectEvent::kindFocus, 0, {spot}});
    EXPECT_EQ(spot, panes.inspector.GetShownShape());
    EXPECT_EQ(spot->GetCaption(), panes.inspector.GetCaption());
    EXPECT_LT(0, panes.inspector.GetItemCount());

    // Another shape goes: nothing changes; the shown one goes: the image again.
    panes.inspector.OnShapeCollectEvent(&measurement->ShapeCollection(),
                                        {OvShapeCollectEvent::kindRemoved, 0, {other}});
    EXPECT_EQ(spot, panes.inspector.GetShownShape());
    // The shown spot comes second in the list, so the inspector has to look through all the
    // removed shapes and not just the first.
    panes.inspector.OnShapeCollectEvent(&measurement->ShapeCollection(),
                                        {OvShapeCollectEvent::kindRemoved, 0, {other, spot}});
    EXPECT_EQ(nullptr, panes.inspector.GetShownShape());
    EXPECT_EQ(CString("Properties: Image"), panes.inspector.GetCaption());
    EXPECT_EQ(CString("Properties: Image"), panes.captions.calls.back().second);

    // Focus on none: the image as well.
    panes.inspector.OnShapeCollectEvent(&measurement->ShapeCollection(), {OvShapeCollectEvent::kindFocus, 0, {spot}});
    panes.inspector.OnShapeCollectEvent(&measurement->ShapeCollection(), {OvShapeCollectEvent::kindFocus, 0, {}});
    EXPECT_EQ(CString("Properties: Image"), panes.inspector.GetCaption());

    // The same through the measurement: the focused spot is deleted, and its deletion undone.
    measurement->ShapeCollection().SetFocused(spot->GetId());
    EXPECT_EQ(spot, panes.inspector.GetShownShape());
    ASSERT_TRUE(measurement->DeleteShapes({spot}));
    EXPECT_EQ(nullptr, panes.inspector.GetShownShape());
    EXPECT_EQ(CString("Properties: Image"), panes.inspector.GetCaption());
    EXPECT_TRUE(measurement->GetUndoManager().Undo());
    // The restored spot is looked up by its id, so the check holds whether or not undo brings back
    // the same object.
    EXPECT_NE(nullptr, measurement->ShapeCollection().Find(spot->GetId()));
}

TEST(InspectorPane, AListsPropertiesAreNamedAfterItAndGoWhenAMeasurementIsShown)
{
    Panes panes;
    MeasurementList list;
    list.SetDisplayName("Roof 2024");
    list.Add("a.irb");
    list.Add("b.irb");
    // The inspector takes ownership of the properties, which in turn refer to the list by pointer.
    // The second row shows the number of entries, 2 after the two Add calls.
    panes.inspector.SetMeasurementListProperties(std::make_unique<MeasurementListProperties>(&list));
    EXPECT_EQ(CString("Properties: Roof 2024"), panes.inspector.GetCaption());
    ASSERT_EQ(2, panes.inspector.GetItemCount());
    EXPECT_EQ(CString("2"), panes.inspector.GetItemText(1, 1));

    panes.inspector.SetMeasurement(RampMeasurement());
    // Showing a measurement drops the list's properties, so the inspector has one subject at a
    // time.
    EXPECT_EQ(nullptr, panes.inspector.GetMeasurementListProperties());
    EXPECT_EQ(CString("Properties: Image"), panes.inspector.GetCaption());
}

TEST(InspectorPane, StyleMetricsAndEditsThatGoIntoTheMeasurementsUndoHistory)
{
    Panes panes;
    const int sizes[] = {0, 3, 3, 2, 3, 50, 40, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(sizes[i], panes.inspector.GetSize(i)) << i;
    EXPECT_EQ(0, panes.inspector.GetLong(0));
    EXPECT_NE(nullptr, panes.inspector.GetSplitterStyler());

    // A root whose properties do not record their own undo steps.
    struct Notes : CPropCompositeImpl<>
    {
        // The text property names this composite as its parent. GetSubProp gives null for any
        // index but 0, in step with the count of 1, and casts const away because the interface
        // returns a property that can be written to.
        Notes() : CPropCompositeImpl<>("notes", nullptr, "Notes", CString()), text("text", this, "Text", CString()) {}
        int GetSubPropCount() const override { return 1; }
        IProp* GetSubProp(int index) const override
        {
            return index == 0 ? const_cast<CPropStringImpl<>*>(&text) : nullptr;
        }
        CPropStringImpl<> text;
    } notes;
    // Declared after notes and so released first here, since its undo history comes to hold steps
    // that write to notes.text.
    CMeasurementPtr measurement = RampMeasurement();
    panes.inspector.SetMeasurement(measurement);
    // Clears the flag after the measurement is shown, so that IsModified below can only be the
    // work of the edit.
    measurement->SetModified(FALSE);
    // Set after SetMeasurement, which puts its own root in place. The measurement stays the
    // current one, so the edit of a foreign property still lands in its undo history.
    panes.inspector.SetRoot(&notes, "Notes");
    panes.EndEdit(0, "cracked");
    EXPECT_EQ(CString("cracked"), notes.text.GetEditValue());
    EXPECT_TRUE(measurement->IsModified());
    ASSERT_TRUE(measurement->GetUndoManager().CanUndo());
    measurement->GetUndoManager().Undo();
    EXPECT_EQ(CString(), notes.text.GetEditValue());
    measurement->GetUndoManager().Redo();
    EXPECT_EQ(CString("cracked"), notes.text.GetEditValue());
    // Both notes and the measurement are locals that go before panes, so the inspector is detached
    // while they still exist.
    panes.inspector.SetMeasurement(nullptr);
}

TEST(InspectorPane, AShapesEditIsOneUndoStepOfTheMeasurement)
{
    Panes panes;
    CMeasurementPtr measurement = RampMeasurement();
    auto note = std::make_shared<COvShapeNote>();
    note->SetPoints({CPoint(4, 4), CPoint(20, 10)});
    note->SetText("seam");
    measurement->AddShape(Named(note, "No1", 1));
    panes.inspector.SetMeasurement(measurement);
    measurement->ShapeCollection().SetFocused(COvShapeId(1));
    ASSERT_EQ(COvShapeId(1), panes.inspector.GetShownShape()->GetId());
    // The row is found by its tag, so the test does not depend on the order of the properties. A
    // row of -1 means not found, and the assertion after the loop stops the test before it edits
    // anything.
    int row = -1;
    for (int i = 0; i < panes.inspector.GetItemCount(); ++i)
        if (panes.inspector.GetRowProp(i)->Tag() == "text")
            row = i;
    ASSERT_LE(0, row);
    // Counted right before the edit, because adding the note may already have left steps in the
    // history.
    const int steps = measurement->GetUndoManager().GetUndoCount();
    panes.EndEdit(row, "crack");
    EXPECT_EQ(CString("crack"), panes.inspector.GetShownShape()->GetText());
    EXPECT_EQ(steps + 1, measurement->GetUndoManager().GetUndoCount());
    ASSERT_TRUE(measurement->GetUndoManager().Undo());
    // The note is fetched from the collection again, since the pointer from before the undo need
    // not be the one now in use.
    EXPECT_EQ(CString("seam"), measurement->ShapeCollection().Find(COvShapeId(1))->GetText());
}

// The values of an area come with as many digits as the settings give, each as the status line
// writes it.
TEST(InspectorPane, TheValuesOfAnAreaFollowTheDigitsSetting)
{
    for (const char* digits : {"0", "1", "2"})
    {
        // Declared before the panes and so destroyed after them: the windows are created, filled
        // and closed under the same digits setting, and each round starts with fresh ones.
        test::TemperatureSettingsScope settings("C", digits);
        Panes panes;
        CMeasurementPtr measurement = RampMeasurement();
        auto area = std::make_shared<COvShapeArea>();
        area->SetPoints({CPoint(3, 3), CPoint(20, 9)});
        measurement->AddShape(Named(area, "Ar1", 1));
        panes.inspector.SetMeasurement(measurement);
        measurement->ShapeCollection().SetFocused(COvShapeId(1));
        ASSERT_EQ(COvShapeId(1), panes.inspector.GetShownShape()->GetId()) << digits;
        // The expected figures come from the area itself and not from constants, so the test is
        // about how they are written and not about how they are measured.
        const OvShapeValues values = area->GetValues(measurement->GetThermo());
        ASSERT_TRUE(values.valid);
        const std::pair<const char*, double> expected[] = {{COvShapeProperties::kMinimum, values.min},
                                                           {COvShapeProperties::kMaximum, values.max},
                                                           {COvShapeProperties::kMean, values.mean}};
        for (const auto& [tag, value] : expected)
        {
            int row = -1;
            for (int i = 0; i < panes.inspector.GetItemCount(); ++i)
                if (panes.inspector.GetRowProp(i)->Tag() == tag)
                    row = i;
            ASSERT_LE(0, row) << tag;
            const std::string shown = panes.inspector.GetItemText(row, 1).GetString();
            // The exact text must match the shared formatter. The digits are counted separately
            // below, since a formatter that ignored the setting would still agree with itself.
            EXPECT_EQ(CString(shown.c_str()), FormatThermoValue(measurement->GetThermo(), value)) << tag;
            // The digits after the separator, none at all for 0.
            const size_t number = shown.find_first_of("0123456789");
            ASSERT_NE(number, std::string::npos) << shown;
            const size_t end = shown.find_first_not_of("0123456789.", number);
            // Cuts the number out of the text: a sign before it is skipped, and whatever follows
            // it, such as a unit, is left off. When nothing follows, end is npos and the rest of
            // the text is taken.
            const std::string figure = shown.substr(number, end == std::string::npos ? end : end - number);
            const size_t point = figure.find('.');
            // For a figure of "17.25" the point is at 2 and the size is 5, which gives 5 - 2 - 1 =
            // 2 digits; "17" has no point and gives 0. Only a point counts as the separator.
            const size_t after = point == std::string::npos ? 0 : figure.size() - point - 1;
            EXPECT_EQ(after, static_cast<size_t>(digits[0] - '0')) << tag << ": " << shown;
        }
        panes.inspector.SetMeasurement(nullptr);
    }
}

TEST(InspectorPane, ItsMenuCopiesTheRowsAsTextOrPicture)
{
    Panes panes;
    MeasurementList list;
    list.SetDisplayName("Hall");
    panes.inspector.SetMeasurementListProperties(std::make_unique<MeasurementListProperties>(&list));
    EmptyTheClipboard();
    {
        test::ModalScript script;
        script.PopupMenu(33045);
        panes.inspector.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(-1, -1));
        ASSERT_EQ(1u, script.Requests().size());
        const auto& items = script.Requests()[0].menuItems;
        ASSERT_NE(nullptr, Item(items, 57634));
        ASSERT_NE(nullptr, Item(items, 33045));
        EXPECT_EQ(CString("Copy Picture"), Item(items, 33045)->text);
        EXPECT_TRUE(Item(items, 57634)->enabled && Item(items, 33045)->enabled);
    }
    // One picture command leaves both formats, so a program that pastes can take the bitmap or the
    // metafile.
    EXPECT_TRUE(ClipboardHas(CF_BITMAP));
    EXPECT_TRUE(ClipboardHas(CF_ENHMETAFILE));
    // Nothing shown: nothing to copy.
    panes.inspector.SetRoot(nullptr, CString());
    test::ModalScript script;
    script.PopupMenu(0);
    panes.inspector.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(5, 5));
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_FALSE(Item(script.Requests()[0].menuItems, 57634)->enabled);
    EXPECT_FALSE(Item(script.Requests()[0].menuItems, 33045)->enabled);
}

TEST(TrendPane, AListGivenWhileHiddenAppliesWhenShownOnceAndASecondShowKeepsIt)
{
    Panes panes;
    MeasurementList list, other;
    list.Add("a.irb");
    ASSERT_FALSE(panes.trend.IsTrendVisible());
    // A hidden pane only notes the list as pending and builds no data. Showing the pane moves it
    // from pending to current.
    panes.trend.ShowMeasurementList(&list);
    EXPECT_EQ(nullptr, panes.trend.GetCurrentList());
    EXPECT_EQ(&list, panes.trend.GetPendingList());
    EXPECT_EQ(nullptr, panes.trend.GetTrend().GetTrendData());

    panes.trend.ShowWindow(SW_SHOW);
    EXPECT_TRUE(panes.trend.IsTrendVisible());
    EXPECT_EQ(&list, panes.trend.GetCurrentList());
    EXPECT_EQ(nullptr, panes.trend.GetPendingList());
    // The address is kept to tell reuse from rebuilding: as long as it stays the same, the pane
    // has not read the list again.
    COvTrendShapes* data = panes.trend.GetTrend().GetTrendData();
    ASSERT_NE(nullptr, data);

    panes.trend.ShowWindow(SW_HIDE);
    panes.trend.ShowWindow(SW_SHOW);
    EXPECT_EQ(data, panes.trend.GetTrend().GetTrendData());
    // The current list again changes nothing; another list replaces the data at once.
    panes.trend.ShowMeasurementList(&list);
    EXPECT_EQ(data, panes.trend.GetTrend().GetTrendData());
    // A null list is ignored and the current one stays. Letting go of a list takes ForgetList.
    panes.trend.ShowMeasurementList(nullptr);
    EXPECT_EQ(&list, panes.trend.GetCurrentList());
    panes.trend.ShowMeasurementList(&other);
    EXPECT_EQ(&other, panes.trend.GetCurrentList());
    EXPECT_EQ(&other, panes.trend.GetTrend().GetTrendList());
    // The list is destroyed before the panes at the end of the test, so the trend has to drop its
    // pointer first.
    panes.trend.ForgetList(&other);
    EXPECT_EQ(nullptr, panes.trend.GetTrend().GetTrendList());
}

TEST(TrendPane, ShapesAddedOrRemovedOnTheWatchedImageReachTheTrendBeforeItsNextPaint)
{
    Panes panes;
    MeasurementList list;
    CMeasurementPtr image = list.Add("img0.irb");
    image->SetThermo(TemperatureThermo(16, 16, [](int, int) { return 25.0; }));
    image->AddShape(Spot("Sp1", 1));
    // Shown before the list is given, so the list applies at once and does not wait as pending.
    panes.trend.ShowWindow(SW_SHOW);
    panes.trend.ShowMeasurementList(&list);
    panes.trend.WatchMeasurement(image);
    ASSERT_EQ(1u, panes.trend.GetTrend().GetTrendData()->GetObjects().size());

    COvShapePtr second = Spot("Sp2", 2);
    image->AddShape(second);
    // A change of shapes only marks the trend as stale; the values are read again by
    // RefreshIfStale or with the next paint.
    EXPECT_TRUE(panes.trend.IsStale());
    panes.trend.RefreshIfStale();
    ASSERT_EQ(2u, panes.trend.GetTrend().GetTrendData()->GetObjects().size());
    EXPECT_GE(panes.trend.GetTrend().GetTrendData()->FindObject("Sp2"), 0);

    image->DeleteShapes({second});
    // UpdateWindow paints only when part of the window is invalid, so the explicit refresh after
    // it covers the case where no paint came.
    panes.trend.UpdateWindow();
    panes.trend.RefreshIfStale();
    EXPECT_EQ(1u, panes.trend.GetTrend().GetTrendData()->GetObjects().size());
    // The image and its list go out of scope before the panes, so the pane stops watching while
    // they still exist.
    panes.trend.WatchMeasurement(nullptr);
}

TEST(Trend, ItsObjectsAreTheShapesOfTheListsImagesByName)
{
    MeasurementList list;
    // Three images of rising temperatures; the spot is on all of them, the area only on the first
    // and the last, and a note never counts.
    for (int i = 0; i < 3; ++i)
    {
        CString name;
        name.Format("img%d.irb", i);
        CMeasurementPtr image = list.Add(name);
        // The images are uniform at 20, 25 and 30, so a spot and an area on the same image must
        // give the same value wherever they lie.
        image->SetThermo(TemperatureThermo(16, 16, [i](int, int) { return 20.0 + 5 * i; }));
        image->AddShape(Spot("Sp1", 1));
        // Leaving the area off the middle image makes a gap, which has to appear as NaN at index 1
        // and not shorten the list of values.
        if (i != 1)
        {
            auto area = std::make_shared<COvShapeArea>();
            area->SetPoints({CPoint(1, 1), CPoint(8, 8)});
            image->AddShape(Named(area, "Ar1", 2));
        }
        auto note = std::make_shared<COvShapeNote>();
        note->SetPoints({CPoint(2, 2), CPoint(6, 6)});
        image->AddShape(Named(note, "No1", 3));
    }
    COvTrendShapes data(&list, 1);
    ASSERT_EQ(3, data.GetImageCount());
    EXPECT_EQ(CString("img1.irb"), data.GetImageName(1));
    ASSERT_EQ(2u, data.GetObjects().size());
    EXPECT_EQ(-1, data.FindObject("No1"));
    const COvTrendShapes::Object& spot = data.GetObjects()[static_cast<size_t>(data.FindObject("Sp1"))];
    const COvTrendShapes::Object& area = data.GetObjects()[static_cast<size_t>(data.FindObject("Ar1"))];
    for (int i = 0; i < 3; ++i)
    {
        double expected = 0;
        // The expected value is asked of the measurement, at the point where Spot puts its shape,
        // so the test assumes no unit or scale.
        ASSERT_TRUE(list.GetItems()[static_cast<size_t>(i)]->GetTemperatureAt(5, 5, expected));
        EXPECT_NEAR(expected, spot.values[static_cast<size_t>(i)], 1e-9) << i;
    }
    EXPECT_TRUE(std::isnan(area.values[1]));
    EXPECT_NEAR(spot.values[0], area.values[0], 1e-9);

    // The prognosis over the list: the spot rises by 5 K an image.
    COvTrend trend(1);
    // The trend gets a second set of data built from the same list in the same way, so the index
    // found in data also fits the trend's objects.
    trend.SetTrendData(&list, std::make_unique<COvTrendShapes>(&list, 1));
    trend.SetExtrapolation(true);
    double value = 0;
    // Images are indexed from 0, so 3 is the first one past the end. Two steps of 5 continue to 30
    // + 5 = 35.
    ASSERT_TRUE(trend.GetPrognosis(data.FindObject("Sp1"), 3, value));
    EXPECT_NEAR(spot.values[2] + (spot.values[2] - spot.values[1]), value, 1e-6);
    EXPECT_EQ(CString("img2.irb"), trend.FormatX(2));
    EXPECT_EQ(CString("4"), trend.FormatX(3)) << "the prognosis's images are counted from 1";
    EXPECT_EQ(CString(), trend.FormatX(1.5)) << "between two images";
}

// A shape change on one image reads that image's values again and no other's: the pixels of every
// image change unseen, a spot goes onto the middle one, and only its values follow.
TEST(Trend, AShapeChangeReadsItsImageAgainAndNoOther)
{
    MeasurementList list;
    std::vector<CRefcountPtr<CThermo>> thermos;
    for (int i = 0; i < 3; ++i)
    {
        CString name;
        name.Format("img%d.irb", i);
        // The test keeps its own reference to each thermogram, so it can later overwrite the
        // pixels without the measurement or the trend being told.
        thermos.push_back(TemperatureThermo(16, 16, [i](int, int) { return 20.0 + i; }));
        CMeasurementPtr image = list.Add(name);
        image->SetThermo(thermos.back());
        image->AddShape(Spot("Sp1", 1));
    }
    COvTrendShapes data(&list, 1);
    // The constructor has read all three images, so nothing is waiting and the first Refresh has
    // nothing to do.
    ASSERT_EQ(0, data.GetWaitingCount());
    EXPECT_FALSE(data.Refresh());
    // Any value read from now on is 99. A 20 or 22 that survives therefore proves that its image
    // was not read again.
    for (const CRefcountPtr<CThermo>& thermo : thermos)
        std::fill_n(thermo->m_temperatures, 16 * 16, 99.0);
    list.GetItems()[1]->AddShape(Spot("Sp2", 2));
    EXPECT_TRUE(data.Refresh());
    EXPECT_FALSE(data.Refresh()) << "nothing changed since";
    ASSERT_EQ(2u, data.GetObjects().size());
    const std::vector<double>& spot = data.GetObjects()[static_cast<size_t>(data.FindObject("Sp1"))].values;
    const std::vector<double>& added = data.GetObjects()[static_cast<size_t>(data.FindObject("Sp2"))].values;
    // Only the middle value follows, 21 becoming 99. An exact comparison works here because the
    // pixels of each image are all the same whole number.
    EXPECT_EQ((std::vector<double>{20, 99, 22}), spot);
    // NaN never equals NaN, so the two gaps are tested one by one and not as part of a compared
    // vector.
    EXPECT_TRUE(std::isnan(added[0]) && std::isnan(added[2]));
    EXPECT_EQ(99, added[1]);
}

// The axis of a trend over one image names that image and nothing past it, with the prognosis on
// too (a line needs two images).
TEST(Trend, TheAxisOfOneImageNamesItAndNothingPastIt)
{
    MeasurementList list;
    CMeasurementPtr image = list.Add("only.irb");
    image->SetThermo(TemperatureThermo(16, 16, [](int, int) { return 25.0; }));
    image->AddShape(Spot("Sp1", 1));
    COvTrend trend(1);
    trend.SetTrendData(&list, std::make_unique<COvTrendShapes>(&list, 1));
    for (const bool prognosis : {false, true})
    {
        trend.SetExtrapolation(prognosis);
        EXPECT_EQ(CString("only.irb"), trend.FormatX(0)) << prognosis;
        // With several images the axis ends at the last index, 4 for five images. A single image
        // would give an axis of no length, so it ends at 1, where no label may appear.
        EXPECT_DOUBLE_EQ(1, trend.GetXEnd()) << prognosis;
        EXPECT_EQ(CString(), trend.FormatX(trend.GetXEnd())) << prognosis;
    }
}

TEST(Trend, ThePrognosisExtendsTheFittedLineOverHalfAsManyImagesAgain)
{
    COvTrend trend(1);
    trend.SetTrendData(nullptr, TrendData());
    // An object with a single value still counts as a graph of its own; it only goes without a
    // prognosis.
    EXPECT_EQ(3u, trend.GetGraphCount());
    EXPECT_DOUBLE_EQ(4, trend.GetXEnd());
    // Half of five images, rounded down.
    EXPECT_EQ(2, trend.GetPrognosisLength());

    trend.SetExtrapolation(true);
    // A prognosis for each object with two values or more; the x axis reaches two images further.
    EXPECT_EQ(5u, trend.GetGraphCount());
    EXPECT_DOUBLE_EQ(6, trend.GetXEnd());
    double value = 0;
    ASSERT_TRUE(trend.GetPrognosis(0, 6, value));
    // Sp1 lies on 20 + 2x, so image 6 gives 32. The gap at image 3 must not shift the later value:
    // 28 belongs to x = 4.
    EXPECT_NEAR(32, value, 1e-9);
    // Both an object with too few values and an index that does not exist are answered with false.
    EXPECT_FALSE(trend.GetPrognosis(2, 6, value));
    EXPECT_FALSE(trend.GetPrognosis(7, 6, value));

    trend.SetExtrapolation(false);
    EXPECT_EQ(3u, trend.GetGraphCount());
    EXPECT_DOUBLE_EQ(4, trend.GetXEnd());

    // Least squares over the images that have a value; fewer than two give no line.
    struct Case
    {
        std::vector<double> values;
        bool fits;
        double offset, slope;
    };
    // The x of a value is its index with the gaps counted: in the second case the two 4s are at 1
    // and 3, giving slope 0 and offset 4. The others have one value or none and cannot fix a line.
    for (const Case& c : {Case{{1, 3, 5}, true, 1, 2}, Case{{kNaN, 4, kNaN, 4}, true, 4, 0},
                          Case{{kNaN, 7}, false, 0, 0}, Case{{}, false, 0, 0}, Case{{kNaN, kNaN}, false, 0, 0}})
    {
        double offset = 0, slope = 0;
        EXPECT_EQ(c.fits, COvTrendShapes::FitLine(c.values, offset, slope));
        // Offset and slope are compared only when a line was found, as the test promises nothing
        // about them otherwise.
        if (c.fits)
        {
            EXPECT_NEAR(c.offset, offset, 1e-9);
            EXPECT_NEAR(c.slope, slope, 1e-9);
        }
    }
}

TEST(Trend, TheTrendObjectsDialogChoosesTheLinesAndCancelKeepsThem)
{
    COvTrend trend(1);
    // Without data the dialog does not open.
    EXPECT_FALSE(trend.TrendObjectsUI(nullptr));

    trend.SetTrendData(nullptr, TrendData());
    {
        test::ModalScript script;
        // The callback runs while the dialog is open, and the dialog then closes with the given
        // button. An ASSERT inside it leaves only the callback and not the test.
        script.Dialog(IDOK,
                      [](CWnd& dialog)
                      {
                          auto* list = dynamic_cast<CCheckListBox*>(dialog.GetDlgItem(300));
                          ASSERT_NE(nullptr, list);
                          ASSERT_EQ(3, list->GetCount());
                          EXPECT_EQ(BST_CHECKED, list->GetCheck(1));
                          // The rows follow the order of the objects, so row 1 is Ar1. OK carries
                          // the cleared tick over to its shown flag, and the graph count falls
                          // from 3 to 2.
                          list->SetCheck(1, BST_UNCHECKED);
                      });
        EXPECT_TRUE(trend.TrendObjectsUI(nullptr));
        EXPECT_EQ(2902u, script.Requests()[0].templateId);
    }
    EXPECT_FALSE(trend.GetTrendData()->GetObjects()[1].shown);
    EXPECT_EQ(2u, trend.GetGraphCount());
    {
        test::ModalScript script;
        // The same kind of change to Sp1, but ended with Cancel: the flag must stay set and the
        // number of graphs stay at 2.
        script.Dialog(IDCANCEL,
                      [](CWnd& dialog)
                      {
                          if (auto* list = dynamic_cast<CCheckListBox*>(dialog.GetDlgItem(300)))
                              list->SetCheck(0, BST_UNCHECKED);
                      });
        EXPECT_FALSE(trend.TrendObjectsUI(nullptr));
    }
    EXPECT_TRUE(trend.GetTrendData()->GetObjects()[0].shown);
    EXPECT_EQ(2u, trend.GetGraphCount());
}

TEST(TrendPane, ItsMenuTogglesThePrognosisAndCopiesTheChart)
{
    Panes panes;
    panes.trend.ShowWindow(SW_SHOW);
    // Put straight into the trend with no list, so the menu works on known data.
    panes.trend.GetTrend().SetTrendData(nullptr, TrendData());
    {
        test::ModalScript script;
        script.PopupMenu(33102);
        panes.trend.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(-1, -1));
        const afx::ModalMenuItem* prognosis = Item(script.Requests().at(0).menuItems, 33102);
        ASSERT_NE(nullptr, prognosis);
        EXPECT_EQ(CString("Prognosis"), prognosis->text);
        // The script records the items as the menu opened, before its command ran, so the tick is
        // still missing here. The next menu has to show it.
        EXPECT_FALSE(prognosis->checked);
        EXPECT_NE(nullptr, Item(script.Requests().at(0).menuItems, 33100));
    }
    EXPECT_TRUE(panes.trend.GetTrend().GetExtrapolation());
    EmptyTheClipboard();
    {
        test::ModalScript script;
        script.PopupMenu(57634);
        panes.trend.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(20, 20));
        EXPECT_TRUE(Item(script.Requests().at(0).menuItems, 33102)->checked);
    }
    EXPECT_TRUE(ClipboardHas(CF_BITMAP));
    EXPECT_TRUE(ClipboardHas(CF_ENHMETAFILE));
}

TEST(AnalyzerPanes, DamagedImagesLeaveThePanesEmptyButWorking)
{
    // Declared before the list and the panes and so removed last, after everything that uses its
    // files.
    test::TempDir root;
    const std::string folder = MakeFolder(root.Path() + "/damaged");
    MeasurementList list;
    // A file of garbage, an empty one and one that is not there at all.
    list.Add(MakeFile(folder + "/garbage.irb", std::string(300, '\x7f')).c_str());
    list.Add(MakeFile(folder + "/empty.irb", std::string()).c_str());
    list.Add((folder + "/gone.irb").c_str());

    COvTrendShapes data(&list, 1);
    // Damaged images keep their places on the trend's axis, but contribute no objects.
    EXPECT_EQ(3, data.GetImageCount());
    EXPECT_TRUE(data.GetObjects().empty());

    Panes panes;
    panes.trend.ShowWindow(SW_SHOW);
    panes.trend.ShowMeasurementList(&list);
    EXPECT_EQ(0u, panes.trend.GetTrend().GetGraphCount());
    const CMeasurementPtr damaged = list.GetItems()[0];
    EXPECT_FALSE(damaged->LoadImage());
    panes.inspector.SetMeasurement(damaged);
    EXPECT_EQ(CString("Properties: Image"), panes.inspector.GetCaption());
    EXPECT_EQ(0, panes.inspector.GetItemCount());
    // A shape can be added to a measurement without temperatures. The diagram lists the line as an
    // object, yet its profile is empty, and painting must cope with that.
    damaged->AddShape(Line("Li1", 1));
    panes.diagram.SetMeasurement(damaged);
    EXPECT_TRUE(panes.diagram.GetDiagram().GetProfile(panes.diagram.GetDiagram().GetObjects().at(0)).empty());
    EXPECT_FALSE(Picture(panes.diagram).isNull());
    EXPECT_FALSE(Picture(panes.trend).isNull());
}

TEST(AnalyzerPanes, GalleryInspectorBesideTheDiagram)
{
    Panes panes;
    CMeasurementPtr measurement = RampMeasurement("gallery.irb");
    COvShapePtr spot = measurement->AddShape(Spot("Sp1", 1));
    measurement->AddShape(Line("Li1", 2));
    auto diagonal = std::make_shared<COvShapeLine>(COvShapeLine::lineFree);
    // From corner to corner of the 64 x 48 image, whose last pixel is (63, 47).
    diagonal->SetPoints({CPoint(0, 0), CPoint(63, 47)});
    measurement->AddShape(Named(diagonal, "Li2", 3));
    panes.inspector.SetMeasurement(measurement);
    // Only the inspector is told of the focus, so that the picture shows the properties of the
    // spot and not those of the image.
    panes.inspector.OnShapeCollectEvent(&measurement->ShapeCollection(), {OvShapeCollectEvent::kindFocus, 0, {spot}});
    panes.diagram.SetMeasurement(measurement);
    // The parent is made just wide enough for the two panes, 260 + 340 = 600, and the trend stays
    // hidden so that it does not show in the picture.
    panes.parent.MoveWindow(0, 0, 600, 260);
    panes.inspector.MoveWindow(0, 0, 260, 260);
    panes.diagram.MoveWindow(260, 0, 340, 260);
    panes.trend.ShowWindow(SW_HIDE);
    EXPECT_TRUE(test::SaveGalleryWindow(panes.parent, "olvex_analyzer_inspector_and_diagram.png"));
}

TEST(TemperatureScalePane, ItsKeysReachTheMainWindowsAcceleratorsFirst)
{
    struct KeyFrame : CFrameWnd
    {
        HACCEL accelerators = nullptr;
        int commands = 0;
        HACCEL GetDefaultAccelerator() override { return accelerators; }
        BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
        {
            // The high word of wParam tells where a command came from and is 1 for an accelerator,
            // so only the low word is compared.
            if (LOWORD(wParam) == 32945)
            {
                ++commands;
                return TRUE;
            }
            return CFrameWnd::OnCommand(wParam, lParam);
        }
    };
    CWinApp app("scalekeys");
    auto* frame = new KeyFrame; // a frame deletes itself with its window
    ASSERT_TRUE(frame->Create(nullptr, "main"));
    // FVIRTKEY alone means plain F5, with no Shift, Ctrl or Alt held.
    ACCEL entry{FVIRTKEY, VK_F5, 32945};
    frame->accelerators = CreateAcceleratorTable(&entry, 1);
    // Makes the frame the application's main window, whose accelerator table the scale's keys are
    // to be tried against.
    app.m_pMainWnd = frame;
    {
        COvDialogTemperatureScale scale(31);
        ASSERT_TRUE(scale.Create(frame, 1));
        // The message is built by hand and passed in directly, as a message loop would do before
        // dispatching it. A result of true means that the key has been used up.
        MSG key{};
        key.hwnd = scale.GetSafeHwnd();
        key.message = WM_KEYDOWN;
        key.wParam = VK_F5;
        EXPECT_TRUE(scale.PreTranslateMessage(&key));
        EXPECT_EQ(1, frame->commands);
        // A key the main window does not know, and what is not a key, stay with the scale.
        key.wParam = VK_F6;
        EXPECT_FALSE(scale.PreTranslateMessage(&key));
        key.message = WM_LBUTTONDOWN;
        // The key code goes back to F5, which the table knows, so only the kind of message can be
        // the reason for the refusal.
        key.wParam = VK_F5;
        EXPECT_FALSE(scale.PreTranslateMessage(&key));
        EXPECT_EQ(1, frame->commands);
        scale.DestroyWindow();
    }
    // The table's handle is read from the frame, so this comes before DestroyWindow, after which
    // the frame no longer exists.
    DestroyAcceleratorTable(frame->accelerators);
    frame->DestroyWindow();
}
