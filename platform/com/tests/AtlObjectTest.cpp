// ATL-shaped objects in one process: members that share their owner's count, single-instance
// class objects, connection points and the Global Interface Table.
#include "servers/TestInterfaces.h"

#include "com/Activation.h"
#include "com/AtlCom.h"
#include "com/AtlDispatch.h"
#include "com/ComBSTR.h"
#include "com/ConnectionPoint.h"
#include "com/GlobalInterfaceTable.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Number of COwner objects alive, raised by the constructor and lowered by the destructor. The
// tests compare it with absolute numbers, so an owner left over from one test would upset the
// next.
int g_alive = 0;

// Serves in two roles: as the member inside COwner, where the owner's count keeps it alive, and as
// an object of its own in the Global Interface Table test.
class CMemberChild : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<CMemberChild, ITestChild>
{
public:
    BEGIN_COM_MAP(CMemberChild)
    COM_INTERFACE_ENTRY(ITestChild)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    BEGIN_DISP_TABLE(CMemberChild)
    DISP_TABLE_PROPGET(1, "Name", &CMemberChild::get_Name)
    END_DISP_TABLE()
    STDMETHODIMP get_Name(BSTR* name) override
    {
        *name = SysAllocString(u"member");
        return S_OK;
    }
};

// An owner with a member object and a connection point for ITestChild sinks.
class COwner : public CComObjectRootEx<CComMultiThreadModel>,
               public IDispatchImpl<COwner, ICalculator>,
               public CConnectionPointContainerImpl
{
public:
    // The point is told which interface its sinks must answer. Add relies on this when it casts
    // the sinks.
    COwner() : m_events(this, IID_ITestChild)
    {
        ++g_alive;
        // COwner reaches IUnknown through more than one interface, so the cast names one path to
        // it. The owner must be set before anybody takes a reference on the member, because those
        // references are counted there.
        m_member.SetOwner(static_cast<ICalculator*>(this));
        AddConnectionPoint(&m_events);
    }
    ~COwner() { --g_alive; }

    BEGIN_COM_MAP(COwner)
    COM_INTERFACE_ENTRY(ICalculator)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_DISP_TABLE(COwner)
    END_DISP_TABLE()

    STDMETHODIMP Add(int a, int b, int* sum) override
    {
        *sum = a + b;
        // Every connected sink hears of it.
        for (auto& sink : m_events.Sinks())
        {
            // A fresh string for each round, so the text one sink returned is freed before the
            // next sink is called.
            CComBSTR name;
            // The cast asks nothing at run time. It holds because the point was made for
            // IID_ITestChild and Advise refuses an object that does not answer it.
            static_cast<ITestChild*>(sink.p)->get_Name(&name);
        }
        return S_OK;
    }
    STDMETHODIMP get_Name(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Name(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP Divide(double, double, double*) override { return E_NOTIMPL; }
    STDMETHODIMP MinMax(VARIANT, double*, double*) override { return E_NOTIMPL; }
    STDMETHODIMP get_Visible(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Visible(VARIANT_BOOL) override { return E_NOTIMPL; }

    CComObjectMember<CMemberChild> m_member;
    CConnectionPoint m_events;
};

// The receiving end of the connection point. It returns no text and counts the calls, which is how
// the tests see whether Add reached it.
class CSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<CSink, ITestChild>
{
public:
    BEGIN_COM_MAP(CSink)
    COM_INTERFACE_ENTRY(ITestChild)
    END_COM_MAP()
    BEGIN_DISP_TABLE(CSink)
    END_DISP_TABLE()
    STDMETHODIMP get_Name(BSTR* name) override
    {
        ++heard;
        *name = nullptr;
        return S_OK;
    }
    // Calls received so far; read through the raw object pointer while a smart pointer keeps the
    // sink alive.
    int heard = 0;
};

// The singleton class factory makes repeated CreateInstance calls answer one shared object instead
// of a new one each time.
class CSingle : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CSingle, &CLSID_TestServer>,
                public IDispatchImpl<CSingle, ITestChild>
{
public:
    DECLARE_CLASSFACTORY_SINGLETON(CSingle)
    BEGIN_COM_MAP(CSingle)
    COM_INTERFACE_ENTRY(ITestChild)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    BEGIN_DISP_TABLE(CSingle)
    END_DISP_TABLE()
    STDMETHODIMP get_Name(BSTR*) override { return E_NOTIMPL; }
};

// A class that may be made part of an outer object, and one that says nothing (so may not be).
int g_finalReleases = 0;
// CPart<true> and CPart<false> have the same interfaces and differ in whether their class object
// accepts an outer object. FinalRelease counts the ends of parts, so a test can tell exactly when
// one goes.
template <bool Aggregatable>
class CPart : public CComObjectRootEx<CComMultiThreadModel>,
              public CComCoClass<CPart<Aggregatable>>,
              public IDispatchImpl<CPart<Aggregatable>, ITestChild>
{
public:
    static constexpr bool _IsAggregatable = Aggregatable;
    BEGIN_COM_MAP(CPart)
    COM_INTERFACE_ENTRY(ITestChild)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    BEGIN_DISP_TABLE(CPart)
    END_DISP_TABLE()
    void FinalRelease() { ++g_finalReleases; }
    STDMETHODIMP get_Name(BSTR* name) override
    {
        *name = SysAllocString(u"part");
        return S_OK;
    }
};
// States that it may be aggregated through the macro rather than through the template's constant.
// No object of it is made; the last test asks the type alone.
class CAggregatablePart : public CPart<true>
{
public:
    DECLARE_AGGREGATABLE(CAggregatablePart)
};

// Creates an object and returns it held by its IUnknown. CreateInstance gives an object nobody has
// counted yet, so the returned pointer takes the first reference. The check is an EXPECT because
// ASSERT can leave void functions only.
template <class T> CComPtr<IUnknown> Make()
{
    CComObject<T>* p = nullptr;
    EXPECT_EQ(CComObject<T>::CreateInstance(&p), S_OK);
    return CComPtr<IUnknown>(p->_GetRawUnknown());
}
} // namespace

// Holds nothing but the member once the inner block ends: g_alive staying at 1 shows that the
// member's reference counts on the owner, and the drop to 0 that the owner goes with it.
TEST(AtlObjects, MemberSharesItsOwnersCountAndAnswersOnlyItsOwnInterfaces)
{
    CComPtr<ITestChild> member;
    {
        CComObject<COwner>* owner = nullptr;
        ASSERT_EQ(CComObject<COwner>::CreateInstance(&owner), S_OK);
        // Takes the first reference on the owner. When the block ends it is given back, and the
        // one taken through the member remains.
        CComPtr<ICalculator> held(owner);
        ASSERT_EQ(owner->m_member.QueryInterface(IID_ITestChild, reinterpret_cast<void**>(&member)), S_OK);
    }
    // Only the member is held, and the owner lives on.
    EXPECT_EQ(g_alive, 1);
    CComBSTR name;
    EXPECT_EQ(member->get_Name(&name), S_OK);
    CComPtr<ICalculator> back;
    // The member passes its counting to the owner but answers interfaces from its own map, so the
    // owner's ICalculator is not reachable through it.
    EXPECT_EQ(member->QueryInterface(IID_ICalculator, reinterpret_cast<void**>(&back)), E_NOINTERFACE);
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(member->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    // This pointer too counts on the owner, so both it and member must be let go before g_alive
    // can reach 0.
    dispatch.Release();
    member.Release();
    EXPECT_EQ(g_alive, 0);
}

TEST(AtlObjects, MovedPointersHandOverTheirReference)
{
    // Move assignment drops the target's old object, takes the source's reference without a new
    // one, and leaves a pointer moved into itself holding what it held.
    CComPtr<IUnknown> first = Make<COwner>();
    CComPtr<IUnknown> second = Make<COwner>();
    ASSERT_EQ(g_alive, 2);
    second = std::move(first);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(first.p, nullptr);
    // The alias makes source and target one variable. A move that released the target first
    // without noticing this would drop the last reference, and g_alive would fall to 0.
    CComPtr<IUnknown>& same = second;
    second = std::move(same);
    EXPECT_EQ(g_alive, 1);
    ASSERT_NE(second.p, nullptr);
    second.Release();
    EXPECT_EQ(g_alive, 0);
}

TEST(AtlObjects, ConnectionPointsCallTheirSinksUntilUnadvised)
{
    CComPtr<IUnknown> owner = Make<COwner>();
    CComObject<CSink>* sinkObject = nullptr;
    ASSERT_EQ(CComObject<CSink>::CreateInstance(&sinkObject), S_OK);
    // Keeps the sink alive for the whole test, also after Unadvise, so that sinkObject->heard can
    // still be read.
    CComPtr<IUnknown> sink(sinkObject->_GetRawUnknown());

    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(owner, sink, IID_ITestChild, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    CComQIPtr<ICalculator> calc(owner.p);
    int sum = 0;
    calc->Add(1, 2, &sum);
    // One Add with one sink connected gives one call.
    EXPECT_EQ(sinkObject->heard, 1);

    CComQIPtr<IConnectionPointContainer> container(owner.p);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_ITestChild, &point), S_OK);
    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    CONNECTDATA data{};
    ULONG fetched = 0;
    ASSERT_EQ(connections->Next(1, &data, &fetched), S_OK);
    EXPECT_EQ(data.dwCookie, cookie);
    // Next returned the sink with a reference for the caller. CONNECTDATA is a plain structure and
    // does not give it back by itself.
    data.pUnk->Release();

    EXPECT_EQ(AtlUnadvise(owner, IID_ITestChild, cookie), S_OK);
    // The first call used the cookie up, so the second finds no connection under it.
    EXPECT_EQ(AtlUnadvise(owner, IID_ITestChild, cookie), CONNECT_E_NOCONNECTION);
    calc->Add(1, 2, &sum);
    // Still 1: the second Add found no sink to call.
    EXPECT_EQ(sinkObject->heard, 1);

    // A sink without the event interface, and an interface the object has no point for.
    EXPECT_EQ(AtlAdvise(owner, owner, IID_ITestChild, &cookie), CONNECT_E_CANNOTCONNECT);
    // Emptied before its address is passed again, because a result written over a held pointer
    // would lose that reference.
    point.Release();
    EXPECT_EQ(container->FindConnectionPoint(IID_ICalculator, &point), CONNECT_E_NOCONNECTION);
}

// Two creations through one class object must give the same IUnknown pointer, which by COM's
// identity rule means the same object.
TEST(AtlObjects, SingleInstanceClassObjectAnswersTheSameObject)
{
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CSingle::_CreateClassObject(IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IUnknown> first;
    CComPtr<IUnknown> second;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&first)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_EQ(first.p, second.p);
    CComPtr<IUnknown> aggregate;
    EXPECT_EQ(factory->CreateInstance(first, IID_IUnknown, reinterpret_cast<void**>(&aggregate)),
              CLASS_E_NOAGGREGATION);
}

// Follows a part through aggregation: made with an outer object, used through its own interface,
// then ended by the inner IUnknown. Afterwards the same factory makes one without an outer object.
TEST(AtlObjects, AggregatableClassBecomesPartOfAnOuterObject)
{
    CComPtr<IUnknown> outer = Make<COwner>();
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CComCoClass<CPart<true>>::_CreateClassObject(IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    IUnknown* inner = nullptr;
    // With an outer object the first request must be for IID_IUnknown. That pointer is the part's
    // own, not forwarded to the outer object, and its holder controls the part's life.
    EXPECT_EQ(factory->CreateInstance(outer, IID_ITestChild, reinterpret_cast<void**>(&inner)), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);

    // The part's interface answers for the outer object: its other interfaces and its identity.
    ITestChild* part = nullptr;
    // Asked through the inner IUnknown, so the part's own map answers. The reference it returns
    // counts on the outer object, not on inner.
    ASSERT_EQ(inner->QueryInterface(IID_ITestChild, reinterpret_cast<void**>(&part)), S_OK);
    CComBSTR name;
    EXPECT_EQ(part->get_Name(&name), S_OK);
    CComPtr<ICalculator> calculator;
    EXPECT_EQ(part->QueryInterface(IID_ICalculator, reinterpret_cast<void**>(&calculator)), S_OK);
    CComPtr<IUnknown> identity;
    ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.p, outer.p);
    // Given back while the part still exists; after inner->Release() the pointer would lead to a
    // destroyed object.
    part->Release();

    // Only the outer object's release of the inner IUnknown ends the part.
    EXPECT_EQ(g_finalReleases, 0);
    // The inner count stood at 1 although part, calculator and identity had been taken, because
    // those were counted by the outer object. This release brings it to 0.
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(g_finalReleases, 1);

    // Made alone it is an ordinary object; a class that does not declare itself aggregatable
    // refuses an outer object, also when it derives from one that does not either.
    CComPtr<IUnknown> alone;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestChild, reinterpret_cast<void**>(&alone)), S_OK);
    CComPtr<IClassFactory> plain;
    ASSERT_EQ(CComCoClass<CPart<false>>::_CreateClassObject(IID_IClassFactory, reinterpret_cast<void**>(&plain)), S_OK);
    CComPtr<IUnknown> refused;
    EXPECT_EQ(plain->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&refused)), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused.p, nullptr);
    EXPECT_TRUE(quarnet::com::IsAggregatable<CAggregatablePart>());
}

// Registers an interface on this thread and fetches it by cookie on another. The worker does not
// initialize COM itself.
TEST(AtlObjects, GlobalInterfaceTableHandsAnInterfaceToAnotherThread)
{
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    CComPtr<IGlobalInterfaceTable> table;
    ASSERT_EQ(table.CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    CComPtr<IUnknown> object = Make<CMemberChild>();
    DWORD cookie = 0;
    ASSERT_EQ(table->RegisterInterfaceInGlobal(object, IID_ITestChild, &cookie), S_OK);
    // Starts as a failure, so the check below cannot pass unless the worker stored a result.
    HRESULT fetched = E_FAIL;
    // The immediate join lets the worker use table, cookie and fetched by reference without a
    // lock, and orders its write before the checks. The fetched pointer is released inside the
    // worker.
    std::thread(
        [&]
        {
            CComPtr<ITestChild> child;
            fetched = table->GetInterfaceFromGlobal(cookie, IID_ITestChild, reinterpret_cast<void**>(&child));
        })
        .join();
    EXPECT_EQ(fetched, S_OK);
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
    // Revoking ended the cookie, so a second attempt names no entry.
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
    CoUninitialize();
    // After CoUninitialize this thread has no COM, so even the standard table cannot be created.
    CComPtr<IGlobalInterfaceTable> none;
    EXPECT_EQ(none.CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER), CO_E_NOTINITIALIZED);
}
