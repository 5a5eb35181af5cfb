/*
 * Lets COM clients drive the running program through one application object and its two member
 * objects, one for the image sequence and one for work on the open document. Calls that need the
 * program or its document look them up afresh, so a client can keep its pointers while documents
 * come and go. Texts cross as BSTR, and exceptions from storage transfers become HRESULTs.
 * CApplicationObject adds the reference counting and locks the module while clients hold
 * references.
 */
#include "korvalis/shell/CoApplicationImpl.h"

#include "afx/FrameWnd.h"
#include "afx/Ole.h"
#include "basalt/Utils.h"
#include "com/Bstr.h"
#include "com/SafeArray.h"
#include "kalo/core/PreloadImage.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocFileCommands.h"
#include "korvalis/reports/MsoTagReplacer.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisModule.h"
#include "win/Exception.h"

#include <atomic>
#include <vector>

using quarnet::Korvalis::IFrameWork;
using quarnet::Korvalis::ISequence;

// NoRemove keeps the shared CLSID key when the program is unregistered, and ForceRemove clears the
// class's own key before it is written again. The val keyword makes AppID a named value instead of
// a subkey. The percent names are placeholders to be replaced at registration. The class id occurs
// several times here and must be the same in each place.
DECLARE_REGISTRY_SCRIPT_RESOURCE(357, R"(
HKCR
{
    Korvalis.Application.1 = s 'Korvalis Application Class'
    {
        CLSID = s '{3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0A01}'
    }
    Korvalis.Application = s 'Korvalis Application Class'
    {
        CLSID = s '{3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0A01}'
        CurVer = s 'Korvalis.Application.1'
    }
    NoRemove CLSID
    {
        ForceRemove {3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0A01} = s 'Korvalis Application Class'
        {
            ProgID = s 'Korvalis.Application.1'
            VersionIndependentProgID = s 'Korvalis.Application'
            ForceRemove Programmable
            LocalServer32 = s '%MODULE%'
            TypeLib = s '{08EF4775-B4AC-4C30-B308-9A97C6AAA678}'
            val AppID = s '%APPID%'
        }
    }
}
)")

namespace quarnet
{
namespace
{
KorvalisApp* App()
{
    // Null when there is no application object or it is of another type, so callers test the
    // result.
    return dynamic_cast<KorvalisApp*>(AfxGetApp());
}

ThermoDoc* Document()
{
    // Asked for again on each call, because the document can be closed or replaced between two
    // calls of a client.
    KorvalisApp* app = App();
    return app ? app->GetThermoDoc() : nullptr;
}

// An outgoing text; a text that is not valid UTF-8 keeps what can be read of it.
HRESULT PutText(const CString& text, BSTR* out)
{
    *out = com::BstrFromString(text.str());
    // COM treats a null BSTR as an empty text, so null means a memory failure only when there was
    // something to convert.
    return *out || text.IsEmpty() ? S_OK : E_OUTOFMEMORY;
}

// What a transfer through a storage threw, as the call's result.
HRESULT ResultOf(CException* e)
{
    // An OLE exception brings its own code in m_sc; others become E_FAIL. The code is copied
    // before Delete disposes of the exception.
    HRESULT hr = E_FAIL;
    if (auto* ole = dynamic_cast<COleException*>(e))
        hr = ole->m_sc;
    e->Delete();
    return hr;
}

void ClearBstr(BSTR* p)
{
    if (p)
    {
        SysFreeString(*p);
        *p = nullptr;
    }
}

template <class T> void ClearValue(T* p)
{
    // T{} is zero for numbers, which is VARIANT_FALSE for a VARIANT_BOOL. A null pointer is
    // accepted and skipped.
    if (p)
        *p = T{};
}

// The final application object: counted references with the program's lock while a client
// holds one.
class CApplicationObject final : public CCoApplicationImpl
{
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** ppvObject) override
    {
        return _InternalQueryInterface(iid, ppvObject);
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        // Count 1 is the reference kept by the creator, so reaching 2 means that the first client
        // has arrived. Further references, from 2 to 3 and on, do not lock again.
        const ULONG count = InternalAddRef();
        if (count == 2 && !m_making)
            GetKorvalisModule().Lock();
        return count;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        // Mirrors AddRef: falling from 2 to 1 leaves just the creator's reference and undoes the
        // lock. The count is kept in a local because the object no longer exists after the delete.
        const ULONG count = InternalRelease();
        if (count == 1 && !m_making)
            GetKorvalisModule().Unlock();
        else if (count == 0)
            delete this;
        return count;
    }
    // While the class object takes its own reference, the counts are no client's.
    bool m_making = true;
};

// The null entry ends the list, so a new interface goes before it.
const com::TypeLibInterface kInterfaces[] = {{&Korvalis::IID_ISequence, "ISequence"},
                                             {&Korvalis::IID_IFrameWork, "IFrameWork"},
                                             {&Korvalis::IID_IApplication, "IApplication"},
                                             {nullptr, nullptr}};
const com::TypeLibDescription kTypeLibrary{&Korvalis::LIBID_Korvalis,    1,          0, 1033, "Korvalis",
                                           "Korvalis 1.0 Type Library.", kInterfaces};
} // namespace

const com::TypeLibDescription& KorvalisTypeLibrary()
{
    return kTypeLibrary;
}

// ---------------------------------------------------------------------------------------------
// IApplication

CCoApplicationImpl::CCoApplicationImpl()
    : m_sequence(static_cast<Korvalis::IApplication*>(this)), m_frameWork(static_cast<Korvalis::IApplication*>(this))
{
    // Gives both member objects their way back to this object. As members they live exactly as
    // long as it does.
    m_sequence.SetApplication(this);
    m_frameWork.SetApplication(this);
}

CCoApplicationImpl::~CCoApplicationImpl() = default;

HRESULT WINAPI CCoApplicationImpl::_CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter != nullptr)
        return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) CApplicationObject;
    if (object == nullptr)
        return E_OUTOFMEMORY;
    // This temporary reference keeps the object alive during QueryInterface. On success the count
    // runs 1, 2, 1 and the remaining reference belongs to the caller. On failure it runs 1, 0 and
    // Release deletes the object, so it must not be touched afterwards.
    object->InternalAddRef();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    if (SUCCEEDED(hr))
        object->m_making = false; // else it is gone already
    return hr;
}

STDMETHODIMP CCoApplicationImpl::get_Visible(VARIANT_BOOL* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    // A missing application, main window or window handle reads as not visible and is no error.
    KorvalisApp* app = App();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    *pVal = main && main->m_hWnd && main->IsWindowVisible() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CCoApplicationImpl::put_Visible(VARIANT_BOOL newVal)
{
    KorvalisApp* app = App();
    auto* frame = app ? dynamic_cast<CFrameWnd*>(app->m_pMainWnd) : nullptr;
    if (frame == nullptr || frame->m_hWnd == nullptr)
        return E_FAIL;
    // MFC consults the user-control flag when the last automation reference goes away: a program
    // under user control stays open, one without it may end. The flag therefore follows the
    // visibility.
    AfxOleSetUserCtrl(newVal == VARIANT_TRUE ? TRUE : FALSE);
    // Only the exact VARIANT_TRUE, which is -1, shows the frame; a value of 1 hides it.
    frame->ActivateFrame(newVal == VARIANT_TRUE ? SW_SHOW : SW_HIDE);
    return S_OK;
}

STDMETHODIMP CCoApplicationImpl::get_MainWnd(LONG_PTR* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    KorvalisApp* app = App();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    *pVal = main ? reinterpret_cast<LONG_PTR>(main->m_hWnd) : 0;
    // Without a window the caller gets 0 together with E_FAIL.
    return *pVal ? S_OK : E_FAIL;
}

STDMETHODIMP CCoApplicationImpl::get_DisplayName(BSTR* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    CRefcountPtr<IApplicationInfo> info = GetApplicationInfo();
    return PutText(info ? info->GetProductName() : CString(), pVal);
}

STDMETHODIMP CCoApplicationImpl::GetVersion(int* pMajor, int* pMinor, int* pBuild)
{
    if (pMajor == nullptr || pMinor == nullptr || pBuild == nullptr)
        return E_POINTER;
    KorvalisApp* app = App();
    if (app == nullptr)
        return E_FAIL;
    // Packed as 8 bits major, 8 bits minor and 16 bits build: 0x0A020123 gives 10, 2 and 291.
    const DWORD version = app->GetProgramVersion();
    *pMajor = static_cast<int>(version >> 24);
    *pMinor = static_cast<int>((version >> 16) & 0xFF);
    *pBuild = static_cast<int>(version & 0xFFFF);
    return S_OK;
}

STDMETHODIMP CCoApplicationImpl::get_ApplicationDirectory(BSTR* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    return PutText(GetPathToExe(), pVal);
}

STDMETHODIMP CCoApplicationImpl::get_Sequence(ISequence** pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    // Handed out by QueryInterface, so the pointer carries a reference that the caller has to
    // release.
    return m_sequence.QueryInterface(Korvalis::IID_ISequence, reinterpret_cast<void**>(pVal));
}

STDMETHODIMP CCoApplicationImpl::get_ActiveFrameWork(IFrameWork** pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    return m_frameWork.QueryInterface(Korvalis::IID_IFrameWork, reinterpret_cast<void**>(pVal));
}

// ---------------------------------------------------------------------------------------------
// ISequence

STDMETHODIMP CCoSequenceImpl::OpenSequence(BSTR SequencePath)
{
    CString path;
    const HRESULT hr = com::BstrToText(SequencePath, &path);
    if (FAILED(hr))
        return hr;
    KorvalisApp* app = App();
    if (app == nullptr)
        return E_FAIL;
    // The path is only passed on, so S_OK does not tell whether it could be opened.
    app->OpenPathLater(path);
    return S_OK;
}

STDMETHODIMP CCoSequenceImpl::OpenFrames(VARIANT FrameArray)
{
    // The type must match exactly; the same array passed with VT_BYREF is refused.
    if (FrameArray.vt != (VT_ARRAY | VT_BSTR))
        return E_INVALIDARG;
    SAFEARRAY* array = FrameArray.parray;
    if (array == nullptr)
        return E_INVALIDARG;
    // The variant's tag alone does not prove what the array holds, so the array is asked for its
    // own element type. The loop below reads the elements as BSTR and depends on the answer.
    VARTYPE type = VT_EMPTY;
    HRESULT hr = SafeArrayGetVartype(array, &type);
    if (FAILED(hr))
        return hr;
    if (type != VT_BSTR || SafeArrayGetDim(array) != 1)
        return E_INVALIDARG;
    // The data must stay in place while the loop holds pointers into it. From here on errors break
    // out of the loop instead of returning, so that SafeArrayUnlock is reached.
    hr = SafeArrayLock(array);
    if (FAILED(hr))
        return hr;
    std::vector<CString> paths;
    LONG lower = 0;
    LONG upper = -1;
    hr = SafeArrayGetLBound(array, 1, &lower);
    if (SUCCEEDED(hr))
        hr = SafeArrayGetUBound(array, 1, &upper);
    // The bounds come from the array, as automation arrays may start at any index: bounds 1 to 3
    // give three turns. An empty array has its upper bound one below the lower and gives none.
    for (LONG i = lower; SUCCEEDED(hr) && i <= upper; ++i)
    {
        BSTR* element = nullptr;
        hr = SafeArrayPtrOfIndex(array, &i, reinterpret_cast<void**>(&element));
        if (FAILED(hr))
            break;
        CString text;
        // The text is copied, so the list does not depend on the caller's array after the unlock.
        hr = com::BstrToText(*element, &text);
        if (FAILED(hr))
            break;
        // The path is the first line; up to three further lines may follow and change nothing.
        int start = 0;
        while (start < text.GetLength() && text[start] == '\n')
            ++start;
        // For a line feed, "a.img", a line feed and "note", start is 1 and end is 6, and Mid(1, 5)
        // gives "a.img". Without a further line feed the rest of the text is the path.
        const int end = text.Find('\n', start);
        paths.push_back(end < 0 ? text.Mid(start) : text.Mid(start, end - start));
    }
    SafeArrayUnlock(array);
    // One unreadable element refuses the whole list, and no part of it is opened.
    if (FAILED(hr))
        return hr;
    KorvalisApp* app = App();
    if (app == nullptr)
        return E_FAIL;
    app->OpenFilesLater(paths);
    return S_OK;
}

STDMETHODIMP CCoSequenceImpl::Clear()
{
    ThermoDoc* doc = Document();
    // With no document there is nothing to clear, which counts as success.
    if (doc == nullptr)
        return S_OK;
    // The document closes as its own close command closes it: unsaved analysis gets the prompt,
    // and a user who cancels keeps the document.
    if (!ThermoDocFileCommands(doc).Close())
        return E_ABORT;
    return S_OK;
}

STDMETHODIMP CCoSequenceImpl::get_Length(int* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    // No document gives length 0 and S_OK, whereas get_ActiveFrame fails, having no index to
    // report.
    ThermoDoc* doc = Document();
    *pVal = doc ? doc->GetImageSequence()->GetFrameCount() : 0;
    return S_OK;
}

STDMETHODIMP CCoSequenceImpl::get_ActiveFrame(int* pIndex)
{
    if (pIndex == nullptr)
        return E_POINTER;
    ThermoDoc* doc = Document();
    if (doc == nullptr)
        return E_FAIL;
    *pIndex = doc->GetCurrentFrameIndex();
    return S_OK;
}

STDMETHODIMP CCoSequenceImpl::LoadFrameByIndex(int nIndex)
{
    ThermoDoc* doc = Document();
    if (doc == nullptr)
        return E_FAIL;
    doc->SelectFrame(nIndex);
    return S_OK;
}

STDMETHODIMP CCoSequenceImpl::LoadFrameByPath(BSTR strPath)
{
    CString path;
    HRESULT hr = com::BstrToText(strPath, &path);
    if (FAILED(hr))
        return hr;
    KorvalisApp* app = App();
    if (app == nullptr)
        return E_FAIL;
    // A frame that the open sequence already holds is selected instead of being loaded again.
    // Paths are compared without regard to case, and the first match wins.
    if (ThermoDoc* doc = app->GetThermoDoc())
    {
        ImageSequence* images = doc->GetImageSequence();
        for (int i = 0; i < images->GetFrameCount(); ++i)
        {
            CPreloadImage* frame = images->GetFrame(i);
            if (frame && frame->GetPath().CompareNoCase(path) == 0)
            {
                LoadFrameByIndex(i);
                return S_OK;
            }
        }
    }
    // Reached when no frame matched. The image joins the open document if there is one; otherwise
    // the application opens it as a list of one.
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    if (!image)
        return E_FAIL;
    if (ThermoDoc* doc = app->GetThermoDoc())
        return doc->OpenImage(image, 0, 2) ? S_OK : E_FAIL;
    return app->OpenImageList(KorvalisApp::ImageList{image}) ? S_OK : E_FAIL;
}

STDMETHODIMP CCoSequenceImpl::SupportFrameStorage(VARIANT_BOOL* pbSupport)
{
    if (pbSupport == nullptr)
        return E_POINTER;
    *pbSupport = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CCoSequenceImpl::SaveFrameToStorage(IStorage* pStorage)
{
    ThermoDoc* doc = Document();
    if (doc == nullptr)
        return E_FAIL;
    if (pStorage == nullptr)
        return E_INVALIDARG;
    // A C++ exception must not leave a COM method, so a failed transfer is returned as a result
    // code. TRUE stands for storing here, FALSE for loading in LoadFrameFromStorage.
    try
    {
        doc->TransferStorage(pStorage, TRUE);
    }
    catch (CException* e)
    {
        return ResultOf(e);
    }
    return S_OK;
}

STDMETHODIMP CCoSequenceImpl::LoadFrameFromStorage(IStorage* pStorage)
{
    // Goes through the application and not the document, so it does not need one to be open, but
    // the program must be able to open images at this moment.
    KorvalisApp* app = App();
    if (app == nullptr || !app->CanOpenImages())
        return E_FAIL;
    if (pStorage == nullptr)
        return E_INVALIDARG;
    try
    {
        app->TransferStorage(pStorage, FALSE);
    }
    catch (CException* e)
    {
        return ResultOf(e);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IFrameWork

STDMETHODIMP CCoFrameWorkImpl::get_Available(VARIANT_BOOL* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    *pVal = Document() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CCoFrameWorkImpl::get_Path(BSTR* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    *pVal = nullptr;
    // The out text is null by now, so a failing call leaves the caller nothing to free.
    ThermoDoc* doc = Document();
    if (doc == nullptr)
        return E_FAIL;
    return PutText(doc->GetImagePath(), pVal);
}

STDMETHODIMP CCoFrameWorkImpl::get_Collection(BSTR* pVal)
{
    if (pVal)
        *pVal = nullptr;
    return E_FAIL;
}

STDMETHODIMP CCoFrameWorkImpl::SaveCollection(BSTR strPath)
{
    ThermoDoc* doc = Document();
    if (doc == nullptr)
        return E_FAIL;
    CString path;
    const HRESULT hr = com::BstrToText(strPath, &path);
    if (FAILED(hr))
        return hr;
    return doc->GetCollection()->SaveToText(path, true) ? S_OK : E_FAIL;
}

STDMETHODIMP CCoFrameWorkImpl::LoadCollection(BSTR strPath)
{
    ThermoDoc* doc = Document();
    if (doc == nullptr)
        return E_FAIL;
    CString path;
    const HRESULT hr = com::BstrToText(strPath, &path);
    if (FAILED(hr))
        return hr;
    // An empty path is a request of its own: it resets the collection and reads no file.
    if (path.IsEmpty())
    {
        doc->GetCollection()->Reset();
        return S_OK;
    }
    return doc->GetCollection()->LoadFromText(path) ? S_OK : E_FAIL;
}

STDMETHODIMP CCoFrameWorkImpl::ReplaceTag(BSTR strTag, BSTR* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    *pVal = nullptr;
    CString tag;
    const HRESULT hr = com::BstrToText(strTag, &tag);
    if (FAILED(hr))
        return hr;
    return com::TextToBstr(CMsoTagReplacer::Instance().ReplaceTags(tag).str(), pVal);
}

STDMETHODIMP CCoFrameWorkImpl::EnumCliparts(LONG, BSTR* ClipartId, VARIANT_BOOL* pbResult)
{
    ClearBstr(ClipartId);
    ClearValue(pbResult);
    return S_OK;
}

STDMETHODIMP CCoFrameWorkImpl::SupportClipart(BSTR, VARIANT_BOOL* pbSupport)
{
    // The call succeeds and the answer lies in the flag, VARIANT_FALSE for every id.
    ClearValue(pbSupport);
    return S_OK;
}

STDMETHODIMP CCoFrameWorkImpl::GetClipartInfo(BSTR, BSTR* pCaption, BSTR* pDesc, LONG* pColorBack, LONG* pColorText,
                                              LONG* pWidth, LONG* pHeight, VARIANT_BOOL* pAutoSizeX,
                                              VARIANT_BOOL* pAutoSizeY, VARIANT_BOOL* pMultiple)
{
    // [out] values: whatever the caller's slots held is not ours to free.
    if (pCaption)
        *pCaption = nullptr;
    if (pDesc)
        *pDesc = nullptr;
    ClearValue(pColorBack);
    ClearValue(pColorText);
    ClearValue(pWidth);
    ClearValue(pHeight);
    ClearValue(pAutoSizeX);
    ClearValue(pAutoSizeY);
    ClearValue(pMultiple);
    return S_OK;
}

STDMETHODIMP CCoFrameWorkImpl::TestClipartByID(BSTR, LONG, VARIANT_BOOL* pbResult)
{
    ClearValue(pbResult);
    return S_OK;
}

STDMETHODIMP CCoFrameWorkImpl::SaveClipartByID(BSTR, LONG, BSTR* pPath)
{
    ClearBstr(pPath);
    return S_OK;
}
} // namespace quarnet
