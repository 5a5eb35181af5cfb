// The trend dialogs: the measurement tree of dialog 419 over a probed image or a trend file's
// measurements, its unit rule, and the recording settings of dialog 420.
#include "korvalis/probes/ThermoProbeTrendDialog.h"

#include "afx/Controls.h"
#include "afx/ModalHook.h"
#include "afx/WinApp.h"
#include "feedcore/ThermoProbeTrendPeriod.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/probes/ProbedThermoImageByMeasurements.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using Id = ThermoProbeMeasurementId;

// A source that offers no measurement at all.
class EmptySource : public ThermoProbe
{
public:
    e_ThermoProbeType GetKind() const override { return e_ThermoProbeTypeArea; }
    CString GetDisplayName() const override { return "Empty"; }
    CString GetObjectName() const override { return "Empty"; }
    // A default is named although no measurement is valid, so a dialog that trusts the default
    // without asking IsMeasurementValid would list this source.
    int GetDefaultMeasurement() const override { return 2; }
    bool IsMeasurementValid(int) const override { return false; }
    bool GetValue(int, double&) const override { return false; }
    bool MatchInternalName(const CString&, CString*) const override { return false; }
    bool MatchDisplayName(const CString&, CString*) const override { return false; }
    bool ObjectNameToDisplay(const CString&, CString&) const override { return false; }
    bool ObjectNameToInternal(const CString&, CString&) const override { return false; }
};

// A list of measurements with one more area that offers nothing, and a metadata kind whose only
// source offers nothing either.
class ImageWithEmptySources : public ProbedThermoImage
{
public:
    // Real sources come from the wrapped list; this class adds only the empty ones on top.
    explicit ImageWithEmptySources(const std::vector<Id>& ids) : m_inner(ProbedThermoImageByMeasurements::Create(ids))
    {
    }
    CThermo* GetThermo() override { return nullptr; }
    ThermoProbe* GetProbe(int, const CString&) override { return nullptr; }
    ThermoProbe* GetProbeAt(int kind, int position) override
    {
        // The extra source takes the position just after the real ones: with one real area,
        // position 0 is that area and position 1 the empty source. Positions further on go to the
        // inner image.
        if (IsPadded(kind) && position == m_inner->GetProbeCount(kind))
            return &m_empty;
        return m_inner->GetProbeAt(kind, position);
    }
    // Lookups by name reach only the real sources; the empty ones can be found by position alone.
    ThermoProbe* FindProbe(const CString& name) override { return m_inner->FindProbe(name); }
    bool GetMeasurements(const CString& name, std::vector<int>& m) override
    {
        return m_inner->GetMeasurements(name, m);
    }
    bool GetDefaultMeasurement(const CString& name, int& m) override { return m_inner->GetDefaultMeasurement(name, m); }
    // Must agree with GetProbeAt, because a caller that walks positions up to this count would
    // otherwise miss the empty source.
    int GetProbeCount(int kind) override { return m_inner->GetProbeCount(kind) + (IsPadded(kind) ? 1 : 0); }
    const ThermoProbeNameConverter& GetNameConverter() override { return m_inner->GetNameConverter(); }

private:
    static bool IsPadded(int kind) { return kind == e_ThermoProbeTypeArea || kind == e_ThermoProbeTypeMetadata; }
    CRefcountPtr<ProbedThermoImage> m_inner;
    // Handed out by address, for both padded kinds, so the pointer is valid only while this image
    // lives.
    EmptySource m_empty;
};

// Gives a dialog test its surroundings. The root is declared first, so it is ready before the
// application object is constructed and is removed only after it. Each dialog test creates the
// fixture before any dialog.
struct DialogFixture
{
    test::ScopedQuarnetRoot root;
    CWinApp app{"TrendDialogTest"};
};

// Collects the direct children of an item in display order and does not go deeper; TVI_ROOT gives
// the top level.
std::vector<std::string> Labels(COptionsTreeCtrl& tree, HTREEITEM parent)
{
    std::vector<std::string> labels;
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item))
        labels.push_back(tree.GetItemText(item).GetString());
    return labels;
}

// Counts from 0 and returns null when the parent has too few children, because the walk stops at
// the end of the list before using up the index.
HTREEITEM Child(COptionsTreeCtrl& tree, HTREEITEM parent, int index)
{
    HTREEITEM item = tree.GetChildItem(parent);
    while (item && index-- > 0)
        item = tree.GetNextSiblingItem(item);
    return item;
}

bool OkEnabled(CWnd& dialog)
{
    return dialog.GetDlgItem(IDOK)->IsWindowEnabled();
}

// The image is built from names alone. Entries with the same name become one source, kinds are
// taken from the first word, and a name with an unknown word is listed as an area instead of being
// dropped.
TEST(ProbedThermoImageByMeasurements, ListsEachSourceOnceWithItsNumbersInFileOrder)
{
    CRefcountPtr<ProbedThermoImage> image =
        ProbedThermoImageByMeasurements::Create({{"area A1", e_ThermoProbeMax},
                                                 {"point S1", e_ThermoProbeValue},
                                                 {"area A1", e_ThermoProbeMin},
                                                 {"mystery X", e_ThermoProbeAverage}});
    EXPECT_EQ(2, image->GetProbeCount(e_ThermoProbeTypeArea)) << "an unknown name counts as an area";
    EXPECT_EQ(1, image->GetProbeCount(e_ThermoProbeTypeSpot));
    std::vector<int> measurements;
    // Here letter case does not matter, unlike in FindProbe below.
    ASSERT_TRUE(image->GetMeasurements("AREA a1", measurements));
    EXPECT_EQ((std::vector<int>{e_ThermoProbeMax, e_ThermoProbeMin}), measurements);
    int fallback = -1;
    ASSERT_TRUE(image->GetDefaultMeasurement("area A1", fallback));
    // The default is the first measurement given for the source, here the maximum.
    EXPECT_EQ(e_ThermoProbeMax, fallback);
    EXPECT_FALSE(image->GetMeasurements("area A2", measurements));

    EXPECT_EQ(nullptr, image->FindProbe("AREA A1")) << "found by its exact name only";
    ThermoProbe* source = image->FindProbe("area A1");
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(e_ThermoProbeTypeArea, source->GetKind());
    EXPECT_EQ(CString("A1"), source->GetObjectName());
    EXPECT_TRUE(source->IsMeasurementValid(e_ThermoProbeMin));
    EXPECT_FALSE(source->IsMeasurementValid(e_ThermoProbeAverage));
    double value = 0;
    // The source knows which measurements it offers but has no thermogram to take a value from, so
    // even a valid one cannot be read.
    EXPECT_FALSE(source->GetValue(e_ThermoProbeMax, value));
    ThermoProbe* mystery = image->GetProbeAt(e_ThermoProbeTypeArea, 1);
    ASSERT_NE(nullptr, mystery);
    EXPECT_EQ(e_ThermoProbeAverage, mystery->GetDefaultMeasurement());
    EXPECT_EQ(nullptr, image->GetProbeAt(e_ThermoProbeTypeArea, 2));
    EXPECT_EQ(nullptr, image->GetThermo());
}

// The tree lists what the image offers; checking a line with nothing below it checked takes its
// default measurement (a line's maximum) and opens it.
TEST(ThermoProbeTrendDialog, TheTreeListsValidSourcesAndALineCheckTakesItsMaximum)
{
    // The average of the area is listed twice and out of order below, and the image adds sources
    // without measurements; the tree has to sort this out.
    DialogFixture f;
    CRefcountPtr<ProbedThermoImage> image(new ImageWithEmptySources({{"line L1", e_ThermoProbeMax},
                                                                     {"line L1", e_ThermoProbeMin},
                                                                     {"point S1", e_ThermoProbeValue},
                                                                     {"area A1", e_ThermoProbeAverage},
                                                                     {"area A1", e_ThermoProbeMax},
                                                                     {"area A1", e_ThermoProbeAverage}}));
    ThermoProbeTrendDialog dialog(image, ThermoProbeTrendDialog::kModeLive);
    // Selection and parameters are changed in place through references, and must be set before
    // DoModal for the dialog to show them.
    dialog.GetSelection() = {{"area A1", e_ThermoProbeAverage}};
    dialog.GetParameters().fullPeriod = e_ThermoProbeTrendPeriod5Minutes;
    test::ModalScript script;
    // The script answers the next modal dialog: it runs the function while the window is open and
    // then presses the given button.
    script.Dialog(
        IDOK,
        [&](CWnd& window)
        {
            COptionsTreeCtrl& tree = dialog.GetTree();
            const std::vector<std::string> groups = Labels(tree, TVI_ROOT);
            // An ASSERT inside this function leaves only the function; the dialog is still closed
            // by the script and the test goes on.
            ASSERT_EQ(3u, groups.size()) << "spots, areas and lines; the metadata kind offers nothing";
            HTREEITEM areas = Child(tree, TVI_ROOT, 1);
            HTREEITEM lines = Child(tree, TVI_ROOT, 2);
            ASSERT_EQ(1u, Labels(tree, areas).size()) << "the area without measurements is absent";
            HTREEITEM area = Child(tree, areas, 0);
            EXPECT_EQ(COptionsTreeCtrl::StateChecked, tree.GetCheck(area));
            EXPECT_TRUE(tree.IsExpanded(area));
            ASSERT_EQ(2u, Labels(tree, area).size()) << "the repeated measurement is listed once";
            // The average was given first, but the maximum comes first in the tree, as its number
            // is lower.
            EXPECT_EQ(e_ThermoProbeMax, dialog.GetItemId(Child(tree, area, 0))->measurement) << "in ascending order";
            EXPECT_EQ(COptionsTreeCtrl::StateChecked, tree.GetCheck(Child(tree, area, 1))) << "the preset average";
            EXPECT_TRUE(OkEnabled(window));
            CComboBox* history = static_cast<CComboBox*>(window.GetDlgItem(ThermoProbeTrendDialog::kHistory));
            EXPECT_EQ(17, history->GetCount());
            EXPECT_EQ(e_ThermoProbeTrendPeriod5Minutes, static_cast<int>(history->GetItemData(history->GetCurSel())));

            HTREEITEM line = Child(tree, lines, 0);
            EXPECT_EQ(ThermoProbeTrendDialog::kWholeSource, dialog.GetItemId(line)->measurement);
            EXPECT_FALSE(tree.IsExpanded(line));
            // The line starts closed with nothing checked below it, so this one check has to open
            // it and choose the maximum.
            ASSERT_TRUE(tree.ToggleCheck(line));
            EXPECT_TRUE(tree.IsExpanded(line));
            EXPECT_EQ(COptionsTreeCtrl::StateUnchecked, tree.GetCheck(Child(tree, line, 0))) << "the minimum";
            EXPECT_EQ(COptionsTreeCtrl::StateChecked, tree.GetCheck(Child(tree, line, 1))) << "the maximum";

            // Unchecking the area's last measurement unchecks the area.
            ASSERT_TRUE(tree.ToggleCheck(Child(tree, area, 1)));
            // A source with no checked measurement cannot stay checked, as it would add nothing to
            // the selection.
            EXPECT_EQ(COptionsTreeCtrl::StateUnchecked, tree.GetCheck(area));
            EXPECT_TRUE(test::SaveGalleryWindow(window, "trend-dialog-419.png"));
        });
    ASSERT_EQ(IDOK, dialog.DoModal());
    // The preset average was unchecked and the line's maximum checked, so only that one remains.
    // The entry for the line itself, kWholeSource, must not appear in the result.
    EXPECT_EQ((std::vector<Id>{{"line L1", e_ThermoProbeMax}}), dialog.GetSelection());
    // At the shortest aggregate time the history grows to the longest one that still fits.
    EXPECT_NEAR(ThermoProbeTrendMinAggregateTimeS(e_ThermoProbeTrendPeriod10Seconds, 0),
                dialog.GetParameters().aggregateTimeS, 0.0005);
    EXPECT_EQ(ThermoProbeTrendLongestTrendPeriod(dialog.GetParameters().aggregateTimeS, 1),
              dialog.GetParameters().fullPeriod);
}

// A value, a count and a percentage make three units. A diagram shows at most two, so the live
// mode refuses to close, while choosing measurements alone accepts all three.
TEST(ThermoProbeTrendDialog, ThreeUnitsCloseOnlyWhenChoosingMeasurementsAlone)
{
    DialogFixture f;
    CRefcountPtr<ProbedThermoImage> image =
        ProbedThermoImageByMeasurements::Create({{"point S1", e_ThermoProbeValue},
                                                 {"area A1", e_ThermoProbeHistogramCount},
                                                 {"area A1", e_ThermoProbeHistogramPercent}});
    const std::vector<Id> threeUnits{{"point S1", e_ThermoProbeValue},
                                     {"area A1", e_ThermoProbeHistogramCount},
                                     {"area A1", e_ThermoProbeHistogramPercent}};
    // Makes sure that the selection really has three units; with two the live dialog would close
    // and the script below would not fit.
    ASSERT_EQ(3, CountMeasurementUnits(threeUnits));
    {
        ThermoProbeTrendDialog live(image, ThermoProbeTrendDialog::kModeLive);
        live.GetSelection() = threeUnits;
        test::ModalScript script;
        // OK brings up the message, and after it the same dialog is still open and has to be
        // cancelled. This gives three requests, with the message as number 1.
        script.Dialog(IDOK).MessageBox(IDOK).Dialog(IDCANCEL);
        EXPECT_EQ(IDCANCEL, live.DoModal());
        ASSERT_EQ(3u, script.Requests().size());
        EXPECT_EQ(CString("More than two measurement units cannot be displayed on one trend diagram."),
                  script.Requests()[1].text);
    }
    {
        ThermoProbeTrendDialog only(image, ThermoProbeTrendDialog::kModeMeasurementsOnly);
        only.GetSelection() = threeUnits;
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& window)
                      {
                          EXPECT_FALSE(window.GetDlgItem(ThermoProbeTrendDialog::kHistory)->IsWindowVisible());
                          EXPECT_TRUE(window.GetDlgItem(ThermoProbeTrendDialog::kTree)->IsWindowVisible());
                      });
        EXPECT_EQ(IDOK, only.DoModal());
        EXPECT_EQ(3u, only.GetSelection().size());
    }
    {
        // Nothing selected: OK is off, and pressing it anyway keeps the dialog open.
        ThermoProbeTrendDialog none(image, ThermoProbeTrendDialog::kModeFile);
        // The second entry is needed because the dialog stays open after OK, and cancelling is
        // then the way out.
        test::ModalScript script;
        script.Dialog(IDOK, [](CWnd& window) { EXPECT_FALSE(OkEnabled(window)); }).Dialog(IDCANCEL);
        EXPECT_EQ(IDCANCEL, none.DoModal());
    }
}

// Choosing another history length discards the aggregate time of 7 set before, replacing it with
// the smallest one that the new length allows for one measurement.
TEST(ThermoProbeTrendDialog, AnotherHistoryLengthResetsTheAggregateTimeToItsMinimum)
{
    DialogFixture f;
    CRefcountPtr<ProbedThermoImage> image = ProbedThermoImageByMeasurements::Create({{"point S1", e_ThermoProbeValue}});
    ThermoProbeTrendDialog dialog(image, ThermoProbeTrendDialog::kModeLive);
    dialog.GetSelection() = {{"point S1", e_ThermoProbeValue}};
    dialog.GetParameters().aggregateTimeS = 7;
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      CComboBox* history = static_cast<CComboBox*>(window.GetDlgItem(ThermoProbeTrendDialog::kHistory));
                      // Item 0 is the longest history, one year.
                      history->SetCurSel(0);
                      // Selecting an item from code does not notify the parent window, so the
                      // message that a user's choice would cause is sent by hand, with the
                      // control's id and code in one parameter and its handle in the other.
                      window.SendMessage(WM_COMMAND, MAKEWPARAM(ThermoProbeTrendDialog::kHistory, CBN_SELCHANGE),
                                         reinterpret_cast<LPARAM>(history->m_hWnd));
                  });
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(e_ThermoProbeTrendPeriod1Year, dialog.GetParameters().fullPeriod);
    EXPECT_NEAR(ThermoProbeTrendMinAggregateTimeS(e_ThermoProbeTrendPeriod1Year, 1),
                dialog.GetParameters().aggregateTimeS, 0.0005);
}

// Format and aggregate time are edited in the window, while append and the location are left alone
// and must come back unchanged.
TEST(ThermoProbeTrendRecordingDialog, EditsFormatAggregateTimeAndLocation)
{
    DialogFixture f;
    test::TempDir dir;
    ThermoProbeTrendRecorderParameters parameters;
    parameters.location = new RecordingLocation(dir.Path().c_str(), "line_<counter>", 0);
    // Format 1 is the second entry of the list, which the text check below confirms; choosing
    // entry 0 later must come back as 0.
    parameters.fileFormat = 1;
    parameters.append = 1;
    parameters.aggregateTimeS = 2.5;
    ThermoProbeTrendRecordingDialog dialog(parameters);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [](CWnd& window)
                  {
                      CComboBox* format =
                          static_cast<CComboBox*>(window.GetDlgItem(RecordingLocationDialog::kTrendFormat));
                      ASSERT_EQ(2, format->GetCount());
                      CString text;
                      format->GetLBText(format->GetCurSel(), text);
                      EXPECT_EQ(CString("Excel Files (*.irtrend.csv)"), text);
                      CString ok;
                      window.GetDlgItemText(IDOK, ok);
                      // Only the end of the caption is compared, so anything in front of the word
                      // does not matter.
                      EXPECT_EQ(CString("Start"), ok.Right(5)) << ok.GetString();
                      EXPECT_FALSE(window.GetDlgItem(RecordingLocationDialog::kStoreSeparately)->IsWindowVisible());
                      EXPECT_TRUE(test::SaveGalleryWindow(window, "trend-recording-dialog-420.png"));
                      format->SetCurSel(0);
                      window.SetDlgItemText(RecordingLocationDialog::kTrendAggregateTime, "4");
                  });
    ASSERT_EQ(IDOK, dialog.DoModal());
    ThermoProbeTrendRecorderParameters chosen;
    // The result is copied into a separate object, so the parameters given to the dialog remain
    // for comparison.
    dialog.GetParameters(chosen);
    EXPECT_EQ(0, chosen.fileFormat);
    EXPECT_DOUBLE_EQ(4, chosen.aggregateTimeS);
    EXPECT_EQ(1, chosen.append);
    ASSERT_TRUE(chosen.location);
    EXPECT_EQ(parameters.location->GetPathPattern(), chosen.location->GetPathPattern());

    // Without a location the dialog offers the default one named "trend".
    ThermoProbeTrendRecordingDialog fresh{ThermoProbeTrendRecorderParameters()};
    test::ModalScript again;
    again.Dialog(IDOK);
    ASSERT_EQ(IDOK, fresh.DoModal());
    // The same object is filled again, so its location now comes from the second dialog and no
    // longer from the first.
    fresh.GetParameters(chosen);
    ASSERT_TRUE(chosen.location);
    EXPECT_NE(std::string::npos, std::string(chosen.location->GetPattern().GetString()).find("trend"))
        << chosen.location->GetPattern().GetString();
}
} // namespace
} // namespace quarnet
