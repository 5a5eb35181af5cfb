#pragma once
// The Global Interface Table: keeps interface pointers under cookies so that other threads of
// the process can fetch them. Made with CoCreateInstance of CLSID_StdGlobalInterfaceTable;
// every such creation answers the process's one table.

#include "com/Unknown.h"

extern const IID IID_IGlobalInterfaceTable;
extern const CLSID CLSID_StdGlobalInterfaceTable;

struct IGlobalInterfaceTable : public IUnknown
{
    // Keeps a reference to pUnk (asked for riid) and answers its cookie.
    STDMETHOD(RegisterInterfaceInGlobal)(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) = 0;
    // Drops the reference; E_INVALIDARG for an unknown cookie.
    STDMETHOD(RevokeInterfaceFromGlobal)(DWORD dwCookie) = 0;
    // A new reference to the interface kept under the cookie.
    STDMETHOD(GetInterfaceFromGlobal)(DWORD dwCookie, REFIID riid, void** ppv) = 0;

protected:
    ~IGlobalInterfaceTable() = default;
};
QUARNET_INTERFACE_ID(IGlobalInterfaceTable, IID_IGlobalInterfaceTable)
