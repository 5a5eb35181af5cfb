#pragma once
// Error objects: the text, source and help that come with a failed call. Each thread has one
// slot for the error object of its last failed call; GetErrorInfo takes it out.

#include "com/Bstr.h"

extern const IID IID_IErrorInfo;
extern const IID IID_ICreateErrorInfo;
extern const IID IID_ISupportErrorInfo;

struct IErrorInfo : public IUnknown
{
    STDMETHOD(GetGUID)(GUID* pGUID) = 0;
    STDMETHOD(GetSource)(BSTR* pBstrSource) = 0;
    STDMETHOD(GetDescription)(BSTR* pBstrDescription) = 0;
    STDMETHOD(GetHelpFile)(BSTR* pBstrHelpFile) = 0;
    STDMETHOD(GetHelpContext)(DWORD* pdwHelpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : public IUnknown
{
    STDMETHOD(SetGUID)(REFGUID rguid) = 0;
    STDMETHOD(SetSource)(LPOLESTR szSource) = 0;
    STDMETHOD(SetDescription)(LPOLESTR szDescription) = 0;
    STDMETHOD(SetHelpFile)(LPOLESTR szHelpFile) = 0;
    STDMETHOD(SetHelpContext)(DWORD dwHelpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

// An object answers S_OK for the interfaces whose failures come with an error object.
struct ISupportErrorInfo : public IUnknown
{
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

QUARNET_INTERFACE_ID(IErrorInfo, IID_IErrorInfo)
QUARNET_INTERFACE_ID(ICreateErrorInfo, IID_ICreateErrorInfo)
QUARNET_INTERFACE_ID(ISupportErrorInfo, IID_ISupportErrorInfo)

// Puts an error object into the calling thread's slot (null empties it).
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Takes the error object out of the calling thread's slot: S_OK with it, S_FALSE with null
// when there is none.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
// A new, empty error object (query it for IErrorInfo to set it).
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);

namespace quarnet::com
{
// Makes an error object with the given texts and puts it into the thread's slot; returns hr.
HRESULT ReportError(HRESULT hr, const CString& description, const CString& source = CString(),
                    REFGUID interfaceId = GUID_NULL);
} // namespace quarnet::com
