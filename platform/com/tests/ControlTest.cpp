// A full control as its container sees it: the stock interfaces it answers, quick activation,
// activation in place (the window made at the site's position, moved, painted through the
// control's drawing, destroyed on deactivation) and the class information.
#include "com/AtlCom.h"
#include "com/AtlControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Identifies the test class. The class information test compares with it, and nothing here looks
// it up in a registry.
const CLSID kCLSID_TestControl = {0x6A1F0C2E, 0x3B4D, 0x4E5F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};

// The smallest full control: the base classes supply the interfaces, and the class adds its status
// bits and a drawing routine that records its calls.
class CTestControl : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CTestControl, &kCLSID_TestControl>,
                     public CComControl<CTestControl>
{
public:
    BEGIN_COM_MAP(CTestControl)
    COM_CONTROL_ENTRIES()
    END_COM_MAP()

    DWORD GetControlMiscStatus() const override { return 0x20191; }
    // Draws nothing and notes the device and rectangle it was given, so a test can check what
    // painting passes down. The device handle is not used, so a made-up one will do.
    HRESULT OnDraw(HDC hdc, const RECT& bounds) override
    {
        drawn.push_back({hdc, bounds});
        return S_OK;
    }

    struct Drawing
    {
        HDC hdc;
        RECT bounds;
    };
    // Calls of OnDraw in order. Its size also shows that one painting draws once.
    std::vector<Drawing> drawn;
};

// The container's site of one control: gives its window and the control's position, and logs
// what the control tells it.
class CTestSite final : public IOleClientSite, public IOleInPlaceSite, public IAdviseSink
{
public:
    std::string log;
    // Answer to CanInPlaceActivate; cleared by a test to play a container that refuses.
    bool canActivate = true;
    // A made-up handle that is handed out and compared as the parent, not used as a real window.
    HWND window = reinterpret_cast<HWND>(uintptr_t(0x1234));
    // Left, top, right and bottom, so the control is 100 wide and 50 high.
    RECT position{10, 20, 110, 70};

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        // The class reaches IUnknown through three bases, so identity is fixed to the
        // IOleClientSite one. IOleWindow is answered by IOleInPlaceSite, which derives from it.
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow)
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The result carries a reference for the caller, taken after the refusals so that a failed
        // query changes no count.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; } // lives on the test's stack

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** ppmk) override
    {
        *ppmk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** ppContainer) override
    {
        *ppContainer = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* phwnd) override
    {
        *phwnd = window;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // S_FALSE is a success code, so a control has to compare with S_OK; a FAILED test would take
    // the refusal for consent.
    STDMETHODIMP CanInPlaceActivate() override { return canActivate ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override { return Log("activate;"); }
    STDMETHODIMP OnUIActivate() override { return Log("ui;"); }
    // Gives no frame or document window. Position and clip are the same rectangle, so no part of
    // the control is cut off.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                  LPRECT lprcClipRect, OLEINPLACEFRAMEINFO*) override
    {
        *ppFrame = nullptr;
        *ppDoc = nullptr;
        *lprcPosRect = position;
        *lprcClipRect = position;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return Log("ui-off;"); }
    STDMETHODIMP OnInPlaceDeactivate() override { return Log("deactivate;"); }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IAdviseSink (given to the control, not answered by QueryInterface)
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override {}
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override { log += "view;"; }
    STDMETHODIMP_(void) OnRename(IMoniker*) override {}
    STDMETHODIMP_(void) OnSave() override {}
    STDMETHODIMP_(void) OnClose() override { log += "close;"; }

private:
    // Appends one entry and returns S_OK, so a callback can be a single statement. The entries add
    // up to one string, which lets a test check the order of calls as well as their number.
    HRESULT Log(const char* what)
    {
        log += what;
        return S_OK;
    }
    // Starts at 1 for the test's own hold; reaching 0 destroys nothing.
    ULONG m_refs = 1;
};

// Gives each test a new control that already has its site but no window yet, and takes both apart
// in a fixed order afterwards.
class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CComObject<CTestControl>::CreateInstance(&m_object), S_OK);
        // CreateInstance returns an uncounted object. This reference keeps m_object valid for
        // control() and is given back in TearDown.
        m_object->AddRef();
        ASSERT_EQ(m_object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
        ASSERT_EQ(ole->SetClientSite(&site), S_OK);
    }
    void TearDown() override
    {
        // Closing comes before the site is taken away, because an active control reports its
        // deactivation to the site. The references are dropped last, so the control still exists
        // for both calls.
        ole->Close(0);
        ole->SetClientSite(nullptr);
        ole.Release();
        m_object->Release();
    }
    CTestControl& control() { return *m_object; }
    // Asks the control for an interface and returns it counted. A refusal is noted as a failure
    // with EXPECT, since ASSERT cannot be used in a function that returns a value.
    template <class I> CComPtr<I> Query(const IID& iid)
    {
        CComPtr<I> result;
        EXPECT_EQ(ole->QueryInterface(iid, reinterpret_cast<void**>(&result)), S_OK);
        return result;
    }

    CTestSite site;
    CComPtr<IOleObject> ole;

private:
    CComObject<CTestControl>* m_object = nullptr;
};

// COM identity: whichever interface is asked, its IUnknown must be the same pointer as the one
// reached through IOleObject. Two interfaces alone may differ in address.
TEST_F(ControlTest, AnswersEveryStockInterfaceAsOneObject)
{
    const IID* iids[] = {&IID_IOleObject,
                         &IID_IOleControl,
                         &IID_IOleWindow,
                         &IID_IOleInPlaceObject,
                         &IID_IOleInPlaceObjectWindowless,
                         &IID_IOleInPlaceActiveObject,
                         &IID_IQuickActivate,
                         &IID_IProvideClassInfo,
                         &IID_IProvideClassInfo2,
                         &IID_IViewObject,
                         &IID_IViewObject2,
                         &IID_IViewObjectEx};
    for (const IID* iid : iids)
    {
        CComPtr<IUnknown> answer;
        ASSERT_EQ(ole->QueryInterface(*iid, reinterpret_cast<void**>(&answer)), S_OK);
        CComPtr<IUnknown> identity;
        answer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        CComPtr<IUnknown> expected;
        ole->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&expected));
        EXPECT_EQ(identity, expected);
    }
    CComPtr<IUnknown> none;
    // IDataObject is not among the stock interfaces, so the map must refuse it.
    EXPECT_EQ(ole->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

// Quick activation hands over site and sink and returns the status bits in one call, instead of a
// separate call for each.
TEST_F(ControlTest, QuickActivationTakesSiteAndSinkAndAnswersStatus)
{
    auto quick = Query<IQuickActivate>(IID_IQuickActivate);
    QACONTAINER container{};
    // The size tells the control which fields the caller knows. It must be set before the call, as
    // the refusal below shows.
    container.cbSize = sizeof(container);
    container.pClientSite = &site;
    container.pAdviseSink = &site;
    QACONTROL answer{};
    answer.cbSize = sizeof(answer);
    ASSERT_EQ(quick->QuickActivate(&container, &answer), S_OK);
    EXPECT_EQ(answer.dwMiscStatus, 0x20191u);
    EXPECT_EQ(answer.dwViewStatus, CComControlBase::kViewStatusOpaque | CComControlBase::kViewStatusSolidBackground);
    CComPtr<IOleClientSite> taken;
    ole->GetClientSite(&taken);
    // Compared as IOleClientSite, since the site's other interfaces lie at other addresses within
    // the object.
    EXPECT_EQ(taken.p, static_cast<IOleClientSite*>(&site));
    // The sink given is the view's: a change is told to it while no window shows the control.
    control().FireViewChange();
    EXPECT_EQ(site.log, "view;");

    // Extents are in hundredths of a millimetre, so this is 25.4 by 12.7 mm. The control must keep
    // them as given.
    SIZEL extent{2540, 1270};
    EXPECT_EQ(quick->SetContentExtent(&extent), S_OK);
    SIZEL back{};
    EXPECT_EQ(quick->GetContentExtent(&back), S_OK);
    EXPECT_EQ(back.cx, 2540);
    EXPECT_EQ(back.cy, 1270);

    // A container of an older, smaller description is refused; so are missing arguments.
    container.cbSize = sizeof(container) - 4;
    EXPECT_EQ(quick->QuickActivate(&container, &answer), E_INVALIDARG);
    EXPECT_EQ(quick->QuickActivate(nullptr, &answer), E_POINTER);
}

// Follows one window through its life: none before activation, then made, moved, painted, marked
// again, given the user interface and destroyed. The site's log shows what the container was told
// on the way.
TEST_F(ControlTest, InPlaceActivationMakesTheWindowAndDeactivationDestroysIt)
{
    auto inPlace = Query<IOleInPlaceObjectWindowless>(IID_IOleInPlaceObjectWindowless);
    HWND window = nullptr;
    EXPECT_EQ(inPlace->GetWindow(&window), E_FAIL);

    // No rectangle or parent is passed, so both come from the site: GetWindow gives the parent,
    // GetWindowContext the position.
    ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(site.log, "activate;");
    ASSERT_EQ(inPlace->GetWindow(&window), S_OK);
    ASSERT_TRUE(quarnet::com::IsControlWindow(window));
    EXPECT_EQ(quarnet::com::GetControlWindowParent(window), site.window);
    EXPECT_TRUE(quarnet::com::IsControlWindowVisible(window));
    RECT rect{};
    ASSERT_TRUE(quarnet::com::GetControlWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 10);
    // Left 10 and bottom 70 are the edges in site.position, which shows that the rectangle was
    // taken over unchanged.
    EXPECT_EQ(rect.bottom, 70);
    // The active object answers the same window.
    HWND active = nullptr;
    Query<IOleInPlaceActiveObject>(IID_IOleInPlaceActiveObject)->GetWindow(&active);
    EXPECT_EQ(active, window);

    // The container moves it; painting draws the control into the window's client area.
    const RECT moved{0, 0, 40, 30};
    EXPECT_EQ(inPlace->SetObjectRects(&moved, &moved), S_OK);
    // Made-up device handle; it is passed through to OnDraw, which notes it and no more.
    const HDC dc = reinterpret_cast<HDC>(uintptr_t(0x42));
    EXPECT_TRUE(quarnet::com::ControlWindowNeedsPainting(window));
    ASSERT_TRUE(quarnet::com::PaintControlWindow(window, dc));
    // Moving the window marked it for painting but did not draw; the one entry comes from
    // PaintControlWindow.
    ASSERT_EQ(control().drawn.size(), 1u);
    EXPECT_EQ(control().drawn[0].hdc, dc);
    EXPECT_EQ(control().drawn[0].bounds.right, 40);
    EXPECT_EQ(control().drawn[0].bounds.bottom, 30);
    // Painting cleared the mark, so when it is found set again below, the view change must have
    // caused it.
    EXPECT_FALSE(quarnet::com::ControlWindowNeedsPainting(window));
    // A change of the view while the window shows it marks the window, and tells no view sink.
    Query<IViewObjectEx>(IID_IViewObjectEx)->SetAdvise(DVASPECT_CONTENT, 0, &site);
    control().FireViewChange();
    EXPECT_TRUE(quarnet::com::ControlWindowNeedsPainting(window));
    // Unchanged although the site is now the view's sink: while a window shows the control,
    // repainting it takes the place of the notice.
    EXPECT_EQ(site.log, "activate;");

    // Activating for the user adds the user interface once; a second activation makes no second
    // window.
    ASSERT_EQ(ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &site, 0, nullptr, nullptr), S_OK);
    HWND again = nullptr;
    inPlace->GetWindow(&again);
    EXPECT_EQ(again, window);
    EXPECT_EQ(site.log, "activate;ui;");

    // The user interface is given up before the place, so the site hears ui-off ahead of
    // deactivate.
    ASSERT_EQ(inPlace->InPlaceDeactivate(), S_OK);
    EXPECT_EQ(site.log, "activate;ui;ui-off;deactivate;");
    EXPECT_FALSE(quarnet::com::IsControlWindow(window));
    // The old handle no longer names a control window, so painting through it is refused and draws
    // nothing.
    EXPECT_FALSE(quarnet::com::PaintControlWindow(window, dc));
    EXPECT_EQ(inPlace->GetWindow(&window), E_FAIL);
    EXPECT_EQ(inPlace->SetObjectRects(&moved, &moved), OLE_E_NOT_INPLACEACTIVE);
}

TEST_F(ControlTest, ActivationRefusedOrClosedLeavesNoWindow)
{
    site.canActivate = false;
    // The site's S_FALSE ends the activation before a window is made, and the caller sees it as
    // E_FAIL.
    EXPECT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(control().GetControlWindow(), nullptr);
    EXPECT_EQ(ole->DoVerb(OLEIVERB_OPEN, nullptr, &site, 0, nullptr, nullptr), E_NOTIMPL);

    // Closing deactivates and tells the object's sinks; a sink let go is told nothing.
    site.canActivate = true;
    // Showing activates in place without the user interface, which is why no ui-off appears in the
    // log at the end.
    ASSERT_EQ(ole->DoVerb(OLEIVERB_SHOW, nullptr, &site, 0, nullptr, nullptr), S_OK);
    const HWND window = control().GetControlWindow();
    ASSERT_TRUE(quarnet::com::IsControlWindow(window));
    DWORD first = 0, second = 0;
    ASSERT_EQ(ole->Advise(&site, &first), S_OK);
    // The same sink may be connected twice; the two connections have cookies of their own and are
    // let go separately.
    ASSERT_EQ(ole->Advise(&site, &second), S_OK);
    EXPECT_EQ(ole->Unadvise(second), S_OK);
    EXPECT_EQ(ole->Unadvise(second), OLE_E_NOCONNECTION);
    // Drops the entry left by the activation, so that the comparison below covers closing alone.
    site.log.clear();
    EXPECT_EQ(ole->Close(0), S_OK);
    EXPECT_FALSE(quarnet::com::IsControlWindow(window));
    // Deactivation is reported before the close. The word close appears once although the sink was
    // connected twice, because the second connection was given up.
    EXPECT_EQ(site.log, "deactivate;close;");
}

TEST_F(ControlTest, ClassInfoNamesTheClassAndNoEventSource)
{
    CLSID clsid{};
    EXPECT_EQ(ole->GetUserClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kCLSID_TestControl);
    auto info = Query<IProvideClassInfo2>(IID_IProvideClassInfo2);
    // Starts as a real identifier, so the check for GUID_NULL proves that the failing call cleared
    // it.
    GUID source = kCLSID_TestControl;
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), E_FAIL);
    EXPECT_EQ(source, GUID_NULL);
    // A made-up pointer that is never followed. The failing call must overwrite it with null, so
    // that a caller cannot release a wrong address.
    ITypeInfo* type = reinterpret_cast<ITypeInfo*>(uintptr_t(1));
    EXPECT_EQ(info->GetClassInfo(&type), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(type, nullptr);
    DWORD status = 0;
    EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    // The number that GetControlMiscStatus returns, reached here through IOleObject; quick
    // activation reports the same one.
    EXPECT_EQ(status, 0x20191u);
}
} // namespace
