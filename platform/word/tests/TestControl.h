/*
 * Supplies an in-process COM control in two kinds, the factories that build it, and a scope object
 * that makes both creatable by name. A RegisteredTestControls object has to exist before a
 * container creates either kind: the registry leads from ProgID to CLSID, the registered class
 * object from CLSID to a factory, and the factory's flag fixes the kind of each TestControl it
 * makes. That flag decides which persistence interface QueryInterface hands out, and so which Load
 * and Save a container reaches. The controls append to one process-wide log, which registration
 * empties, so a test reads just what happened after it.
 */
#pragma once
// A control class for the tests, registered by ProgID in the process: it draws a red and blue
// picture, keeps a caption, and persists through IPersistStorage (a "Contents" stream and a
// "User_Data" sub-storage, as the report controls do) or, in its other kind, only through
// IPersistStreamInit. It records the order of the calls its container makes.

#include "com/Activation.h"
#include "com/HGlobal.h"
#include "com/OleContainer.h"
#include "gdi/Gdi.h"
#include "win/Error.h"
#include "win/Registry.h"
#include "word/Controls.h"

#include <atomic>
#include <string>
#include <vector>

namespace quarnet::word::test
{
// {6D1C0E2A-7B33-4F0E-9E51-2A6B1C4D7E01} and {...02}
inline const CLSID CLSID_TestStorageControl = {
    0x6d1c0e2a, 0x7b33, 0x4f0e, {0x9e, 0x51, 0x2a, 0x6b, 0x1c, 0x4d, 0x7e, 0x01}};
inline const CLSID CLSID_TestStreamControl = {
    0x6d1c0e2a, 0x7b33, 0x4f0e, {0x9e, 0x51, 0x2a, 0x6b, 0x1c, 0x4d, 0x7e, 0x02}};

// A static inside an inline function is one object for the whole program, so tests in different
// translation units see the same log.
inline std::vector<std::string>& ControlCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// The storage kind persists both texts, the stream kind only the caption; a new control loaded
// from a stream therefore has empty user data.
class TestControl : public IDispatch,
                    public IOleObject,
                    public IViewObject,
                    public IPersistStorage,
                    public IPersistStreamInit
{
public:
    explicit TestControl(bool storageKind) : storageKind_(storageKind) {}

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        // Several bases carry their own IUnknown, so the IDispatch one is picked as the object's
        // identity; COM requires the same IUnknown pointer on every query. The two persistence
        // interfaces exclude each other by kind, and plain IPersist is not answered.
        if (riid == IID_IUnknown || riid == IID_IDispatch)
            *ppv = static_cast<IDispatch*>(this);
        else if (riid == IID_IOleObject)
            *ppv = static_cast<IOleObject*>(this);
        else if (riid == IID_IViewObject)
            *ppv = static_cast<IViewObject*>(this);
        else if (riid == IID_IPersistStorage && storageKind_)
            *ppv = static_cast<IPersistStorage*>(this);
        else if (riid == IID_IPersistStreamInit && !storageKind_)
            *ppv = static_cast<IPersistStreamInit*>(this);
        // A request for the other kind's persistence interface also ends here, with the out
        // pointer already null.
        if (*ppv == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because refs_ no longer exists once the object is deleted.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch: 1 Caption (get, put), 2 UserData (get), 3 DocumentName (get, through the site)
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT*) override
    {
        // The put is tested before the get, since a caller may pass a result pointer with a put
        // and would otherwise be answered with the old caption. The new value must arrive as a
        // BSTR in rgvarg[0].
        if (id == 1 && (flags & DISPATCH_PROPERTYPUT))
        {
            caption_ = std::u16string(params->rgvarg[0].bstrVal, SysStringLen(params->rgvarg[0].bstrVal));
            // Derived on each put: caption "abc" gives "user data of abc". As the two texts
            // differ, a test can tell which stream a loaded value came from.
            userData_ = u"user data of " + caption_;
            return S_OK;
        }
        if ((id == 1 || id == 2) && result)
        {
            const std::u16string& text = id == 1 ? caption_ : userData_;
            result->vt = VT_BSTR;
            // The caller receives its own copy and frees it, normally with VariantClear.
            result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override
    {
        // The site is used during this call but not kept, so the control holds no reference that
        // would tie it to its container in a cycle.
        ControlCalls().push_back(site ? "SetClientSite" : "SetClientSite(null)");
        if (site)
        {
            // The container answers the document.
            IOleContainer* container = nullptr;
            if (SUCCEEDED(site->GetContainer(&container)) && container)
            {
                IUnknown* document = nullptr;
                // The second log entry appears only if the container itself answers the document's
                // interface. Both pointers obtained here carry a reference, hence the two
                // releases.
                if (SUCCEEDED(container->QueryInterface(IID_WordDocument, reinterpret_cast<void**>(&document))))
                {
                    ControlCalls().push_back("container answers _Document");
                    document->Release();
                }
                container->Release();
            }
        }
        return S_OK;
    }
    // The comma expression clears the out parameter before returning the failure; the other
    // one-line methods with out parameters use the same form.
    STDMETHODIMP GetClientSite(IOleClientSite** s) override { return *s = nullptr, E_NOTIMPL; }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override { return S_OK; }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override { return *m = nullptr, E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** d) override { return *d = nullptr, E_NOTIMPL; }
    STDMETHODIMP DoVerb(LONG, void*, IOleClientSite*, LONG, void*, LPCRECT) override { return S_OK; }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** e) override { return *e = nullptr, E_NOTIMPL; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* c) override
    {
        *c = storageKind_ ? CLSID_TestStorageControl : CLSID_TestStreamControl;
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR* t) override { return *t = nullptr, E_NOTIMPL; }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return S_OK; }
    // The size is constant, as SetExtent accepts a new one without storing it. At 96 dpi it comes
    // to 192 by 96 pixels, so each coloured half is a square.
    STDMETHODIMP GetExtent(DWORD, SIZEL* size) override
    {
        size->cx = 5080; // 2 by 1 inches, in HIMETRIC
        size->cy = 2540;
        return S_OK;
    }
    STDMETHODIMP Advise(IAdviseSink*, DWORD* c) override { return *c = 0, E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** e) override { return *e = nullptr, E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* s) override { return *s = 0, S_OK; }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IViewObject: red on the left half, blue on the right.
    STDMETHODIMP Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL, BOOL (*)(ULONG_PTR),
                      ULONG_PTR) override
    {
        // Both halves share this edge, and FillRect leaves out the right and bottom edges, so they
        // meet without gap or overlap. Bounds from 0 to 193 give a middle of 96: 96 pixels of red,
        // 97 of blue.
        const LONG middle = (bounds->left + bounds->right) / 2;
        RECT left{bounds->left, bounds->top, middle, bounds->bottom};
        RECT right{middle, bounds->top, bounds->right, bounds->bottom};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &left, red);
        FillRect(dc, &right, blue);
        // The brushes belong to this call; without the deletes each repaint would leak two GDI
        // objects.
        DeleteObject(red);
        DeleteObject(blue);
        return S_OK;
    }
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** p) override
    {
        return *p = nullptr, S_FALSE;
    }
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD, DWORD, IAdviseSink*) override { return S_OK; }
    STDMETHODIMP GetAdvise(DWORD*, DWORD*, IAdviseSink**) override { return E_NOTIMPL; }

    // IPersist
    STDMETHODIMP GetClassID(CLSID* c) override { return GetUserClassID(c); }
    // For IsDirty, S_OK means changed, so a container that asks first will always go on to save.
    // This one override serves both persistence interfaces.
    STDMETHODIMP IsDirty() override { return S_OK; }

    // IPersistStorage: "Contents" holds the caption, "User_Data" a sub-storage with a stream.
    STDMETHODIMP InitNew(IStorage*) override
    {
        ControlCalls().push_back("InitNew(storage)");
        return S_OK;
    }
    STDMETHODIMP Load(IStorage* storage) override
    {
        ControlCalls().push_back("Load(storage)");
        caption_ = ReadText(storage, u"Contents");
        IStorage* user = nullptr;
        // The caption has already been replaced here, so a storage without User_Data fails the
        // load yet leaves the new caption in place.
        if (FAILED(storage->OpenStorage(u"User_Data", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &user)))
            return STG_E_FILENOTFOUND;
        userData_ = ReadText(user, u"Data");
        user->Release();
        return S_OK;
    }
    STDMETHODIMP Save(IStorage* storage, BOOL) override
    {
        WriteText(storage, u"Contents", caption_);
        IStorage* user = nullptr;
        // STGM_CREATE replaces an existing element, which lets the same storage be saved to
        // repeatedly.
        if (FAILED(
                storage->CreateStorage(u"User_Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &user)))
            return E_FAIL;
        WriteText(user, u"Data", userData_);
        user->Release();
        return S_OK;
    }
    STDMETHODIMP SaveCompleted(IStorage*) override { return S_OK; }
    STDMETHODIMP HandsOffStorage() override { return S_OK; }

    // IPersistStreamInit: the caption's UTF-16 units.
    STDMETHODIMP Load(IStream* stream) override
    {
        ControlCalls().push_back("Load(stream)");
        caption_.clear();
        char16_t c = 0;
        ULONG got = 0;
        // Reads one unit at a time until the end, an error or a lone odd byte. Six bytes yield
        // three characters, and the fourth read gets 0 and stops the loop.
        while (SUCCEEDED(stream->Read(&c, 2, &got)) && got == 2)
            caption_ += c;
        return S_OK;
    }
    STDMETHODIMP Save(IStream* stream, BOOL) override
    {
        // Neither a length nor a terminator is written, and Load reads to the end of the stream,
        // so the caption must be the last thing in it.
        return stream->Write(caption_.data(), static_cast<ULONG>(caption_.size() * 2), nullptr);
    }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override
    {
        size->QuadPart = caption_.size() * 2;
        return S_OK;
    }
    STDMETHODIMP InitNew() override
    {
        ControlCalls().push_back("InitNew(stream)");
        return S_OK;
    }

private:
    // Being private, it leaves Release as the way to destroy a control and keeps controls off the
    // stack.
    virtual ~TestControl() = default;
    static std::u16string ReadText(IStorage* storage, const char16_t* name)
    {
        IStream* stream = nullptr;
        std::u16string text;
        // A missing stream reads as empty text, so callers cannot tell it from an empty one.
        if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
            return text;
        char16_t c = 0;
        ULONG got = 0;
        while (SUCCEEDED(stream->Read(&c, 2, &got)) && got == 2)
            text += c;
        stream->Release();
        return text;
    }
    static void WriteText(IStorage* storage, const char16_t* name, const std::u16string& text)
    {
        IStream* stream = nullptr;
        if (FAILED(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream)))
            return;
        stream->Write(text.data(), static_cast<ULONG>(text.size() * 2), nullptr);
        stream->Release();
    }

    bool storageKind_;
    std::u16string caption_;
    std::u16string userData_;
    // Starts at one, the reference owned by whoever called new.
    std::atomic<ULONG> refs_{1};
};

// Lives as a member of RegisteredTestControls, so its reference counts are fixed numbers and never
// delete it.
class TestControlFactory : public IClassFactory
{
public:
    explicit TestControlFactory(bool storageKind) : storageKind_(storageKind) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory)
        {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override
    {
        TestControl* control = new TestControl(storageKind_);
        const HRESULT hr = control->QueryInterface(riid, ppv);
        // Drops the creator's reference. After a successful query the count goes from 2 to 1, the
        // caller's; after a failed one it goes from 1 to 0 and the control is deleted.
        control->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    bool storageKind_;
};

// Registers both classes ("Quarnet.TestStorageControl", "Quarnet.TestStreamControl") for the
// lifetime of the object; needs a temporary QUARNET_ROOT for the registry.
class RegisteredTestControls
{
public:
    RegisteredTestControls()
    {
        CoInitialize(nullptr);
        Register(CLSID_TestStorageControl, "Quarnet.TestStorageControl", storage_, cookies_[0]);
        Register(CLSID_TestStreamControl, "Quarnet.TestStreamControl", stream_, cookies_[1]);
        ControlCalls().clear();
    }
    ~RegisteredTestControls()
    {
        // Revoking comes first because the registrations point at the member factories, which are
        // destroyed after this body, and because COM must still be initialized.
        CoRevokeClassObject(cookies_[0]);
        CoRevokeClassObject(cookies_[1]);
        CoUninitialize();
    }

private:
    static void Register(const CLSID& clsid, const char* progId, TestControlFactory& factory, DWORD& cookie)
    {
        // A GUID in text form takes 38 characters with braces and hyphens, plus the terminator: 39
        // of the 40.
        OLECHAR text[40] = {};
        StringFromGUID2(clsid, text, 40);
        const std::string clsidText = com::Utf16ToUtf8(text);
        HKEY key = nullptr;
        RegCreateKey(HKEY_CLASSES_ROOT, (std::string(progId) + "\\CLSID").c_str(), &key);
        // A null value name sets the key's default value, and the size of a REG_SZ counts the
        // terminator, hence the + 1.
        RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsidText.c_str()),
                      static_cast<DWORD>(clsidText.size() + 1));
        RegCloseKey(key);
        RegCreateKey(HKEY_CLASSES_ROOT, ("CLSID\\" + clsidText + "\\ProgID").c_str(), &key);
        RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(progId),
                      static_cast<DWORD>(std::strlen(progId) + 1));
        RegCloseKey(key);
        // REGCLS_MULTIPLEUSE lets one registration serve any number of creations. The cookie is
        // what the destructor needs to revoke it.
        CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    }
    TestControlFactory storage_{true};
    TestControlFactory stream_{false};
    DWORD cookies_[2] = {};
};
} // namespace quarnet::word::test
