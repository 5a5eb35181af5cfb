// The ribbon host: reads the custom-UI description of each add-in that offers one, asks the
// add-in for the pictures of its controls through its loadImage callback, and calls a control's
// onAction callback by name with an IRibbonControl when the control is clicked.

#include "word/Ribbon.h"

#include "com/Bstr.h"
#include "com/ComPtr.h"
#include "word/Objects.h"
#include "word/Office.h"

#include <pugixml.hpp>

#include <cstring>
#include <mutex>

// {000C0396-0000-0000-C000-000000000046}, {000C0395-0000-0000-C000-000000000046}
const IID IID_IRibbonExtensibility = {0x000C0396, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IRibbonControl = {0x000C0395, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace quarnet::word
{
namespace
{
const char* const kCustomUiNamespace = "http://schemas.microsoft.com/office/2006/01/customui";
constexpr size_t kMaxCustomUi = 4u << 20;

struct HostedControl
{
    RibbonControlInfo info;
    CComPtr<IDispatch> addIn;
    CComPtr<IUnknown> picture;
};

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::vector<HostedControl>& Controls()
{
    static std::vector<HostedControl> controls;
    return controls;
}

std::u16string U16(const char* s)
{
    return com::Utf8ToUtf16(s ? s : "");
}

// Calls a callback of the add-in by its name; the arguments in call order.
HRESULT CallByName(IDispatch* addIn, const std::u16string& name, std::vector<VARIANT> arguments, VARIANT* result)
{
    std::u16string copy = name;
    LPOLESTR names[] = {copy.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = addIn->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr))
        return hr;
    std::reverse(arguments.begin(), arguments.end());
    DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    EXCEPINFO excep{};
    hr = addIn->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, &excep, nullptr);
    com::ClearExcepInfo(&excep);
    return hr;
}

class RibbonControlObj : public DispObject
{
public:
    explicit RibbonControlObj(RibbonControlInfo info) : info_(std::move(info)) {}

protected:
    void* Extra(REFIID riid) override { return riid == IID_IRibbonControl ? static_cast<IDispatch*>(this) : nullptr; }
    HRESULT Call(DISPID id, WORD, const Args&, VARIANT* result) override
    {
        switch (id)
        {
        case ribbon::ControlId:
            return RetText(result, info_.id);
        case ribbon::ControlTag:
            return RetText(result, info_.tag);
        case ribbon::ControlContext:
            return RetObject(result, nullptr);
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    RibbonControlInfo info_;
};

void Walk(const pugi::xml_node& node, IDispatch* addIn, const std::u16string& loadImage, int depth)
{
    if (depth > 32)
        return;
    for (pugi::xml_node child : node.children())
    {
        const char* id = child.attribute("id").value();
        if (*id && (child.attribute("onAction") || child.attribute("image") || child.attribute("tag")))
        {
            HostedControl c;
            c.info.id = U16(id);
            c.info.label = U16(child.attribute("label").value());
            c.info.tag = U16(child.attribute("tag").value());
            c.info.image = U16(child.attribute("image").value());
            c.info.onAction = U16(child.attribute("onAction").value());
            c.addIn = addIn;
            if (!c.info.image.empty() && !loadImage.empty())
            {
                VARIANT image;
                VariantInit(&image);
                image.vt = VT_BSTR;
                image.bstrVal = SysAllocStringLen(c.info.image.data(), static_cast<UINT>(c.info.image.size()));
                VARIANT picture;
                VariantInit(&picture);
                if (SUCCEEDED(CallByName(addIn, loadImage, {image}, &picture)) &&
                    (picture.vt == VT_DISPATCH || picture.vt == VT_UNKNOWN) && picture.punkVal)
                {
                    c.picture = picture.punkVal;
                    c.info.imageLoaded = true;
                }
                VariantClear(&picture);
                VariantClear(&image);
            }
            Controls().push_back(std::move(c));
        }
        Walk(child, addIn, loadImage, depth + 1);
    }
}
} // namespace

void LoadRibbon(IDispatch* addIn)
{
    CComPtr<IRibbonExtensibility> extensibility;
    if (addIn == nullptr ||
        FAILED(addIn->QueryInterface(IID_IRibbonExtensibility, reinterpret_cast<void**>(&extensibility))) ||
        !extensibility)
        return;
    BSTR ribbonId = SysAllocString(u"Microsoft.Word.Document");
    BSTR xml = nullptr;
    const HRESULT hr = extensibility->GetCustomUI(ribbonId, &xml);
    SysFreeString(ribbonId);
    if (FAILED(hr) || xml == nullptr)
        return;
    const std::string text = com::Utf16ToUtf8(std::u16string(xml, SysStringLen(xml)));
    SysFreeString(xml);
    pugi::xml_document document;
    if (text.size() > kMaxCustomUi || !document.load_buffer(text.data(), text.size()))
        return; // a description that is no XML adds no tab, as the word processor does
    pugi::xml_node root = document.document_element();
    const char* colon = std::strchr(root.name(), ':');
    if (std::strcmp(colon ? colon + 1 : root.name(), "customUI") != 0)
        return;
    bool known = false;
    for (pugi::xml_attribute a : root.attributes())
        if (std::strncmp(a.name(), "xmlns", 5) == 0 && std::strcmp(a.value(), kCustomUiNamespace) == 0)
            known = true;
    if (!known)
        return;
    std::lock_guard<std::mutex> guard(Lock());
    Walk(root, addIn, U16(root.attribute("loadImage").value()), 0);
}

void ClearRibbon()
{
    std::vector<HostedControl> old;
    {
        std::lock_guard<std::mutex> guard(Lock());
        old.swap(Controls());
    }
}

std::vector<RibbonControlInfo> RibbonControls()
{
    std::lock_guard<std::mutex> guard(Lock());
    std::vector<RibbonControlInfo> result;
    for (const HostedControl& c : Controls())
        result.push_back(c.info);
    return result;
}

HRESULT ExecuteRibbonControl(const std::u16string& id)
{
    HostedControl found;
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (const HostedControl& c : Controls())
            if (c.info.id == id)
                found = c;
    }
    if (found.info.id.empty() || found.info.onAction.empty())
        return E_INVALIDARG;
    IDispatch* control = new RibbonControlObj(found.info);
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_DISPATCH;
    argument.pdispVal = control;
    const HRESULT hr = CallByName(found.addIn, found.info.onAction, {argument}, nullptr);
    control->Release();
    return hr;
}
} // namespace quarnet::word
