#pragma once
// Connection points: an object with outgoing interfaces (events) lets sinks connect to each of
// them, and calls every connected sink when the event happens.
//
// CConnectionPoint is a ready connection point for objects of this system: the object makes one
// per outgoing interface, hands them to its CConnectionPointContainerImpl base, and fires an
// event by calling each sink of Sinks().

#include "com/ComPtr.h"

#include <mutex>
#include <vector>

extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;
extern const IID IID_IEnumConnectionPoints;
extern const IID IID_IEnumConnections;

struct IConnectionPointContainer;

struct CONNECTDATA
{
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IEnumConnections : public IUnknown
{
    STDMETHOD(Next)(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
    STDMETHOD(Skip)(ULONG cConnections) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumConnections** ppEnum) = 0;

protected:
    ~IEnumConnections() = default;
};

struct IConnectionPoint : public IUnknown
{
    STDMETHOD(GetConnectionInterface)(IID* pIID) = 0;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) = 0;
    STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    STDMETHOD(Unadvise)(DWORD dwCookie) = 0;
    STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : public IUnknown
{
    STDMETHOD(Next)(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    STDMETHOD(Skip)(ULONG cConnections) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumConnectionPoints** ppEnum) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : public IUnknown
{
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) = 0;
    STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

QUARNET_INTERFACE_ID(IEnumConnections, IID_IEnumConnections)
QUARNET_INTERFACE_ID(IConnectionPoint, IID_IConnectionPoint)
QUARNET_INTERFACE_ID(IEnumConnectionPoints, IID_IEnumConnectionPoints)
QUARNET_INTERFACE_ID(IConnectionPointContainer, IID_IConnectionPointContainer)

// Connects pUnk to the connection point of iid that pUnkCP offers; the cookie goes to pdw.
HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, LPDWORD pdw);
HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw);

// A connection point that lives inside its container object: its count is the container's.
class CConnectionPoint : public IConnectionPoint
{
public:
    CConnectionPoint(IConnectionPointContainer* container, REFIID eventInterface);
    ~CConnectionPoint();
    CConnectionPoint(const CConnectionPoint&) = delete;
    CConnectionPoint& operator=(const CConnectionPoint&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetConnectionInterface(IID* pIID) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    // The sink is asked for the event interface; CONNECT_E_CANNOTCONNECT when it has none.
    STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    // CONNECT_E_NOCONNECTION for a cookie not handed out (or already given back).
    STDMETHODIMP Unadvise(DWORD dwCookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override;

    REFIID EventInterface() const { return m_iid; }
    // The connected sinks (asked for the event interface) at this moment, for firing: a sink
    // may disconnect while it is being called.
    std::vector<CComPtr<IUnknown>> Sinks() const;

private:
    IConnectionPointContainer* m_container;
    IID m_iid;
    mutable std::mutex m_lock;
    std::vector<CONNECTDATA> m_connections;
    DWORD m_nextCookie = 1;
};

// IConnectionPointContainer over the connection points an object registers.
class CConnectionPointContainerImpl : public IConnectionPointContainer
{
public:
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

protected:
    ~CConnectionPointContainerImpl() = default;
    // The point stays the object's; the container only finds it.
    void AddConnectionPoint(CConnectionPoint* point) { m_points.push_back(point); }

private:
    std::vector<CConnectionPoint*> m_points;
};
