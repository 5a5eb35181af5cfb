// Measurement histories by name, and frames leaving the image history giving up their automation
// data.
#include "korvalis/probes/ThermoProbeMeasurementCache.h"

#include "basalt/AppConfig.h"
#include "kalo/core/AutomationCache.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "korvalis/document/ImageSequence.h"

#include <gtest/gtest.h>

namespace quarnet
{
namespace
{
// The cache keeps a tenth more past than asked for: a request for 10 gives 11 and one for 100
// gives 110. A later request for 5 would need only 5.5, so the 110 already held stays.
TEST(ThermoProbeMeasurementCache, OneCacheANameKeepsTheLongestPastAskedFor)
{
    // The size limit has to be set before the object is constructed. It is read there and kept,
    // since the check for 250 still holds after the settings are cleared.
    AppConfig::SetInt("ProcessControl", "MeasurementCacheMaxBufferSize", 250);
    ThermoProbeMeasurementCache caches;
    AppConfig::Clear();
    EXPECT_EQ(250, caches.GetMaxBufferSize());
    CRefcountPtr<KaloAutomationCache> first, second, other;
    caches.GetCache("project1", 10, first);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(11.0, first->GetPastTime());
    caches.GetCache("project1", 100, second);
    EXPECT_EQ(static_cast<KaloAutomationCache*>(first), static_cast<KaloAutomationCache*>(second));
    EXPECT_DOUBLE_EQ(110.0, second->GetPastTime());
    caches.GetCache("project1", 5, second);
    EXPECT_DOUBLE_EQ(110.0, second->GetPastTime()) << "a shorter past changes nothing";
    caches.GetCache("Project1", 5, other);
    EXPECT_NE(static_cast<KaloAutomationCache*>(first), static_cast<KaloAutomationCache*>(other))
        << "names differ by letter case";
    EXPECT_EQ(250, other->GetMaxBufferSize());

    // The pointers first and second still hold the old cache here, so its memory cannot be reused
    // and a different address proves that a new cache was made.
    caches.ClearAll();
    caches.GetCache("project1", 1, other);
    EXPECT_NE(static_cast<KaloAutomationCache*>(first), static_cast<KaloAutomationCache*>(other))
        << "forgotten by ClearAll";
    // With the setting cleared, a newly made object falls back to 10000.
    EXPECT_EQ(ThermoProbeMeasurementCache().GetMaxBufferSize(), 10000);
}

TEST(ThermoProbeMeasurementCache, FramesLeavingTheHistoryGiveUpTheirAutomationData)
{
    // This object is never called directly, yet it has to exist before frames are removed from the
    // history.
    ThermoProbeMeasurementCache caches;
    ImageSequence history;
    PreloadImageVector frames;
    // These references keep the states alive after their frames have left the history, so they can
    // still be examined at the end.
    std::vector<CRefcountPtr<KaloAutomationState>> states;
    for (int i = 0; i < 3; ++i)
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
        state->GetConditionStates().push_back(KaloConditionState{"hot", 1, {}});
        state->GetMeasurementValues().push_back(KaloMeasurementValue{"spot S1", 0, 20.5});
        state->SetExtraData(new KaloAutomationStateExtraData);
        thermo->m_automationState = static_cast<KaloAutomationState*>(state);
        states.push_back(state);
        frames.push_back(CRefcountPtr<CPreloadImage>(CPreMemoryImage::Create(thermo)));
    }
    frames.push_back(CRefcountPtr<CPreloadImage>(CPreMemoryImage::Create(CThermo::Create()))); // no state
    ASSERT_TRUE(history.AppendFrames(frames, 0));
    // Frame 0 lies before the removed range and must keep its condition states and extra data,
    // while frames 1 and 2 must lose theirs.
    history.RemoveFrames(1, 3);
    EXPECT_EQ(1u, states[0]->GetConditionStates().size());
    EXPECT_TRUE(states[0]->GetExtraData());
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_TRUE(states[i]->GetConditionStates().empty()) << i;
        EXPECT_FALSE(states[i]->GetExtraData()) << i;
        EXPECT_EQ(1u, states[i]->GetMeasurementValues().size()) << "the state itself stays with the frame";
    }
}
} // namespace
} // namespace quarnet
