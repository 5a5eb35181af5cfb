// The automation client of the analysis program, the proxies of its dual interfaces for the
// program's own process, and the library's entry.
#include "korvalis_interop/KorvalisApplication.h"
#include "korvalis_interop/KorvalisSequence.h"

#include "basalt/ExtentionModule.h"
#include "com/ComError.h"
#include "com/ComUtil.h"
#include "com/DispatchProxy.h"
#include "interop_client/AutomationClient.h"

#include <memory>
#include <utility>

using quarnet::interop::Bstr;
using quarnet::Korvalis::IApplication;
using quarnet::Korvalis::IFrameWork;
using quarnet::Korvalis::ISequence;

namespace
{
// The program's members are reached through these when it runs in its own process.
class ApplicationProxy : public quarnet::com::DualProxy<IApplication>
{
public:
    using DualProxy::DualProxy;
    // The template argument true marks the members that carry a VARIANT_BOOL. That type is a plain
    // short to the compiler, so the type alone cannot tell a truth value from a number. A new
    // member with a VARIANT_BOOL needs the mark too.
    STDMETHODIMP get_Visible(VARIANT_BOOL* pVal) override { return PropGet<true>(1, pVal); }
    STDMETHODIMP put_Visible(VARIANT_BOOL newVal) override { return PropPut<true>(1, newVal); }
    STDMETHODIMP get_MainWnd(LONG_PTR* pVal) override { return PropGet(2, pVal); }
    STDMETHODIMP get_DisplayName(BSTR* pVal) override { return PropGet(3, pVal); }
    STDMETHODIMP GetVersion(int* pMajor, int* pMinor, int* pBuild) override
    {
        // The three pointers go as ordinary arguments, in the order of the declaration.
        return Method(4, pMajor, pMinor, pBuild);
    }
    STDMETHODIMP get_ApplicationDirectory(BSTR* pVal) override { return PropGet(5, pVal); }
    STDMETHODIMP get_Sequence(ISequence** pVal) override { return PropGet(6, pVal); }
    STDMETHODIMP get_ActiveFrameWork(IFrameWork** pVal) override { return PropGet(7, pVal); }
};

// The numbers repeat the member ids noted in KorvalisAutomation.h, and nothing makes the compiler
// compare them. A wrong number would reach another member of the server, so both places have to
// change together.
class SequenceProxy : public quarnet::com::DualProxy<ISequence>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP OpenSequence(BSTR path) override { return Method(1, path); }
    STDMETHODIMP OpenFrames(VARIANT frames) override { return Method(2, frames); }
    STDMETHODIMP Clear() override { return Method(3); }
    STDMETHODIMP get_Length(int* pVal) override { return PropGet(4, pVal); }
    STDMETHODIMP get_ActiveFrame(int* pIndex) override { return PropGet(5, pIndex); }
    STDMETHODIMP LoadFrameByIndex(int nIndex) override { return Method(6, nIndex); }
    STDMETHODIMP LoadFrameByPath(BSTR path) override { return Method(7, path); }
    // MethodRet is for a method whose last pointer receives the answer, whereas Method passes its
    // whole list as arguments.
    STDMETHODIMP SupportFrameStorage(VARIANT_BOOL* pbSupport) override { return MethodRet<true>(8, pbSupport); }
    STDMETHODIMP SaveFrameToStorage(IStorage* pStorage) override { return Method(9, pStorage); }
    STDMETHODIMP LoadFrameFromStorage(IStorage* pStorage) override { return Method(10, pStorage); }
};

class FrameWorkProxy : public quarnet::com::DualProxy<IFrameWork>
{
public:
    using DualProxy::DualProxy;
    STDMETHODIMP get_Available(VARIANT_BOOL* pVal) override { return PropGet<true>(1, pVal); }
    STDMETHODIMP get_Path(BSTR* pVal) override { return PropGet(2, pVal); }
    STDMETHODIMP get_Collection(BSTR* pVal) override { return PropGet(3, pVal); }
    STDMETHODIMP SaveCollection(BSTR path) override { return Method(4, path); }
    STDMETHODIMP LoadCollection(BSTR path) override { return Method(5, path); }
    STDMETHODIMP ReplaceTag(BSTR tag, BSTR* pVal) override { return MethodRet(6, tag, pVal); }
    STDMETHODIMP EnumCliparts(LONG nIndex, BSTR* id, VARIANT_BOOL* pbResult) override
    {
        // Only pbResult, the last pointer, is the answer of the call; id is filled as an argument
        // on the way.
        return MethodRet<true>(7, nIndex, id, pbResult);
    }
    STDMETHODIMP SupportClipart(BSTR id, VARIANT_BOOL* pbSupport) override { return MethodRet<true>(8, id, pbSupport); }
    STDMETHODIMP GetClipartInfo(BSTR id, BSTR* pCaption, BSTR* pDesc, LONG* pColorBack, LONG* pColorText, LONG* pWidth,
                                LONG* pHeight, VARIANT_BOOL* pAutoSizeX, VARIANT_BOOL* pAutoSizeY,
                                VARIANT_BOOL* pMultiple) override
    {
        // The order must stay that of the interface: several neighbours have the same pointer
        // type, so two swapped ones would still compile.
        return Method<true>(9, id, pCaption, pDesc, pColorBack, pColorText, pWidth, pHeight, pAutoSizeX, pAutoSizeY,
                            pMultiple);
    }
    STDMETHODIMP TestClipartByID(BSTR id, LONG nIndex, VARIANT_BOOL* pbResult) override
    {
        return MethodRet<true>(10, id, nIndex, pbResult);
    }
    STDMETHODIMP SaveClipartByID(BSTR id, LONG nIndex, BSTR* pPath) override { return Method(11, id, nIndex, pPath); }
};

// The sequence and the framework need proxies as well as the application, since its getters hand
// them out from the other process.
QUARNET_DUAL_PROXY(IApplication, ApplicationProxy)
QUARNET_DUAL_PROXY(ISequence, SequenceProxy)
QUARNET_DUAL_PROXY(IFrameWork, FrameWorkProxy)

// The installation test, made once per process: -1 unknown, 0 or 1.
int g_installed = -1;

// Hands on the called object and its interface id beside the result, which is what COM needs to
// find the error text the object left. A failure leaves as an exception, so the callers use their
// output values right after this call.
void Check(HRESULT hr, IUnknown* object, REFIID iid)
{
    quarnet::interop::CheckCall(hr, object, iid);
}

// Takes over the text: it is copied first and freed afterwards, so the caller must not use or free
// it again. A null text is allowed for SysFreeString, which then does nothing.
CString TakeText(BSTR text)
{
    CString out = quarnet::com::StringFromBstr(text);
    SysFreeString(text);
    return out;
}
} // namespace

namespace quarnet
{
KorvalisApplication::KorvalisApplication(IApplication* application) : m_application(application) {}

// The counter base is built afresh instead of copied, because the references counted on the other
// object do not belong to this one. Only the interface is shared.
KorvalisApplication::KorvalisApplication(const KorvalisApplication& other)
    : IRefCounterT<CRefCountMultiThreadModel>(), m_application(other.m_application)
{
}

// Moves the interface only; the new object starts with its own count, as in the copy.
KorvalisApplication::KorvalisApplication(KorvalisApplication&& other) noexcept
    : IRefCounterT<CRefCountMultiThreadModel>(), m_application(std::move(other.m_application))
{
}

KorvalisApplication::~KorvalisApplication() = default;

CString KorvalisApplication::GetProgId()
{
    return "Korvalis.Application";
}

int KorvalisApplication::IsInstalled()
{
    // The stored answer is not renewed: if the first question gives 0 and the program is
    // registered afterwards, the answer is still 0 until this process ends.
    if (g_installed == -1)
        g_installed = interop::IsProgIdRegistered(GetProgId());
    return g_installed;
}

void KorvalisApplication::CreateInstance(CRefcountPtr<KorvalisApplication>& app)
{
    // The cast holds only because the interface requested by id is the very type it casts to;
    // change both together.
    auto* application =
        static_cast<IApplication*>(interop::CreateRunningInstance(GetProgId(), Korvalis::IID_IApplication));
    // The wrapper takes a reference of its own, so the one received from the creation is given
    // back right after. Releasing before the wrapper exists could end the object.
    app = new KorvalisApplication(application);
    application->Release();
}

// Throws E_POINTER when no interface is held, so the methods can call through the result without a
// test of their own.
IApplication* KorvalisApplication::Checked() const
{
    return m_application.Checked();
}

int KorvalisApplication::IsVisible() const
{
    VARIANT_BOOL visible = VARIANT_FALSE;
    Check(Checked()->get_Visible(&visible), m_application.Get(), Korvalis::IID_IApplication);
    // VARIANT_TRUE is -1, not 1, so the value is translated instead of being returned as it is.
    return visible == VARIANT_TRUE ? 1 : 0;
}

void KorvalisApplication::SetVisible(int visible) const
{
    // Any value but 0 is sent as VARIANT_TRUE: both 1 and 5 arrive as -1.
    Check(Checked()->put_Visible(visible ? VARIANT_TRUE : VARIANT_FALSE), m_application.Get(),
          Korvalis::IID_IApplication);
    if (!visible)
        return;
    // Comes after the program has been told to show itself; when hiding, the window is not even
    // asked for.
    interop::BringToFront(GetMainWnd());
}

HWND KorvalisApplication::GetMainWnd() const
{
    // The window belongs to the program's process; here the handle is just a number made into an
    // HWND.
    LONG_PTR window = 0;
    Check(Checked()->get_MainWnd(&window), m_application.Get(), Korvalis::IID_IApplication);
    return reinterpret_cast<HWND>(window);
}

CString KorvalisApplication::GetDisplayName() const
{
    BSTR name = nullptr;
    Check(Checked()->get_DisplayName(&name), m_application.Get(), Korvalis::IID_IApplication);
    return TakeText(name);
}

void KorvalisApplication::GetVersion(int* major, int* minor, int* build) const
{
    // The pointers go into the call unchecked, so the caller supplies three valid ones.
    Check(Checked()->GetVersion(major, minor, build), m_application.Get(), Korvalis::IID_IApplication);
}

CString KorvalisApplication::GetApplicationDirectory() const
{
    BSTR folder = nullptr;
    Check(Checked()->get_ApplicationDirectory(&folder), m_application.Get(), Korvalis::IID_IApplication);
    return TakeText(folder);
}

void KorvalisApplication::GetSequence(CRefcountPtr<KorvalisSequence>& sequence) const
{
    ISequence* found = nullptr;
    Check(Checked()->get_Sequence(&found), m_application.Get(), Korvalis::IID_IApplication);
    // A call may succeed and still deliver null. Stopping here means the caller never gets a
    // wrapper around nothing, and its sequence pointer keeps the old value.
    if (found == nullptr)
        _com_issue_error(E_POINTER);
    sequence = new KorvalisSequence(found);
    found->Release();
}

KorvalisSequence::KorvalisSequence(ISequence* sequence) : m_sequence(sequence) {}

KorvalisSequence::KorvalisSequence(const KorvalisSequence& other)
    : IRefCounterT<CRefCountMultiThreadModel>(), m_sequence(other.m_sequence)
{
}

KorvalisSequence::KorvalisSequence(KorvalisSequence&& other) noexcept
    : IRefCounterT<CRefCountMultiThreadModel>(), m_sequence(std::move(other.m_sequence))
{
}

KorvalisSequence::~KorvalisSequence() = default;

ISequence* KorvalisSequence::Checked() const
{
    return m_sequence.Checked();
}

void KorvalisSequence::OpenSequenceFile(const CString& path) const
{
    // Fetched before the path is converted, so a wrapper without an interface reports E_POINTER
    // even if the path is bad as well.
    ISequence* sequence = Checked();
    Bstr text(path);
    Check(sequence->OpenSequence(text.value), sequence, Korvalis::IID_ISequence);
}

void KorvalisSequence::OpenImages(const std::vector<CString>& paths) const
{
    ISequence* sequence = Checked();
    // Must live until the call returns: passing the VARIANT by value copies the structure, not the
    // array it points to.
    interop::PathArray frames(paths);
    Check(sequence->OpenFrames(frames.value), sequence, Korvalis::IID_ISequence);
}

void KorvalisSequence::CloseAll() const
{
    ISequence* sequence = Checked();
    Check(sequence->Clear(), sequence, Korvalis::IID_ISequence);
}
} // namespace quarnet

// The library registers as an extension module of the base library while it is loaded.
namespace
{
// The name is the key under which CExtentionModule::Find returns this library.
quarnet::CExtentionModuleEntry g_module("korvalis_interop.dll");
} // namespace
