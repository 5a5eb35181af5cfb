#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// What every recorder saw, in delivery order, as "name:code".
using Log = std::vector<std::string>;

class Recorder : public AppMessageSubscriber
{
public:
    Recorder(Log& log, std::string name, int priority = 1)
        : AppMessageSubscriber(priority), m_log(log), m_name(std::move(name))
    {
    }
    void OnAppMessage(const AppMessage& m) override
    {
        m_log.push_back(m_name + ":" + std::to_string(m.code));
        lastSource = m.source;
        if (onMessage)
            onMessage(m);
    }
    std::function<void(const AppMessage&)> onMessage;
    AppMessageSender* lastSource = nullptr;

private:
    Log& m_log;
    std::string m_name;
};

class Sender : public AppMessageSender
{
public:
    explicit Sender(Log& log) : m_log(log) {}
    void OnAppMessageSent(const AppMessage& m) override { m_log.push_back("sent:" + std::to_string(m.code)); }

private:
    Log& m_log;
};

TEST(AppMessageBus, DeliversByPriorityAndDefersNonImmediateUntilOutermostDeliveryEnds)
{
    Log log;
    Sender doc(log);
    Recorder p2(log, "p2", 2); // built first, still served last
    Recorder p1(log, "p1", 1);
    Recorder p0(log, "p0", 0);
    p0.onMessage = [&](const AppMessage& m)
    {
        if (m.code == AppMsg::Idle)
            doc.SendAppMessage(AppMsg::IdleAfterPresent, 0, nullptr, nullptr, 0);
    };

    doc.SendAppMessage(AppMsg::Idle, 7, nullptr);

    EXPECT_EQ(log, (Log{"p0:21", "p1:21", "p2:21", "sent:21", "p0:39", "p1:39", "p2:39", "sent:39"}));
}

TEST(AppMessageBus, ImmediateSendInsideHandlerIsDeliveredDepthFirst)
{
    Log log;
    Sender doc(log);
    Recorder a(log, "a", 0);
    Recorder b(log, "b", 1);
    a.onMessage = [&](const AppMessage& m)
    {
        if (m.code == AppMsg::FramePresented)
            doc.SendAppMessage(AppMsg::ObjectAdded, 0, nullptr);
    };

    doc.SendAppMessage(AppMsg::FramePresented, 0, nullptr);

    EXPECT_EQ(log, (Log{"a:16", "a:26", "b:26", "sent:26", "b:16", "sent:16"}));
}

TEST(AppMessageBus, QueuedMessagesKeepSendingOrderAndDropDestroyedSources)
{
    Log log;
    Sender doc(log);
    auto shortLived = std::make_unique<Sender>(log);
    Recorder r(log, "r", 1);
    r.onMessage = [&](const AppMessage& m)
    {
        if (m.code != AppMsg::Idle)
            return;
        doc.SendAppMessage(AppMsg::IdleAfterPresent, 1, nullptr, nullptr, 0);
        shortLived->SendAppMessage(AppMsg::ChildWindowChanged, 0, nullptr, nullptr, 0);
        doc.SendAppMessage(AppMsg::VisibleAreaChanged, 0, nullptr, nullptr, 0);
        shortLived.reset();
    };

    // Outside any delivery a non-immediate message goes out at once.
    doc.SendAppMessage(AppMsg::ModeChanged, 0, nullptr, nullptr, 0);
    doc.SendAppMessage(AppMsg::Idle, 0, nullptr);

    EXPECT_EQ(log, (Log{"r:22", "sent:22", "r:21", "sent:21", "r:39", "sent:39", "r:53", "sent:53"}));
}

TEST(AppMessageBus, BlockedSenderReachesNobodyAndIsNotCalledBack)
{
    Log log;
    Sender doc(log);
    Recorder r(log, "r");

    doc.BlockSending(1);
    doc.SendAppMessage(AppMsg::ObjectChanged, 2, nullptr);
    doc.SendAppMessage(AppMsg::ObjectChanged, 2, nullptr, nullptr, 0);
    EXPECT_TRUE(log.empty());

    doc.BlockSending(0);
    doc.SendAppMessage(AppMsg::Idle, 0, nullptr);
    EXPECT_EQ(log, (Log{"r:21", "sent:21"})); // nothing of the blocked sends was kept
}

TEST(AppMessageBus, SubscriberNotReceivingIsSkippedAlsoForQueuedMessages)
{
    Log log;
    Sender doc(log);
    Recorder first(log, "first", 0);
    Recorder muted(log, "muted", 1);
    first.onMessage = [&](const AppMessage& m)
    {
        if (m.code == AppMsg::Idle)
        {
            doc.SendAppMessage(AppMsg::IdleAfterPresent, 0, nullptr, nullptr, 0);
            muted.EnableReceiving(0);
        }
    };

    doc.SendAppMessage(AppMsg::Idle, 0, nullptr);
    EXPECT_EQ(log, (Log{"first:21", "sent:21", "first:39", "sent:39"}));
    EXPECT_EQ(muted.IsReceiving(), 0);
}

TEST(AppMessageBus, RemovalAndRegistrationDuringDelivery)
{
    Log log;
    Sender doc(log);
    Recorder a(log, "a", 1);
    auto b = std::make_unique<Recorder>(log, "b", 1);
    Recorder c(log, "c", 1);
    std::unique_ptr<Recorder> late0, late1;
    a.onMessage = [&](const AppMessage& m)
    {
        if (m.code == AppMsg::Idle)
            b.reset(); // not served any more
    };
    c.onMessage = [&](const AppMessage& m)
    {
        if (m.code != AppMsg::Idle)
            return;
        late0 = std::make_unique<Recorder>(log, "late0", 0); // list already walked
        late1 = std::make_unique<Recorder>(log, "late1", 1); // takes b's slot, below the running index
    };

    doc.SendAppMessage(AppMsg::Idle, 0, nullptr);
    EXPECT_EQ(log, (Log{"a:21", "c:21", "sent:21"}));

    // The freed slot was reused: late1 now comes between a and c.
    log.clear();
    doc.SendAppMessage(AppMsg::ModeChanged, 0, nullptr);
    EXPECT_EQ(log, (Log{"late0:22", "a:22", "late1:22", "c:22", "sent:22"}));
}

TEST(AppMessageBus, SubscriberAppendedToTheListBeingWalkedIsServed)
{
    Log log;
    Sender doc(log);
    Recorder a(log, "a", 2);
    std::unique_ptr<Recorder> added;
    a.onMessage = [&](const AppMessage&)
    {
        if (!added)
            added = std::make_unique<Recorder>(log, "added", 2);
    };
    doc.SendAppMessage(AppMsg::Idle, 0, nullptr);
    EXPECT_EQ(log, (Log{"a:21", "added:21", "sent:21"}));
}

TEST(AppMessageBus, SourceDestroyedDuringItsOwnDeliveryIsNotCalledBack)
{
    Log log;
    auto finder = std::make_unique<Sender>(log);
    Recorder first(log, "first", 0);
    Recorder second(log, "second", 1);
    first.onMessage = [&](const AppMessage&) { finder.reset(); };

    finder->SendAppMessage(AppMsg::WindowCensus, 3, nullptr);

    EXPECT_EQ(log, (Log{"first:43", "second:43"}));
    EXPECT_EQ(second.lastSource, nullptr);
}

TEST(AppMessageBus, ThrowingHandlerLeavesTheBusUsable)
{
    Log log;
    Sender doc(log);
    Recorder r(log, "r");
    r.onMessage = [&](const AppMessage& m)
    {
        if (m.code == AppMsg::Idle)
            throw std::runtime_error("handler failed");
    };

    EXPECT_THROW(doc.SendAppMessage(AppMsg::Idle, 0, nullptr), std::runtime_error);
    // No delivery is running any more, so a non-immediate message goes out at once.
    log.clear();
    doc.SendAppMessage(AppMsg::ModeChanged, 1, nullptr, nullptr, 0);
    EXPECT_EQ(log, (Log{"r:22", "sent:22"}));
}
} // namespace
