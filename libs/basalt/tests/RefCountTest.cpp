/*
 * Checks intrusive reference counting through small scenarios in which a probe object records its
 * own destruction in a log that outlives it. A table of lambdas covers ownership by smart
 * pointers: each gets a fresh log and returns a count, and the destructions are compared only
 * after its local holders are gone. A separate test links two probes so that references taken on
 * one are counted by the other, which decides the lifetime.
 */
#include "basalt/RefCount.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
struct Log
{
    int destroyed = 0;
    // Filled only by probes built with touchSelfWhenDying, in call order: the AddRef answer, then
    // the Release answer.
    std::vector<long> fromDestructor; // what AddRef/Release answered inside the destructor
};

class Probe : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit Probe(Log& log, bool touchSelfWhenDying = false) : m_log(log), m_touchSelf(touchSelfWhenDying) {}
    ~Probe() override
    {
        ++m_log.destroyed;
        if (m_touchSelf)
        {
            // Code in a destructor that hands `this` to a smart pointer must not delete it again.
            m_log.fromDestructor.push_back(AddRef());
            m_log.fromDestructor.push_back(Release());
            // Taking and dropping a holder here would run the destructor a second time if the
            // count could reach zero again; destroyed staying at 1 shows that it does not.
            CRefcountPtr<Probe> again(this);
        }
    }
    using IRefCounterT::SetOuterRefCounter;

    // The current count, seen through the counting operations themselves.
    long Count() const
    {
        // AddRefInner answers the count with this extra reference included, hence the n - 1 below.
        // With two holders it gives 3, the release restores 2, and 2 is returned.
        const long n = AddRefInner();
        ReleaseInner();
        return n - 1;
    }

private:
    Log& m_log;
    bool m_touchSelf;
};

struct Case
{
    std::string name;
    // Runs the scenario; returns the count of the probe that is still alive, or -1 when none is.
    std::function<long(Log&)> run;
    long expectedCount;
    // Compared after run has returned, so it includes probes destroyed when the scenario's own
    // holders left scope.
    int expectedDestroyed;
};
} // namespace

TEST(RefcountPtr, OwnershipTable)
{
    const std::vector<Case> cases = {
        {"one holder destroys exactly once",
         [](Log& log)
         {
             {
                 CRefcountPtr<Probe> p(new Probe(log));
             }
             return -1L;
         },
         -1, 1},
        {"self-assignment keeps object and count",
         [](Log& log)
         {
             auto* raw = new Probe(log);
             CRefcountPtr<Probe> p(raw);
             CRefcountPtr<Probe> keep(p);
             // Both assignments give p the object it already holds, so the count stays at 2, for p
             // and keep.
             p = raw;
             CRefcountPtr<Probe>& same = p;
             p = same;
             const long n = raw->Count();
             return n;
         },
         2, 1},
        {"assigning null releases the old object",
         [](Log& log)
         {
             CRefcountPtr<Probe> p(new Probe(log));
             p = nullptr;
             EXPECT_TRUE(p == nullptr);
             return -1L;
         },
         -1, 1},
        {"assigning to a null pointer only takes the new reference",
         [](Log& log)
         {
             auto* raw = new Probe(log);
             CRefcountPtr<Probe> holder(raw);
             CRefcountPtr<Probe> p;
             p = holder;
             EXPECT_EQ(static_cast<Probe*>(p), raw);
             return raw->Count();
         },
         2, 1},
        {"copies and replacement move the count",
         [](Log& log)
         {
             CRefcountPtr<Probe> a(new Probe(log));
             CRefcountPtr<Probe> b(new Probe(log));
             // Three copies plus a make 4 references; b joins them on the next line, giving the
             // expected 5.
             std::vector<CRefcountPtr<Probe>> copies(3, a);
             b = a; // the second probe dies here
             EXPECT_EQ(log.destroyed, 1);
             return a->Count();
         },
         5, 2},
        {"release during destruction does nothing",
         [](Log& log)
         {
             {
                 CRefcountPtr<Probe> p(new Probe(log, true));
             }
             EXPECT_EQ(log.fromDestructor, (std::vector<long>{0, 0}));
             return -1L;
         },
         -1, 1},
        {"converting copy to a base holder shares the count",
         [](Log& log)
         {
             auto* raw = new Probe(log);
             CRefcountPtr<Probe> p(raw);
             CRefcountPtr<IRefCounterBase> base(p);
             return raw->Count();
         },
         2, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Log log;
        EXPECT_EQ(c.run(log), c.expectedCount);
        EXPECT_EQ(log.destroyed, c.expectedDestroyed);
    }
}

TEST(RefcountPtr, OuterCounterDecidesLifetime)
{
    Log outerLog, innerLog;
    auto* outer = new Probe(outerLog);
    auto* inner = new Probe(innerLog);
    CRefcountPtr<Probe> holdOuter(outer);
    // Linked before holdInner exists, so that its reference and its later release both go to the
    // outer counter.
    inner->SetOuterRefCounter(outer);
    {
        CRefcountPtr<Probe> holdInner(inner);
        // holdOuter and holdInner contribute one reference each.
        EXPECT_EQ(outer->Count(), 2) << "a reference on the inner part also holds the outer object";
        EXPECT_EQ(inner->AddRef(), 3) << "AddRef answers the outer counter's count";
        EXPECT_EQ(inner->Release(), 2);
    }
    EXPECT_EQ(innerLog.destroyed, 0) << "the inner count reached 0 but never destroys";
    EXPECT_EQ(outer->Count(), 1);
    // Drops the last reference, 1 to 0, so outer must not be used after this.
    holdOuter = nullptr;
    EXPECT_EQ(outerLog.destroyed, 1);
    delete inner; // the aggregate's owner disposes of its part
}
