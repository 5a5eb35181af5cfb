// The client of the outside stitching application, the proxy of its dual interface for the
// application's own process, and the library's entry.
#include "iveltro_interop/ApplicationIVeltro.h"

#include "basalt/ExtentionModule.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "interop_client/AutomationClient.h"

#include <utility>

using quarnet::interop::Bstr;
using quarnet::iVeltro::IApplication;

namespace
{
// Each override passes its argument on under the member id listed beside that member in
// IveltroAutomation.h. The two lists must stay in step, as a wrong id would reach another member
// of the server.
class ApplicationProxy : public quarnet::com::DualProxy<IApplication>
{
public:
    using DualProxy::DualProxy;
    // VARIANT_BOOL is a plain short to C++, so its type alone cannot tell a truth value from a
    // 16-bit integer; only the two Visible calls pass the extra true.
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
    quarnet::interop::CheckCall(hr, object, quarnet::iVeltro::IID_IApplication);
}
} // namespace

namespace quarnet
{
ApplicationIVeltro::ApplicationIVeltro(IApplication* application) : m_application(application) {}

// The copy shares the server's object and adds a reference to it, while its own reference count
// starts afresh instead of being copied.
ApplicationIVeltro::ApplicationIVeltro(const ApplicationIVeltro& other)
    : IRefCounterT<CRefCountMultiThreadModel>(), m_application(other.m_application)
{
}

// Leaves other without an interface, so its later calls throw E_POINTER from Checked.
ApplicationIVeltro::ApplicationIVeltro(ApplicationIVeltro&& other) noexcept
    : IRefCounterT<CRefCountMultiThreadModel>(), m_application(std::move(other.m_application))
{
}

ApplicationIVeltro::~ApplicationIVeltro() = default;

CString ApplicationIVeltro::GetProgId()
{
    return "iVeltro.Application";
}

int ApplicationIVeltro::IsInstalled()
{
    // -1 means not asked yet. A 0 is kept as well, so a registration made after the first call
    // goes unnoticed until the process restarts.
    if (g_installed == -1)
        g_installed = interop::IsProgIdRegistered(GetProgId());
    return g_installed;
}

void ApplicationIVeltro::CreateInstance(CRefcountPtr<ApplicationIVeltro>& app)
{
    // The answer is an untyped pointer, so the cast holds only while the requested iid is the one
    // of IApplication.
    auto* application =
        static_cast<IApplication*>(interop::CreateRunningInstance(GetProgId(), iVeltro::IID_IApplication));
    app = new ApplicationIVeltro(application);
    // The new client took its own reference, so the one from CreateRunningInstance is given back
    // here, and only after the client holds its own.
    application->Release();
}

IApplication* ApplicationIVeltro::Checked() const
{
    return m_application.Checked();
}

int ApplicationIVeltro::IsVisible() const
{
    VARIANT_BOOL visible = VARIANT_FALSE;
    Check(Checked()->get_Visible(&visible), m_application.Get());
    // VARIANT_TRUE is -1, not 1; a value other than -1 reads as not visible.
    return visible == VARIANT_TRUE ? 1 : 0;
}

void ApplicationIVeltro::SetVisible(int visible) const
{
    Check(Checked()->put_Visible(visible ? VARIANT_TRUE : VARIANT_FALSE), m_application.Get());
}

void ApplicationIVeltro::Open(const std::vector<CString>& paths) const
{
    // Checked comes first, so a moved-from client throws E_POINTER before the array is built.
    IApplication* application = Checked();
    interop::PathArray files(paths);
    Check(application->Open(files.value), application);
}

void ApplicationIVeltro::SetResultPath(const CString& path) const
{
    IApplication* application = Checked();
    // Lives until the function ends, so the text is valid during the call and is freed even when
    // Check throws.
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
    Check(Checked()->get_MainWnd(&value), m_application.Get());
    interop::BringToFront(reinterpret_cast<HWND>(value));
}
} // namespace quarnet

// The library registers as an extension module of the base library while it is loaded.
namespace
{
quarnet::CExtentionModuleEntry g_module("iveltro_interop.dll");
} // namespace
