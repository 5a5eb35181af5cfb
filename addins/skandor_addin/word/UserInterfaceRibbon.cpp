/*
 * Connects the word processor's ribbon to the add-in through two COM interfaces on one object.
 * Create hands out the extensibility interface, through which the host fetches the tab's XML, its
 * marked texts already translated and escaped. The callback names in that XML come back through
 * GetIDsOfNames and Invoke, which dispatch by table to the picture loader or a button handler. A
 * click is reduced to its button group and the control's tag, which together select the command
 * run on the processor. Failures leave as HRESULTs or as an empty tag.
 */
#include "UserInterfaceRibbon.h"

#include "AddinResources.h"
#include "UserInterfaceProccessor.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "com/Bstr.h"
#include "com/ComError.h"
#include "gdi/OlePicture.h"
#include "xtp/GraphicBitmapPng.h"

#include <new>
#include <string>

// {95DF1B46-8880-42F1-A2B8-146B1BD52894}
const IID IID_IReportRibbonEventHandler = {
    0x95DF1B46, 0x8880, 0x42F1, {0xA2, 0xB8, 0x14, 0x6B, 0x1B, 0xD5, 0x28, 0x94}};

namespace quarnet
{
namespace
{
// By COM convention a null BSTR is an empty string. For others the length comes from the BSTR's
// own prefix, not from a search for a terminator.
CString FromBstr(BSTR text)
{
    if (text == nullptr)
        return CString();
    return CString(com::Utf16ToUtf8(std::u16string(text, SysStringLen(text))).c_str());
}
} // namespace

CUserInterfaceRibbon::CUserInterfaceRibbon()
{
    // Done on construction, so it precedes the resource lookups in GetCustomUI and LoadImage.
    RegisterAddinResources();
}

CUserInterfaceRibbon::~CUserInterfaceRibbon() = default;

HRESULT CUserInterfaceRibbon::Create(IDispatch* application, CUserInterfaceProccessor* processor,
                                     IRibbonExtensibility** ribbon)
{
    if (ribbon == nullptr)
        return E_INVALIDARG;
    *ribbon = nullptr;
    CComObject<CUserInterfaceRibbon>* object = nullptr;
    HRESULT hr = E_OUTOFMEMORY;
    try
    {
        hr = CComObject<CUserInterfaceRibbon>::CreateInstance(&object);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr) || object == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // Both members are set before the interface is handed out, so no callback can meet a
    // half-filled object.
    object->m_application = application;
    object->m_processor = processor;
    // CreateInstance returns the object with a count of zero. This reference holds it through
    // QueryInterface: on success the count goes 1, 2 and back to 1, the caller's; on failure the
    // Release below takes it from 1 to 0.
    object->AddRef();
    hr = object->QueryInterface(IID_IRibbonExtensibility, reinterpret_cast<void**>(ribbon));
    object->Release(); // destroys the object when the interface was not given
    return hr;
}

namespace
{
// Works character by character, so the ampersands it writes are not escaped again: R&D becomes
// R&amp;D. The input must be plain text, since an entity already in it would be escaped a second
// time.
std::string EscapedForXml(const CString& text)
{
    std::string escaped;
    for (const char c : text.str())
    {
        switch (c)
        {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Every "**(KEY_Default)" text of the description stands in an XML attribute. A translation
// holding '&', '<' or a quote would make the whole description unreadable and the word processor
// would show no tab, so each translated text is escaped on its own.
CString TranslateDescription(const CString& description)
{
    const std::string& in = description.str();
    std::string out;
    size_t from = 0;
    for (;;)
    {
        const size_t start = in.find("**(", from);
        if (start == std::string::npos)
            break;
        // The search for the end begins just after the opening parenthesis, at depth 1. Nested
        // pairs are counted, so in **(KEY_Size (mm)) the depth goes 1, 2, 1, 0 and the last
        // parenthesis ends the marker, not the one after mm.
        size_t end = start + 3;
        for (int depth = 1; end < in.size(); ++end)
        {
            if (in[end] == '(')
                ++depth;
            else if (in[end] == ')' && --depth == 0)
                break;
        }
        // A marker that is never closed ends the loop; it and all text after it are copied
        // unchanged by the final append.
        if (end >= in.size())
            break;
        out.append(in, from, start - from);
        // The translator is given the whole marker, with the asterisks and both parentheses.
        out += EscapedForXml(CTranslatorCSV::Instance().Translate(CString(in.substr(start, end + 1 - start))));
        from = end + 1;
    }
    out.append(in, from, std::string::npos);
    return CString(std::move(out));
}
} // namespace

STDMETHODIMP CUserInterfaceRibbon::GetCustomUI(BSTR, BSTR* RibbonXml)
{
    if (RibbonXml == nullptr)
        return E_INVALIDARG;
    *RibbonXml = nullptr;
    const HINSTANCE module = AfxFindResourceHandle(kRibbonDescription, kRibbonResourceType);
    const HRSRC resource = FindResource(module, kRibbonDescription, kRibbonResourceType);
    // A resource that is not found gives a null handle, which passes through both calls as null,
    // so the single test below covers every step.
    const auto* text = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    if (text == nullptr)
        return E_FAIL;
    // Resource data has no guaranteed terminator, so its length is passed explicitly.
    const CString description(text, static_cast<int>(SizeofResource(module, resource)));
    const CString translated = TranslateDescription(description);
    *RibbonXml = SysAllocString(com::Utf8ToUtf16(translated.GetString()).c_str());
    return *RibbonXml ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CUserInterfaceRibbon::GetTypeInfoCount(UINT* pctinfo)
{
    if (pctinfo == nullptr)
        return E_POINTER;
    *pctinfo = 1;
    return S_OK;
}

STDMETHODIMP CUserInterfaceRibbon::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo)
{
    if (ppTInfo == nullptr)
        return E_POINTER;
    *ppTInfo = nullptr;
    // Index 0 is the one valid index, matching the count of 1, but has no type information to
    // give; any other index is out of range.
    return iTInfo != 0 ? DISP_E_BADINDEX : TYPE_E_ELEMENTNOTFOUND;
}

STDMETHODIMP CUserInterfaceRibbon::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId)
{
    // Names are resolved from the same table that Invoke uses, so the ids given out here are the
    // ones it understands.
    return com::DispatchTableGetIDsOfNames(_GetDispatchTable(), rgszNames, cNames, rgDispId);
}

STDMETHODIMP CUserInterfaceRibbon::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                          VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    return com::DispatchTableInvoke(_GetDispatchTable(), this, dispIdMember, wFlags, pDispParams, pVarResult,
                                    pExcepInfo, puArgErr);
}

STDMETHODIMP CUserInterfaceRibbon::LoadImage(BSTR ImageId, IPictureDisp** ppImage)
{
    if (ppImage == nullptr)
        return E_POINTER;
    *ppImage = nullptr;
    const CString name = FromBstr(ImageId);
    if (name.IsEmpty())
        return E_FAIL;
    const HINSTANCE module = AfxFindResourceHandle(name, kRibbonResourceType);
    const HRSRC resource = FindResource(module, name, kRibbonResourceType);
    if (resource == nullptr)
        return E_FAIL;
    CXTPGraphicBitmapPng bitmap;
    if (!bitmap.LoadFromResource(module, resource))
        return E_FAIL;
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_BITMAP;
    // Detach gives up the bitmap handle, so the local object no longer deletes it; the TRUE passed
    // below makes the picture its owner.
    desc.bmp.hbitmap = static_cast<HBITMAP>(bitmap.Detach());
    const HRESULT hr = OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(ppImage));
    if (FAILED(hr))
        DeleteObject(desc.bmp.hbitmap); // the picture did not take it over
    return hr;
}

CString CUserInterfaceRibbon::ReadTag(IDispatch* control)
{
    // The COM errors raised below are caught within this function, so they do not cross into the
    // word processor.
    try
    {
        if (control == nullptr)
            _com_issue_error(E_POINTER);
        CComPtr<IDispatch> ribbonControl;
        HRESULT hr = control->QueryInterface(IID_IRibbonControl, reinterpret_cast<void**>(&ribbonControl));
        if (FAILED(hr) || !ribbonControl)
            _com_issue_error(FAILED(hr) ? hr : E_NOINTERFACE);
        VARIANT tag;
        VariantInit(&tag);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        hr = ribbonControl->Invoke(word::ribbon::ControlTag, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &tag, nullptr,
                                   nullptr);
        if (FAILED(hr))
            _com_issue_error(hr);
        // A tag that is not a string counts as empty. The text is copied before VariantClear frees
        // the BSTR.
        const CString text = tag.vt == VT_BSTR ? FromBstr(tag.bstrVal) : CString();
        VariantClear(&tag);
        return text;
    }
    catch (const _com_error&)
    {
        return CString(); // recorded by the error hook; an unreadable tag selects nothing
    }
}

HRESULT CUserInterfaceRibbon::Clicked(ERibbonCallback callback, IDispatch* control)
{
    // The group and the tag are looked up as a pair. When they match no command the click does
    // nothing, and the host still gets S_OK.
    const std::optional<UserInterfaceCommand> command = FindRibbonCommand(callback, ReadTag(control));
    if (command && m_processor)
        RunUserInterfaceCommand(*m_processor, *command);
    return S_OK;
}

// The four button handlers differ only in the group they pass on; a new button in an existing
// group needs a tag that FindRibbonCommand knows, not another handler.
STDMETHODIMP CUserInterfaceRibbon::SectionButtonClicked(IDispatch* pRibbonControl)
{
    return Clicked(ERibbonCallback::Section, pRibbonControl);
}

STDMETHODIMP CUserInterfaceRibbon::PlaceholderButtonClicked(IDispatch* pRibbonControl)
{
    return Clicked(ERibbonCallback::Placeholder, pRibbonControl);
}

STDMETHODIMP CUserInterfaceRibbon::FieldTableButtonClicked(IDispatch* pRibbonControl)
{
    return Clicked(ERibbonCallback::FieldTable, pRibbonControl);
}

STDMETHODIMP CUserInterfaceRibbon::SettingsButtonClicked(IDispatch* pRibbonControl)
{
    return Clicked(ERibbonCallback::Settings, pRibbonControl);
}
} // namespace quarnet
