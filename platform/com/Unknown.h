#pragma once
// IUnknown and the interface-identity basics every COM-shaped object of the system builds on.
// Objects run in-process; reference counts are the object's own business (AddRef/Release).

#include "win/Types.h"

#if __has_include("win/Guid.h")
#include "win/Guid.h"
#else
// Until the GUID helpers of the Win32 layer are in the tree, the record itself is all this layer needs.
#include <cstring>
struct GUID
{
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator==(REFGUID a, REFGUID b)
{
    return IsEqualGUID(a, b);
}
#endif

typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

#define STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

#define IsEqualIID(a, b) IsEqualGUID((a), (b))

extern const IID IID_IUnknown;

namespace quarnet::com
{
// The interface id of an interface type, for __uuidof and the smart pointers; declared for each
// interface with QUARNET_INTERFACE_ID next to the interface.
template <class Interface> struct InterfaceId;
} // namespace quarnet::com

#define QUARNET_INTERFACE_ID(Interface, iid)                                                                          \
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
