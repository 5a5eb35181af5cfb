/*
 * Finds the registered provider programs and lets this process use their automation objects as
 * ordinary C++ providers. CReportClientRegistry::Load reads the ids, StartApplication creates the
 * object for one of them, and AttachReportDataProvider wraps it in a CRemoteReportDataProvider.
 * That wrapper turns its calls into COM calls, parses schemes and values from their text form and
 * raises failures as _com_error. Frame data is fetched once as text, while a frame's pictures are
 * requested from the program on each GetImage call.
 */
#include "skandor_logic/ReportClient.h"

#include "afx/Wnd.h"
#include "com/Activation.h"
#include "com/Bstr.h"
#include "com/ComError.h"
#include "com/ComPtr.h"
#include "com/SafeArray.h"
#include "com/Stream.h"
#include "com/Variant.h"
#include "skandor_logic/ComReportDataProvider.h"
#include "skandor_logic/PictureBytes.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// FetchScheme creates its result through this, so a scheme type without a usable default
// constructor needs a specialization like the one below.
template <class Scheme> CRefcountPtr<Scheme> MakeScheme()
{
    return CRefcountPtr<Scheme>(new Scheme);
}

// The policy is the logic's own: it is made only through its factory.
template <> CRefcountPtr<CReportPolicyScheme> MakeScheme<CReportPolicyScheme>()
{
    return CReportPolicyScheme::Create();
}

// A text answer of the provider object; BSTRs are freed on every way out.
class Text
{
public:
    Text() = default;
    ~Text() { SysFreeString(m_bstr); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    // Hands out the address without freeing what is already held, so use a Text for one call only;
    // a second answer would leak the first.
    BSTR* operator&() { return &m_bstr; }
    CString Get() const { return com::StringFromBstr(m_bstr); }

private:
    BSTR m_bstr = nullptr;
};

// Raises failures only: success codes other than S_OK, such as S_FALSE, pass.
void Check(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

// A window handle crosses as a plain integer; 0 stands for no parent window.
LONG_PTR HandleOf(CWnd* window)
{
    return window ? reinterpret_cast<LONG_PTR>(window->GetSafeHwnd()) : 0;
}

// The values and notation rows of one frame as the provider's program sent them; its pictures are
// drawn by the program when asked.
class CRemoteFrameData : public IReportFrameData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Keeps its own reference to the provider object, so pictures can still be requested after the
    // CRemoteReportDataProvider that made this frame is gone.
    CRemoteFrameData(IComReportDataProvider* object, const CString& imageKey, CReportFieldValueCollection* values,
                     CNotationsTableData* table)
        : m_object(object), m_imageKey(imageKey), m_values(values), m_table(table)
    {
    }
    int GetImage(const CReportFrameDataImageParams& params, ::IStream* stream) override
    {
        const CReportFrameDataImageParams::Traits& traits = params.GetTraits();
        BSTR key = com::BstrFromString(m_imageKey.str());
        BSTR clipartId = com::BstrFromString(traits.clipartId.str());
        BSTR editorData = com::BstrFromString(params.GetEditorData().str());
        VARIANT picture;
        // Initialized so that VariantClear below is valid even when the call leaves the picture
        // untouched.
        VariantInit(&picture);
        int answer = 0;
        // The program is told whether a picture is wanted; the stream itself does not cross. The
        // option bits are cast from DWORD to LONG for the call, and DrawFramePicture casts them
        // back.
        const HRESULT hr = m_object->GetFrameImage(key, clipartId, LONG(traits.options), LONG(traits.allowedOptions),
                                                   traits.infraredImageIndex, params.GetObjectIndex(),
                                                   params.GetPictureSize().cx, params.GetPictureSize().cy, editorData,
                                                   stream ? VARIANT_TRUE : VARIANT_FALSE, &picture, &answer);
        // The texts are freed before Check, which may throw.
        SysFreeString(key);
        SysFreeString(clipartId);
        SysFreeString(editorData);
        // A program built before pictures crossed has no such member: its frames draw nothing.
        if (hr == DISP_E_MEMBERNOTFOUND)
            return 0;
        Check(hr);
        // A write failure is kept until the picture has been cleared; throwing at once would leak
        // its array.
        HRESULT written = S_OK;
        if (answer && stream)
            written = WritePictureBytes(picture, stream);
        VariantClear(&picture);
        Check(written);
        return answer;
    }
    // Hands out the shared collection, not a copy: changes made through it are seen by later
    // callers too.
    void GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out) override { out = m_values; }
    void GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out) override { out = m_table; }

private:
    CComPtr<IComReportDataProvider> m_object;
    CString m_imageKey;
    CRefcountPtr<CReportFieldValueCollection> m_values;
    CRefcountPtr<CNotationsTableData> m_table;
};

class CRemoteReportDataProvider : public IReportDataProvider, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CRemoteReportDataProvider(IComReportDataProvider* object) : m_object(object) {}

    CString GetId() override
    {
        Text id;
        Check(m_object->get_ClientId(&id));
        return id.Get();
    }
    CString GetDisplayName() override
    {
        Text name;
        Check(m_object->get_DisplayName(&name));
        return name.Get();
    }
    CString GetHomePage() override
    {
        Text page;
        Check(m_object->get_HomePage(&page));
        return page.Get();
    }
    int ShowSettings(CWnd* parent) override
    {
        int result = 0;
        Check(m_object->ChangeSettings(HandleOf(parent), &result));
        return result;
    }
    int ShowAbout(CWnd* parent) override
    {
        int result = 0;
        Check(m_object->ShowAbout(HandleOf(parent), &result));
        return result;
    }
    void GetPolicyScheme(CRefcountPtr<CReportPolicyScheme>& out) override
    {
        out = FetchScheme<CReportPolicyScheme>(&IComReportDataProvider::GetPolicyScheme);
    }
    void GetClipartScheme(CRefcountPtr<CReportClipartScheme>& out) override
    {
        out = FetchScheme<CReportClipartScheme>(&IComReportDataProvider::GetClipartScheme);
    }
    void GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>& out) override
    {
        out = FetchScheme<CReportFieldScheme>(&IComReportDataProvider::GetGlobalFieldScheme);
    }
    int GetNotationFieldScheme(const CString& imagePath, CRefcountPtr<CReportFieldScheme>& out) override
    {
        BSTR path = com::BstrFromString(imagePath.str());
        Text text;
        const HRESULT hr = m_object->GetNotationFieldScheme(path, &text);
        SysFreeString(path);
        // E_FAIL is an answer here rather than an error: 0 is returned and out keeps its value.
        // Other failures raise.
        if (hr == E_FAIL)
            return 0; // the program has no scheme for the image
        Check(hr);
        CRefcountPtr<CReportFieldScheme> scheme(new CReportFieldScheme);
        // Text that cannot be parsed is an error, and out is not touched; it is assigned only once
        // the scheme is complete.
        if (!scheme->FromText(text.Get()))
            _com_issue_error(E_UNEXPECTED);
        out = scheme;
        return 1;
    }
    int SelectNotationFieldScheme(CWnd* parent, CRefcountPtr<CReportFieldScheme>& out) override
    {
        Text text;
        VARIANT_BOOL selected = VARIANT_FALSE;
        Check(m_object->SelectNotationFieldScheme(HandleOf(parent), &text, &selected));
        // Returning 0 when nothing was selected leaves the caller's scheme in out as it was.
        if (selected == VARIANT_FALSE)
            return 0;
        CRefcountPtr<CReportFieldScheme> scheme(new CReportFieldScheme);
        if (!scheme->FromText(text.Get()))
            _com_issue_error(E_UNEXPECTED);
        out = scheme;
        return 1;
    }
    void StartFrameEditor(const CReportFrameEditorStartupInfo& startup, IReportFrameEditorFeedback* feedback,
                          CRefcountPtr<IReportFrameEditor>& out) override
    {
        out = nullptr; // the editor runs in the program; no object of it crosses
        // The feedback crosses as an object of this process, through which the program hands
        // the editor's result back.
        CComPtr<IDispatch> caller;
        if (feedback)
        {
            CComObject<IComReportFrameEditorFeedbackImpl>* object = nullptr;
            Check(CComObject<IComReportFrameEditorFeedbackImpl>::CreateInstance(&object));
            // CreateInstance gives an object with a reference count of zero. This reference keeps
            // it alive through Init until caller holds its own; the Release then leaves caller as
            // the owner.
            object->AddRef();
            object->Init(feedback);
            caller = static_cast<IDispatch*>(object);
            object->Release();
        }
        BSTR key = com::BstrFromString(startup.GetImageKey().str());
        VARIANT_BOOL started = VARIANT_FALSE;
        // The call with feedback is used only when there is an object to pass, so a request
        // without feedback needs just the plain member.
        const HRESULT hr = caller ? m_object->StartFrameEditorWithFeedback(key, caller, &started)
                                  : m_object->StartFrameEditor(key, &started);
        SysFreeString(key);
        Check(hr);
    }
    int GetFrameData(const CString& imageKey, CRefcountPtr<IReportFrameData>& out) override
    {
        BSTR key = com::BstrFromString(imageKey.str());
        Text values, table;
        VARIANT_BOOL found = VARIANT_FALSE;
        const HRESULT hr = m_object->GetFrameData(key, &values, &table, &found);
        SysFreeString(key);
        Check(hr);
        // An unknown frame returns 0 and leaves out alone.
        if (found == VARIANT_FALSE)
            return 0;
        CRefcountPtr<CReportFieldValueCollection> valueSet(new CReportFieldValueCollection);
        CRefcountPtr<CNotationsTableData> rows(new CNotationsTableData);
        // An empty text means no values or no rows and leaves the new collection empty. Only text
        // that is present has to parse, and either part failing rejects the whole frame.
        if ((!values.Get().IsEmpty() && !valueSet->FromText(values.Get())) ||
            (!table.Get().IsEmpty() && !rows->FromText(table.Get())))
            _com_issue_error(E_UNEXPECTED);
        out = new CRemoteFrameData(m_object, imageKey, valueSet, rows);
        return 1;
    }

private:
    // The three scheme getters have the same signature, so one function serves them through a
    // member pointer. E_FAIL gives a null scheme, which the callers assign to out; unlike
    // GetNotationFieldScheme, they thereby replace what out held.
    template <class Scheme>
    CRefcountPtr<Scheme> FetchScheme(HRESULT (STDMETHODCALLTYPE IComReportDataProvider::*get)(BSTR*))
    {
        Text text;
        const HRESULT hr = (m_object->*get)(&text);
        if (hr == E_FAIL)
            return nullptr; // the program has none
        Check(hr);
        CRefcountPtr<Scheme> scheme = MakeScheme<Scheme>();
        // A scheme that arrived but does not parse raises, so it cannot be mistaken for the null
        // of a program that has none.
        if (!scheme->FromText(text.Get()))
            _com_issue_error(E_UNEXPECTED);
        return scheme;
    }

    CComPtr<IComReportDataProvider> m_object;
};

// The description of the provider's class, or its ProgID when the class has none.
CString NameOf(const CString& progId)
{
    // The class description is the default value of the ProgID's key under HKEY_CLASSES_ROOT. A
    // missing key, a value that is not REG_SZ or an empty text falls back to the ProgID.
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, progId, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return progId;
    char text[256] = {};
    // One byte less than the zeroed buffer, so a value stored without a terminator still ends. A
    // value of more than 255 bytes fails to read and gives the ProgID.
    DWORD size = sizeof text - 1, type = 0;
    const LONG rc = RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_SZ && text[0] ? CString(text) : progId;
}
} // namespace

// The provider takes its own reference to the object, so the caller may release the one it passed
// in. On false, provider is unchanged.
bool AttachReportDataProvider(IUnknown* object, CRefcountPtr<IReportDataProvider>& provider)
{
    CComPtr<IComReportDataProvider> served;
    if (!object || FAILED(object->QueryInterface(IID_IComReportDataProvider, reinterpret_cast<void**>(&served))) ||
        !served)
        return false;
    provider = new CRemoteReportDataProvider(served);
    return true;
}

void CReportClient::StartApplication(CRefcountPtr<IReportDataProvider>& provider, int /*flags*/)
{
    CLSID clsid{};
    // The client's id is the ProgID of its program; one that is not registered raises here.
    Check(CLSIDFromProgID(com::Utf8ToUtf16(m_id.str()).c_str(), &clsid));
    CComPtr<IUnknown> object;
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)));
    // Attached to a local first, so the caller's provider changes only when the whole start has
    // succeeded.
    CRefcountPtr<IReportDataProvider> started;
    if (!AttachReportDataProvider(object, started))
        _com_issue_error(E_NOINTERFACE);
    provider = started;
}

void CReportClientRegistry::Load()
{
    // Cleared before the key is opened: without the key the registry ends up empty rather than
    // keeping its former clients.
    m_clients.clear();
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProvidersKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    std::vector<CString> ids;
    char name[256] = {};
    DWORD size = sizeof name;
    // The enumeration stops at the first failure, normally the end of the subkeys.
    for (DWORD i = 0; RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i)
    {
        ids.emplace_back(name, int(size));
        // RegEnumKeyEx has replaced size with the length of the name. Left at 5 after a name of
        // five characters, it would make a longer next name fail and end the loop early.
        size = sizeof name;
    }
    RegCloseKey(key);
    // The order ignores case and becomes the order of GetClient, and so of the rows in the
    // provider dialog.
    std::sort(ids.begin(), ids.end(), [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
    for (const CString& id : ids)
        m_clients.emplace_back(new CReportClient(id, NameOf(id)));
}

// Ids are compared without regard to case, as in the sorting. Null when no client has the id.
CReportClient* CReportClientRegistry::FindClient(const CString& id) const
{
    for (const auto& client : m_clients)
        if (client->GetId().CompareNoCase(id) == 0)
            return client;
    return nullptr;
}
} // namespace quarnet
