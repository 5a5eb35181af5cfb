// The subtrahends the image-subtraction routine takes from live frames: what a triggering stores
// (the whole frame or one panel, copies that outlive the frame), the session's fitter that stamps
// them on every later frame from phase 0, and the probed snapshot that gets its subtraction filter
// in a copy, so that a reader holding the old snapshot never sees it change.
#include "kalo/core/AutomationState.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloTypeComposition.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/SubtractionOverrideFitter.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterSubtraction.h"
#include "korvalis/probes/ThermoDocProbedData.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quarnet
{
namespace
{
// A frame of the size whose temperatures all hold value, taken at time.
CRefcountPtr<CThermo> OverrideTestFrame(int width, int height, double value, double time = 1.0)
{
    CRefcountPtr<CThermo> frame = CThermo::Create();
    frame->m_width = width;
    frame->m_height = height;
    frame->m_dateTime = time;
    frame->m_temperatures = frame->m_allocator->AllocDoubles(size_t(width) * size_t(height));
    std::fill_n(frame->m_temperatures, size_t(width) * size_t(height), value);
    return frame;
}

// A recomposed frame of three 4 x 3 panels side by side holding 10, 20 and 30.
CRefcountPtr<CThermo> OverrideTestComposite(double time = 1.0)
{
    CRefcountPtr<CThermo> frame = OverrideTestFrame(12, 3, 0.0, time);
    std::vector<CompositionLayoutEntry> entries;
    for (int i = 0; i < 3; ++i)
        entries.push_back({OverrideTestFrame(4, 3, 10.0 * (i + 1)), 4 * i, 0});
    frame->m_userData = new CompositionUserData(entries);
    return frame;
}

double OverrideFirstValue(const CThermo* thermo)
{
    return thermo && thermo->m_temperatures ? thermo->m_temperatures[0] : -1.0;
}

class OverrideSupply : public RealtimeSupply
{
public:
    OverrideSupply() : RealtimeSupply(RealtimeSupplySettings{}) {}
    void Deliver(int phase, CThermo* frame)
    {
        FrameAcquisitionInfo info;
        info.phase = phase;
        info.frame = frame;
        Fire(&RealtimeSupplyEventSink::OnFrameAcquisition, static_cast<RealtimeSupply*>(this), std::cref(info));
    }
};
} // namespace

TEST(SubtrahendOverride, TriggeringsReplaceOneEntryEachAndKeepTheOthers)
{
    SubtrahendOverride stored;
    EXPECT_TRUE(stored.IsEmpty());

    // A panel the frame does not have, or a negative one other than -1, stores nothing.
    CRefcountPtr<CThermo> composite = OverrideTestComposite();
    for (const int64_t panel : {int64_t(3), int64_t(-2), int64_t(1) << 40})
    {
        EXPECT_FALSE(stored.SetFromFrame(panel, composite)) << panel;
        EXPECT_TRUE(stored.IsEmpty()) << panel;
    }
    EXPECT_FALSE(stored.SetFromFrame(-1, nullptr));

    // -1: a copy of the whole frame, independent of it and without its automation state.
    CRefcountPtr<CThermo> whole = OverrideTestFrame(4, 3, 5.0);
    ASSERT_NE(nullptr, GetAutomationExtra(whole));
    ASSERT_TRUE(stored.SetFromFrame(-1, whole));
    ASSERT_TRUE(stored.common);
    EXPECT_NE(static_cast<CThermo*>(whole), static_cast<CThermo*>(stored.common));
    whole->m_temperatures[0] = 99.0;
    EXPECT_DOUBLE_EQ(5.0, OverrideFirstValue(stored.common)) << "the frame's pixels are reused by the live queue";
    EXPECT_FALSE(stored.common->m_automationState);
    EXPECT_FALSE(stored.IsEmpty());

    // Panel 2 grows the list with empty entries before it and keeps the common image.
    CRefcountPtr<CThermo> common = stored.common;
    ASSERT_TRUE(stored.SetFromFrame(2, composite));
    ASSERT_EQ(3u, stored.images.size());
    EXPECT_FALSE(stored.images[0]);
    EXPECT_FALSE(stored.images[1]);
    EXPECT_DOUBLE_EQ(30.0, OverrideFirstValue(stored.images[2]));
    EXPECT_EQ(static_cast<CThermo*>(common), static_cast<CThermo*>(stored.common));

    // Panel 0 fills its entry, panel 2 again replaces its own.
    ASSERT_TRUE(stored.SetFromFrame(0, composite));
    EXPECT_DOUBLE_EQ(10.0, OverrideFirstValue(stored.Get(0)));
    ASSERT_TRUE(stored.SetFromFrame(2, OverrideTestComposite()));
    EXPECT_EQ(3u, stored.images.size());

    // Panels alone are not empty either.
    SubtrahendOverride panelsOnly;
    ASSERT_TRUE(panelsOnly.SetFromFrame(1, composite));
    EXPECT_FALSE(panelsOnly.IsEmpty());
    EXPECT_FALSE(panelsOnly.common);
}

TEST(SubtractionOverrideFitter, OneFitterPerSessionStampsLaterFramesAtPhaseZeroOnly)
{
    ThermoDoc document;
    auto* supply = new OverrideSupply;
    document.SetRealtimeSupply(supply);
    CUserDataContainer container;

    SubtractionOverrideFitter* fitter = GetSubtractionOverrideFitter(container, supply);
    ASSERT_NE(nullptr, fitter);
    EXPECT_EQ(fitter, GetSubtractionOverrideFitter(container, supply)) << "later triggerings reuse it";
    EXPECT_EQ(fitter, container.GetData("subtraction"));

    // Nothing is stamped until some triggering stored an image.
    CRefcountPtr<CThermo> early = OverrideTestFrame(4, 3, 1.0);
    supply->Deliver(0, early);
    EXPECT_EQ(nullptr, FindAutomationExtra(early));

    ASSERT_TRUE(fitter->SetFromFrame(-1, OverrideTestFrame(4, 3, 7.0)));
    CRefcountPtr<CThermo> next = OverrideTestFrame(4, 3, 1.0, 2.0);
    supply->Deliver(1, next);
    supply->Deliver(2, next);
    EXPECT_EQ(nullptr, FindAutomationExtra(next)) << "only phase 0 stamps";
    supply->Deliver(0, next);
    ASSERT_NE(nullptr, FindAutomationExtra(next));
    EXPECT_DOUBLE_EQ(7.0, OverrideFirstValue(FindAutomationExtra(next)->subtrahends.Get(-1)));

    // The frame holds its own list: a later triggering does not reach frames already stamped.
    ASSERT_TRUE(fitter->SetFromFrame(0, OverrideTestComposite()));
    EXPECT_TRUE(FindAutomationExtra(next)->subtrahends.images.empty());

    // Cleared with the session's data, the fitter leaves the supply: later frames stay plain.
    container.ClearAllData();
    CRefcountPtr<CThermo> after = OverrideTestFrame(4, 3, 1.0, 3.0);
    supply->Deliver(0, after);
    EXPECT_EQ(nullptr, FindAutomationExtra(after));

    // An entry of another class is not taken for a fitter.
    container.SetData("subtraction", new CompositionUserData);
    EXPECT_EQ(nullptr, GetSubtractionOverrideFitter(container, supply));
    container.ClearAllData();

    // A fitter outliving its supply (the camera went) is cleared without touching it.
    GetSubtractionOverrideFitter(container, supply);
    document.SetRealtimeSupply(nullptr);
    container.ClearAllData();
}

TEST(ProcessControlSessionData, TheSubtractionFilterGoesIntoACopyThatReplacesTheSnapshot)
{
    ThermoDoc document;
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);

    // No probed data, or data that is no snapshot: nothing happens.
    session->EnsureProbedSubtractionFilter();
    EXPECT_FALSE(session->GetProbedDataRef());

    session->SetProbedData(CRefcountPtr<ThermoDocProbedData>(new ThermoDocProbedDataCopy(&document)));
    session->RoutineProbedData() = session->GetProbedDataRef()->Clone();
    const CRefcountPtr<ThermoDocProbedData> held = session->GetProbedDataRef();
    ASSERT_FALSE(held->GetFilterList()->FindByType(AnaFilterSubtraction::kTypeId));

    session->EnsureProbedSubtractionFilter();
    const CRefcountPtr<ThermoDocProbedData> now = session->GetProbedDataRef();
    ASSERT_TRUE(now);
    EXPECT_NE(static_cast<ThermoDocProbedData*>(held), static_cast<ThermoDocProbedData*>(now));
    EXPECT_TRUE(now->GetFilterList()->FindByType(AnaFilterSubtraction::kTypeId));
    EXPECT_FALSE(held->GetFilterList()->FindByType(AnaFilterSubtraction::kTypeId))
        << "a reader of the old snapshot sees it unchanged";
    EXPECT_FALSE(session->RoutineProbedData()) << "the script copy is made again, with the filter";

    // With the filter in place nothing is copied again.
    session->RoutineProbedData() = now->Clone();
    session->EnsureProbedSubtractionFilter();
    EXPECT_EQ(static_cast<ThermoDocProbedData*>(now), static_cast<ThermoDocProbedData*>(session->GetProbedDataRef()));
    EXPECT_TRUE(session->RoutineProbedData());
}
} // namespace quarnet
