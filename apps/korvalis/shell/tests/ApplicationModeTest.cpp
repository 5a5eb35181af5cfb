#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarnet;

namespace
{
class ModeListener : public AppMessageSubscriber
{
public:
    void OnAppMessage(const AppMessage& m) override
    {
        if (m.code == AppMsg::ModeChanged)
        {
            params.push_back(m.param);
            sources.push_back(m.source);
        }
    }
    std::vector<int> params;
    std::vector<AppMessageSender*> sources;
};

TEST(ApplicationMode, BroadcastsOnlyRealChanges)
{
    struct Step
    {
        int mode, live;
        bool broadcast;
        int wantMode, wantLive;
    };
    // Starts as analysis, live 1.
    const Step steps[] = {
        {0, 1, false, 0, 1},                     // nothing changes
        {0, 2, false, 0, 1},                     // 2 counts as live: same truth value
        {1, 1, true, 1, 1},                      // realtime starts
        {1, 0, true, 1, 0},                      // held
        {1, 0, false, 1, 0}, {1, 5, true, 1, 1}, // live again
        {2, 1, true, 2, 1},                      // subtraction view shown
        {0, 1, true, 0, 1},                      // back to analysis
    };
    CApplicationMode mode;
    ModeListener listener;
    EXPECT_EQ(mode.GetMode(), CApplicationMode::Analysis);
    EXPECT_EQ(mode.IsLive(), 1);
    size_t expected = 0;
    for (const auto& s : steps)
    {
        mode.SetMode(s.mode, s.live);
        if (s.broadcast)
            ++expected;
        ASSERT_EQ(listener.params.size(), expected) << "SetMode(" << s.mode << ", " << s.live << ")";
        if (s.broadcast)
        {
            EXPECT_EQ(listener.params.back(), s.wantMode);
            EXPECT_EQ(listener.sources.back(), &mode);
        }
        EXPECT_EQ(mode.GetMode(), s.wantMode);
        EXPECT_EQ(mode.IsLive(), s.wantLive);
    }

    // An unchanged mode can still be announced, for receivers to re-evaluate.
    mode.NotifyModeChanged();
    EXPECT_EQ(listener.params.size(), expected + 1);
    EXPECT_EQ(listener.params.back(), 0);
}

TEST(ApplicationMode, NamesTheModeAndFallsBackToAnalysis)
{
    struct Case
    {
        int mode;
        const char* name;
    };
    const Case cases[] = {{0, "Analysis Mode"},    {1, "Realtime Mode"}, {2, "Subtraction Mode"},
                          {3, "Composition Mode"}, {4, "Analysis Mode"}, {-1, "Analysis Mode"}};
    CApplicationMode mode;
    for (const auto& c : cases)
    {
        mode.SetMode(c.mode, 1);
        EXPECT_EQ(mode.GetModeName(), c.name) << c.mode;
    }
}
} // namespace
