#pragma once
// IClassFactory: the class object of a COM class, which makes its instances.

#include "com/Unknown.h"

extern const IID IID_IClassFactory;

struct IClassFactory : public IUnknown
{
    STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    STDMETHOD(LockServer)(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};
typedef IClassFactory* LPCLASSFACTORY;
QUARNET_INTERFACE_ID(IClassFactory, IID_IClassFactory)
