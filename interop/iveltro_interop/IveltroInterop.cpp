// The client of the outside stitching application, the proxy of its dual interface for the
// application's own process, and the library's entry.
#include "iveltro_interop/ApplicationIVeltro.h"

#include "basalt/ExtentionModule.h"
#include "com/Activation.h"
#include "com/ComUtil.h"
#include "com/DispatchProxy.h"
#include "com/Remote.h"
#include "win/Exception.h"

using quarnet::iVeltro::IApplication;

namespace
{
constexpr int kShowRestore = 9; // SW_RESTORE

class ApplicationProxy : public quarnet::com::DualProxy<IApplication>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP get_Visible(VARIANT_BOOL* pVal) override { return PropGet<true>(1, pVal); }
    STDMETHODIMP put_Visible(VARIANT_BOOL newVal) override { return PropPut<true>(1, newVal); }
    STDMETHODIMP Open(VARIANT files) override { return Method(2, files); }
    STDMETHODIMP put_ResultPath(BSTR path) override { return PropPut(3, path); }
    STDMETHODIMP put_ResultFolderPath(BSTR path) override { return PropPut(4, path); }
    STDMETHODIMP get_MainWnd(LONG_PTR* pVal) override { return PropGet(5, pVal); }
};
QUARNET_DUAL_PROXY(IApplication, ApplicationProxy)

int g_installed = -1;

void Check(HRESULT hr, IUnknown* object)
{
    if (FAILED(hr))
        _com_issue_errorex(hr, object, quarnet::iVeltro::IID_IApplication);
}

struct Bstr
{
    BSTR value = nullptr;
    explicit Bstr(const CString& text)
    {
        const HRESULT hr = quarnet::com::TextToBstr(text.str(), &value);
        if (FAILED(hr))
            _com_issue_error(hr);
    }
    ~Bstr() { SysFreeString(value); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
};

struct ArrayHolder
{
    SAFEARRAY* array;
    explicit ArrayHolder(SAFEARRAY* a) : array(a) {}
    ~ArrayHolder() { SafeArrayDestroy(array); }
    ArrayHolder(const ArrayHolder&) = delete;
    ArrayHolder& operator=(const ArrayHolder&) = delete;
};
} // namespace

namespace quarnet
{
ApplicationIVeltro::ApplicationIVeltro(IApplication* application) : m_application(application)
{
    if (m_application)
        m_application->AddRef();
}

ApplicationIVeltro::ApplicationIVeltro(const ApplicationIVeltro& other)
    : IRefCounterT<CRefCountMultiThreadModel>(), m_application(other.m_application)
{
    if (m_application)
        m_application->AddRef();
}

ApplicationIVeltro::ApplicationIVeltro(ApplicationIVeltro&& other) noexcept
    : IRefCounterT<CRefCountMultiThreadModel>(), m_application(other.m_application)
{
    other.m_application = nullptr;
}

ApplicationIVeltro::~ApplicationIVeltro()
{
    if (m_application)
        m_application->Release();
}

CString ApplicationIVeltro::GetProgId()
{
    return "iVeltro.Application";
}

int ApplicationIVeltro::IsInstalled()
{
    if (g_installed == -1)
    {
        bool valid = true;
        const std::u16string progId = com::Utf8ToUtf16(GetProgId().str(), &valid);
        CLSID clsid{};
        g_installed = valid && SUCCEEDED(CLSIDFromProgID(progId.c_str(), &clsid)) ? 1 : 0;
    }
    return g_installed;
}

void ApplicationIVeltro::CreateInstance(CRefcountPtr<ApplicationIVeltro>& app)
{
    const CString progId = GetProgId();
    bool valid = true;
    const std::u16string wide = com::Utf8ToUtf16(progId.str(), &valid);
    if (!valid)
        _com_issue_error(E_INVALIDARG);
    CLSID clsid{};
    HRESULT hr = progId.GetLength() > 0 && progId[0] == '{' ? CLSIDFromString(wide.c_str(), &clsid)
                                                            : CLSIDFromProgID(wide.c_str(), &clsid);
    if (FAILED(hr))
        _com_issue_error(hr);
    IUnknown* unknown = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr))
        _com_issue_error(hr);
    hr = OleRun(unknown);
    IApplication* application = nullptr;
    if (SUCCEEDED(hr))
        hr = unknown->QueryInterface(iVeltro::IID_IApplication, reinterpret_cast<void**>(&application));
    unknown->Release();
    if (FAILED(hr))
        _com_issue_error(hr);
    app = new ApplicationIVeltro(application);
    application->Release();
}

IApplication* ApplicationIVeltro::Checked() const
{
    if (m_application == nullptr)
        _com_issue_error(E_POINTER);
    return m_application;
}

int ApplicationIVeltro::IsVisible() const
{
    VARIANT_BOOL visible = VARIANT_FALSE;
    Check(Checked()->get_Visible(&visible), m_application);
    return visible == VARIANT_TRUE ? 1 : 0;
}

void ApplicationIVeltro::SetVisible(int visible) const
{
    Check(Checked()->put_Visible(visible ? VARIANT_TRUE : VARIANT_FALSE), m_application);
}

void ApplicationIVeltro::Open(const std::vector<CString>& paths) const
{
    IApplication* application = Checked();
    if (paths.empty())
        AfxThrowOleException(E_INVALIDARG);
    if (paths.size() > com::kMaxSafeArrayElements)
        AfxThrowOleException(E_OUTOFMEMORY);
    ArrayHolder array(SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(paths.size())));
    if (array.array == nullptr)
        AfxThrowOleException(E_OUTOFMEMORY);
    for (size_t i = 0; i < paths.size(); ++i)
    {
        BSTR text = nullptr;
        HRESULT hr = com::TextToBstr(paths[i].str(), &text);
        if (hr == E_OUTOFMEMORY)
            AfxThrowMemoryException();
        if (FAILED(hr))
            _com_issue_error(hr);
        LONG index = static_cast<LONG>(i);
        hr = SafeArrayPutElement(array.array, &index, text);
        SysFreeString(text);
        if (hr == E_OUTOFMEMORY)
            AfxThrowMemoryException();
        if (FAILED(hr))
            AfxThrowOleException(hr);
    }
    VARIANT files;
    VariantInit(&files);
    const HRESULT copied = SafeArrayCopy(array.array, &files.parray);
    if (FAILED(copied))
        AfxThrowOleException(copied);
    files.vt = VT_ARRAY | VT_BSTR;
    const HRESULT hr = application->Open(files);
    VariantClear(&files);
    Check(hr, application);
}

void ApplicationIVeltro::SetResultPath(const CString& path) const
{
    IApplication* application = Checked();
    Bstr text(path);
    Check(application->put_ResultPath(text.value), application);
}

void ApplicationIVeltro::SetResultFolderPath(const CString& path) const
{
    IApplication* application = Checked();
    Bstr text(path);
    Check(application->put_ResultFolderPath(text.value), application);
}

void ApplicationIVeltro::SetForeground() const
{
    LONG_PTR value = 0;
    Check(Checked()->get_MainWnd(&value), m_application);
    // The window belongs to the application's process, which restores and raises it itself.
    const HWND window = reinterpret_cast<HWND>(value);
    LONG iconic = 0;
    if (SUCCEEDED(com::ActOnWindow(window, com::WindowAction::IsIconic, 0, &iconic)) && iconic)
        com::ActOnWindow(window, com::WindowAction::ShowWindow, kShowRestore, nullptr);
    com::ActOnWindow(window, com::WindowAction::SetForeground, 0, nullptr);
}
} // namespace quarnet

// The library registers as an extension module of the base library while it is loaded.
namespace
{
quarnet::CExtentionModuleEntry g_module("iveltro_interop.dll");
} // namespace
