#pragma once
// IDispatch: late-bound calls by member id (DISPID) with VARIANT arguments, the records of a
// call, and the ids every automation object shares.
//
// A dual interface derives from IDispatch, so the three members of IUnknown and the four of
// IDispatch are the first seven entries of its table and its own members follow.

#include "com/Variant.h"

typedef LONG DISPID;
typedef DISPID MEMBERID;

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPID_CONSTRUCTOR (-6)
#define DISPID_DESTRUCTOR (-7)
#define DISPID_COLLECT (-8)
#define DISPID_REFRESH (-550)

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

// Arguments of a call. rgvarg holds them last argument first; the first cNamedArgs of them are
// the named ones, whose ids are in rgdispidNamedArgs.
struct DISPPARAMS
{
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// What an object tells about an exception raised by a call that failed with DISP_E_EXCEPTION.
struct EXCEPINFO
{
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Type information is not described by this layer's objects (there is no type-library
// compiler); the interface is declared so that IDispatch keeps its four members.
struct ITypeInfo : public IUnknown
{
protected:
    ~ITypeInfo() = default;
};

extern const IID IID_IDispatch;
extern const IID IID_NULL;

struct IDispatch : public IUnknown
{
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) = 0;
    STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    STDMETHOD(Invoke)
    (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
     EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

protected:
    ~IDispatch() = default;
};
typedef IDispatch* LPDISPATCH;

QUARNET_INTERFACE_ID(IDispatch, IID_IDispatch)

namespace quarnet::com
{
// Frees the texts of an EXCEPINFO and zeroes it.
void ClearExcepInfo(EXCEPINFO* info);
} // namespace quarnet::com
