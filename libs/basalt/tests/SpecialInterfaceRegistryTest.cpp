/*
 * Checks that the registry finds an object by category and interface id together, and that it owns
 * a reference to what it holds. The tests see that ownership through a counter of living objects,
 * which rises and falls as entries are registered, replaced and removed.
 */
#include "basalt/SpecialInterfaceRegistry.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
// The counter is held by reference and written by the destructor, so it must outlive the object.
class Counted : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit Counted(int& alive) : m_alive(alive) { ++m_alive; }
    ~Counted() override { --m_alive; }

private:
    int& m_alive;
};

const IID kIidA{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
// Differs from kIidA in the last byte alone, so a comparison that stops early would mix them up.
const IID kIidB{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};

TEST(SpecialInterfaceRegistry, CategoriesHaveFixedDistinctIds)
{
    EXPECT_TRUE(IsEqualGUID(GetSpecialIID(2), GetSpecialIID(2)));
    EXPECT_FALSE(IsEqualGUID(GetSpecialIID(2), GetSpecialIID(3)));
    // 258 and 2 share their low byte, so the id must depend on more than that.
    EXPECT_FALSE(IsEqualGUID(GetSpecialIID(2), GetSpecialIID(2 + 256)));
    EXPECT_TRUE(IsEqualGUID(GetSpecialIID(-1), GUID{}));
    EXPECT_TRUE(IsEqualGUID(GetSpecialIID(0x10000), GUID{}));
}

TEST(SpecialInterfaceRegistry, FindsByCategoryAndInterfaceAndHoldsAReference)
{
    auto& registry = CSpecialInterfaceRegistry::Instance();
    int alive = 0;
    const GUID category = GetSpecialIID(2);
    {
        CRefcountPtr<Counted> first(new Counted(alive));
        registry.Register(category, kIidA, first);
    }
    EXPECT_EQ(alive, 1); // kept by the registry
    EXPECT_NE(static_cast<IRefCounterBase*>(registry.Find(category, kIidA)), nullptr);
    EXPECT_EQ(static_cast<IRefCounterBase*>(registry.Find(category, kIidB)), nullptr);
    EXPECT_EQ(static_cast<IRefCounterBase*>(registry.Find(GetSpecialIID(3), kIidA)), nullptr);

    // Registering again replaces and releases the earlier object.
    registry.Register(category, kIidA, CRefcountPtr<Counted>(new Counted(alive)));
    EXPECT_EQ(alive, 1);
    registry.Register(GUID{}, kIidB, CRefcountPtr<Counted>(new Counted(alive))); // nothing under a null category
    EXPECT_EQ(static_cast<IRefCounterBase*>(registry.Find(GUID{}, kIidB)), nullptr);
    EXPECT_EQ(alive, 1);

    // The entry must go before the test ends, because the object would otherwise outlive the local
    // counter it writes to.
    registry.Unregister(category, kIidA);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(static_cast<IRefCounterBase*>(registry.Find(category, kIidA)), nullptr);
}
} // namespace
