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
