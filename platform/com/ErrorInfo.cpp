/*
 * Builds error objects and keeps at most one of them for each thread. ReportError fills an
 * ErrorObject through its ICreateErrorInfo side, queries the same object for IErrorInfo and gives
 * that to SetErrorInfo, which stores it in the calling thread's slot. GetErrorInfo empties the
 * slot and passes its reference on, so an error is read once. Setters and getters both copy the
 * texts, so the object shares no string memory with its callers.
 */
#include "com/ErrorInfo.h"

#include <atomic>
#include <new>

const IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ICreateErrorInfo = {0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

namespace
{
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo
{
public:
    ~ErrorObject()
    {
        SysFreeString(m_source);
        SysFreeString(m_description);
        SysFreeString(m_helpFile);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        // Both bases derive from IUnknown, so a request for it is answered through the IErrorInfo
        // base whichever side was asked; callers can then compare the pointers for identity.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IErrorInfo))
            *ppv = static_cast<IErrorInfo*>(this);
        else if (IsEqualIID(riid, IID_ICreateErrorInfo))
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because m_refs no longer exists after the delete.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    STDMETHODIMP GetGUID(GUID* pGUID) override
    {
        if (pGUID == nullptr)
            return E_INVALIDARG;
        *pGUID = m_guid;
        return S_OK;
    }
    STDMETHODIMP GetSource(BSTR* p) override { return CopyOut(m_source, p); }
    STDMETHODIMP GetDescription(BSTR* p) override { return CopyOut(m_description, p); }
    STDMETHODIMP GetHelpFile(BSTR* p) override { return CopyOut(m_helpFile, p); }
    STDMETHODIMP GetHelpContext(DWORD* p) override
    {
        if (p == nullptr)
            return E_INVALIDARG;
        *p = m_helpContext;
        return S_OK;
    }

    STDMETHODIMP SetGUID(REFGUID rguid) override
    {
        m_guid = rguid;
        return S_OK;
    }
    STDMETHODIMP SetSource(LPOLESTR s) override { return Replace(m_source, s); }
    STDMETHODIMP SetDescription(LPOLESTR s) override { return Replace(m_description, s); }
    STDMETHODIMP SetHelpFile(LPOLESTR s) override { return Replace(m_helpFile, s); }
    STDMETHODIMP SetHelpContext(DWORD c) override
    {
        m_helpContext = c;
        return S_OK;
    }

private:
    static HRESULT CopyOut(BSTR s, BSTR* out)
    {
        if (out == nullptr)
            return E_INVALIDARG;
        *out = nullptr;
        // A text that was not set comes out as null with S_OK. Copying by length keeps any null
        // characters inside the text; the caller frees the copy.
        if (s && (*out = SysAllocStringLen(s, SysStringLen(s))) == nullptr)
            return E_OUTOFMEMORY;
        return S_OK;
    }
    static HRESULT Replace(BSTR& field, LPOLESTR s)
    {
        BSTR copy = nullptr;
        // The copy is made before the old text is freed: a failed allocation leaves the field as
        // it was, and s may even point into the field. A null s clears it.
        if (s && (copy = SysAllocString(s)) == nullptr)
            return E_OUTOFMEMORY;
        SysFreeString(field);
        field = copy;
        return S_OK;
    }

    // Starts at 1 for the creator, so CreateErrorInfo hands the object out without AddRef.
    std::atomic<ULONG> m_refs{1};
    GUID m_guid = GUID_NULL;
    BSTR m_source = nullptr;
    BSTR m_description = nullptr;
    BSTR m_helpFile = nullptr;
    DWORD m_helpContext = 0;
};

// The thread's slot; the object it holds is released when the thread ends.
struct Slot
{
    IErrorInfo* info = nullptr;
    ~Slot()
    {
        if (info)
            info->Release();
    }
};
thread_local Slot t_slot;
} // namespace

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo)
{
    // Counted before the old object is released, so setting the object that is already in the slot
    // cannot destroy it.
    if (perrinfo)
        perrinfo->AddRef();
    IErrorInfo* old = t_slot.info;
    t_slot.info = perrinfo;
    if (old)
        old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo)
{
    if (pperrinfo == nullptr)
        return E_INVALIDARG;
    *pperrinfo = t_slot.info;
    // The slot's reference moves to the caller, hence no AddRef here; a second call in a row gives
    // S_FALSE.
    t_slot.info = nullptr;
    return *pperrinfo ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo)
{
    if (pperrinfo == nullptr)
        return E_INVALIDARG;
    auto* object = new (std::nothrow) ErrorObject;
    *pperrinfo = object;
    return object ? S_OK : E_OUTOFMEMORY;
}

namespace quarnet::com
{
HRESULT ReportError(HRESULT hr, const CString& description, const CString& source, REFGUID interfaceId)
{
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return hr;
    std::u16string text = Utf8ToUtf16(description.str());
    create->SetDescription(text.data());
    std::u16string from = Utf8ToUtf16(source.str());
    // An empty source stays unset, so GetSource gives null, while an empty description is still
    // stored as a text.
    if (!from.empty())
        create->SetSource(from.data());
    create->SetGUID(interfaceId);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))))
    {
        SetErrorInfo(0, info);
        info->Release();
    }
    // The count goes 1 on creation, 2 after the query, 3 in the slot, then back to 1 after both
    // releases: the slot alone keeps the object.
    create->Release();
    return hr;
}
} // namespace quarnet::com
