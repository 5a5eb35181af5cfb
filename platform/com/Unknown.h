#pragma once
// IUnknown and the interface-identity basics every COM-shaped object of the system builds on.
// Objects run in-process; reference counts are the object's own business (AddRef/Release).

#include "win/Guid.h"
#include "win/Types.h"

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

#define STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

extern const IID IID_IUnknown;

// Where an object may run when it is created.
enum CLSCTX
{
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
    CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER
};

namespace quarnet::com
{
// The interface id of an interface type, for __uuidof and the smart pointers; declared for each
// interface with QUARNET_INTERFACE_ID next to the interface.
template <class Interface> struct InterfaceId;
} // namespace quarnet::com

#define QUARNET_INTERFACE_ID(Interface, iid)                                                                           \
    template <> struct quarnet::com::InterfaceId<Interface>                                                            \
    {                                                                                                                  \
        static const IID& Get() { return iid; }                                                                        \
    };
// The interface id of an interface type (a type name, not an expression).
#define __uuidof(Interface) (::quarnet::com::InterfaceId<Interface>::Get())

// The root of every interface. COM objects are destroyed by their last Release, never through
// a pointer to an interface, so the interfaces carry no virtual destructor.
struct IUnknown
{
    STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) = 0;
    STDMETHOD_(ULONG, AddRef)() = 0;
    STDMETHOD_(ULONG, Release)() = 0;

protected:
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;
QUARNET_INTERFACE_ID(IUnknown, IID_IUnknown)
