/*
 * Lets event sinks register with an object and hands out lists of them. AtlAdvise asks an object
 * for its container, finds the point for one event interface and connects the sink there; the
 * cookie it gets back is what AtlUnadvise needs later. Each point guards its connections with its
 * own mutex and owns one reference per sink. Enumerators and Sinks work on counted copies, so
 * later connects and disconnects do not disturb them.
 */
#include "com/ConnectionPoint.h"
#include "com/HResult.h"

#include <algorithm>
#include <atomic>

const IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnectionPoints = {0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnections = {0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

namespace
{
// A snapshot enumerator over counted interface items.
template <class Interface, class Item, const IID* piid> class Enumerator final : public Interface
{
public:
    // Every copied item gets a reference, which the destructor gives back, so items stay valid
    // even if they are disconnected meanwhile.
    explicit Enumerator(std::vector<Item> items) : m_items(std::move(items))
    {
        for (Item& i : m_items)
            Ref(i)->AddRef();
    }
    ~Enumerator()
    {
        for (Item& i : m_items)
            Ref(i)->Release();
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, *piid))
        {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    // Hands out up to count items, each with a reference the caller must release. With three
    // items, Next(2) returns two and S_OK, and a second Next(2) returns one and S_FALSE.
    STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override
    {
        // The fetched count may be left out only when at most one item is requested, since S_OK or
        // S_FALSE then tells the whole story.
        if (out == nullptr || (count > 1 && fetched == nullptr))
            return E_POINTER;
        ULONG n = 0;
        for (; n < count && m_next < m_items.size(); ++n, ++m_next)
        {
            out[n] = m_items[m_next];
            Ref(out[n])->AddRef();
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        const size_t left = m_items.size() - m_next;
        // Limiting the step to what is left keeps m_next from passing the end, which the
        // subtraction above relies on.
        m_next += std::min<size_t>(left, count);
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Interface** ppEnum) override
    {
        if (ppEnum == nullptr)
            return E_POINTER;
        // The constructor takes references for the copy; the position is carried over so that the
        // clone continues from the same item.
        auto* clone = new Enumerator(m_items);
        clone->m_next = m_next;
        *ppEnum = clone;
        return S_OK;
    }

private:
    // These two overloads let the template count references the same way for connection records
    // and for plain interface pointers.
    static IUnknown* Ref(CONNECTDATA& d) { return d.pUnk; }
    static IUnknown* Ref(IConnectionPoint* p) { return p; }

    // Starts at one, which is the reference the creator passes to its caller.
    std::atomic<ULONG> m_refs{1};
    std::vector<Item> m_items;
    size_t m_next = 0;
};

using ConnectionEnumerator = Enumerator<IEnumConnections, CONNECTDATA, &IID_IEnumConnections>;
using PointEnumerator = Enumerator<IEnumConnectionPoints, IConnectionPoint*, &IID_IEnumConnectionPoints>;
} // namespace

// The container is kept without a reference. The point lives inside it and shares its count, so a
// reference would keep the object alive forever.
CConnectionPoint::CConnectionPoint(IConnectionPointContainer* container, REFIID eventInterface)
    : m_container(container), m_iid(eventInterface)
{
}

// Gives back the references of sinks that never called Unadvise.
CConnectionPoint::~CConnectionPoint()
{
    for (CONNECTDATA& d : m_connections)
        d.pUnk->Release();
}

STDMETHODIMP CConnectionPoint::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    // IUnknown is answered with the point itself, not the container, so the two are separate COM
    // objects despite the shared count.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint))
    {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CConnectionPoint::AddRef()
{
    // Anyone holding the point thereby keeps the whole container object alive.
    return m_container->AddRef();
}

STDMETHODIMP_(ULONG) CConnectionPoint::Release()
{
    return m_container->Release();
}

STDMETHODIMP CConnectionPoint::GetConnectionInterface(IID* pIID)
{
    if (pIID == nullptr)
        return E_POINTER;
    *pIID = m_iid;
    return S_OK;
}

STDMETHODIMP CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC)
{
    if (ppCPC == nullptr)
        return E_POINTER;
    m_container->AddRef();
    *ppCPC = m_container;
    return S_OK;
}

// Stores the reference that QueryInterface returns, and keeps it until Unadvise or destruction.
// The cookie is zeroed first, so a failed call leaves 0, a value that numbering from 1 does not
// start with.
STDMETHODIMP CConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    if (pdwCookie == nullptr)
        return E_POINTER;
    *pdwCookie = 0;
    if (pUnkSink == nullptr)
        return E_POINTER;
    IUnknown* sink = nullptr;
    // Runs the sink's own code, so it happens before the lock is taken. The stored pointer is the
    // sink's event interface, although its declared type is IUnknown.
    if (FAILED(pUnkSink->QueryInterface(m_iid, reinterpret_cast<void**>(&sink))) || sink == nullptr)
        return CONNECT_E_CANNOTCONNECT;
    std::lock_guard lock(m_lock);
    // Numbers are not reused after a disconnect: with cookies 1 and 2 given out and 1 returned,
    // the next sink gets 3.
    const DWORD cookie = m_nextCookie++;
    m_connections.push_back(CONNECTDATA{sink, cookie});
    *pdwCookie = cookie;
    return S_OK;
}

STDMETHODIMP CConnectionPoint::Unadvise(DWORD dwCookie)
{
    IUnknown* sink = nullptr;
    {
        std::lock_guard lock(m_lock);
        auto it = std::find_if(m_connections.begin(), m_connections.end(),
                               [&](const CONNECTDATA& d) { return d.dwCookie == dwCookie; });
        if (it == m_connections.end())
            return CONNECT_E_NOCONNECTION;
        sink = it->pUnk;
        m_connections.erase(it);
    }
    // Released after the lock is gone, because the last Release may destroy the sink, and its code
    // could call back into this point and block on the mutex.
    sink->Release();
    return S_OK;
}

STDMETHODIMP CConnectionPoint::EnumConnections(IEnumConnections** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    // The lock covers the copying of the list and the AddRef calls in the enumerator's
    // constructor, so no sink can go away between the two.
    std::lock_guard lock(m_lock);
    *ppEnum = new ConnectionEnumerator(m_connections);
    return S_OK;
}

std::vector<CComPtr<IUnknown>> CConnectionPoint::Sinks() const
{
    std::lock_guard lock(m_lock);
    std::vector<CComPtr<IUnknown>> sinks;
    // Each CComPtr adds a reference, so the caller can fire events without the lock and a sink
    // stays alive even if it disconnects during the call.
    for (const CONNECTDATA& d : m_connections)
        sinks.emplace_back(d.pUnk);
    return sinks;
}

STDMETHODIMP CConnectionPointContainerImpl::EnumConnectionPoints(IEnumConnectionPoints** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    // The enumerator's references to the points count on their container, so an open enumerator
    // keeps that object alive.
    std::vector<IConnectionPoint*> points(m_points.begin(), m_points.end());
    *ppEnum = new PointEnumerator(std::move(points));
    return S_OK;
}

STDMETHODIMP CConnectionPointContainerImpl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP)
{
    if (ppCP == nullptr)
        return E_POINTER;
    *ppCP = nullptr;
    for (CConnectionPoint* point : m_points)
        if (IsEqualIID(point->EventInterface(), riid))
        {
            // The caller receives this reference and must release it.
            point->AddRef();
            *ppCP = point;
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, LPDWORD pdw)
{
    if (pUnkCP == nullptr)
        return E_INVALIDARG;
    CComPtr<IConnectionPointContainer> container;
    // From here each step runs only if the one before succeeded, and the first failure is
    // returned. The smart pointers release both interfaces on every path.
    HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    CComPtr<IConnectionPoint> point;
    if (SUCCEEDED(hr))
        hr = container->FindConnectionPoint(iid, &point);
    if (SUCCEEDED(hr))
        hr = point->Advise(pUnk, pdw);
    return hr;
}

// Needs the same iid that was used to connect. Each point numbers its own cookies from 1, so a
// cookie means nothing without its point.
HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw)
{
    if (pUnkCP == nullptr)
        return E_INVALIDARG;
    CComPtr<IConnectionPointContainer> container;
    HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    CComPtr<IConnectionPoint> point;
    if (SUCCEEDED(hr))
        hr = container->FindConnectionPoint(iid, &point);
    if (SUCCEEDED(hr))
        hr = point->Unadvise(dw);
    return hr;
}
