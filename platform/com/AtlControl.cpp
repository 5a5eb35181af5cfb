/*
 * Answers an OLE container's calls on a control: activation, extents, advising, drawing and quick
 * activation. Control windows are not system windows but records in one process-wide table under a
 * mutex, and their HWND is just the table key. A client site must be set first; DoVerb then leads
 * through InPlaceActivate, which negotiates with the site and adds a record, and InPlaceDeactivate
 * takes the record out again. The free functions in quarnet::com let the host read those records
 * and have them painted. A change in the control either marks its record for painting or, while it
 * is not active, goes to the view sink.
 */
#include "com/AtlControl.h"

#include "com/HResult.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

// QueryInterface compares interface IDs by value, so these must match the published ones bit for
// bit.
const IID IID_IOleWindow = {0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IOleInPlaceObject = {0x00000113, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IOleInPlaceObjectWindowless = {
    0x1C2056CC, 0x5EF4, 0x101B, {0x8B, 0xC8, 0x00, 0xAA, 0x00, 0x3E, 0x3B, 0x29}};
const IID IID_IOleInPlaceActiveObject = {0x00000117, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IOleInPlaceSite = {0x00000119, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IOleControl = {0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IQuickActivate = {0xCF51ED10, 0x62FE, 0x11CF, {0xBF, 0x86, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0x36}};
const IID IID_IProvideClassInfo = {0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IProvideClassInfo2 = {0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

namespace
{
struct ControlWindow
{
    // A plain pointer that holds no reference; the control's destructor and InPlaceDeactivate take
    // the record out of the table.
    CComControlBase* control;
    HWND parent;
    RECT rect;
    bool visible;
    // Starts true so that a new window gets its first drawing; FireViewChange sets it again and
    // PaintControlWindow clears it.
    bool needsPainting = true;
};

// Handles of control windows lie in a range of their own, apart from the windowing layer's small
// numbers, and are never given twice.
constexpr uintptr_t kFirstHandle = 0x7C000000u;

struct ControlWindows
{
    // Guards both the map and the handle counter. It is not recursive, so code that holds it must
    // not call another function that takes it.
    std::mutex lock;
    std::map<uintptr_t, ControlWindow> windows;
    uintptr_t next = kFirstHandle;
};

ControlWindows& Windows()
{
    // Built on first use, so the table is ready even for a control created during static
    // initialisation.
    static ControlWindows windows;
    return windows;
}

// Hands out the next number as the handle: the first window gets 0x7C000000, the second
// 0x7C000001, even if the first is already gone. A stale handle therefore finds no record instead
// of someone else's.
HWND CreateControlWindow(CComControlBase* control, HWND parent, const RECT& rect, DWORD style)
{
    ControlWindows& all = Windows();
    std::lock_guard<std::mutex> guard(all.lock);
    const uintptr_t handle = all.next++;
    // The window starts visible only if this bit is set in the style.
    all.windows[handle] = ControlWindow{control, parent, rect, (style & 0x10000000L) != 0, true};
    return reinterpret_cast<HWND>(handle);
}

// Erasing a handle that is unknown or already gone does nothing, so a repeated call does no harm.
void DestroyControlWindow(HWND window)
{
    ControlWindows& all = Windows();
    std::lock_guard<std::mutex> guard(all.lock);
    all.windows.erase(reinterpret_cast<uintptr_t>(window));
}

// Runs the work on the record while the lock is held and returns false, without running it, for an
// unknown handle. The work must stay short and must not reach this table again or call into a
// control or a site, since either could ask for the same lock and hang. The reference it gets is
// good only during the call.
template <class Work> bool WithWindow(HWND window, Work work)
{
    ControlWindows& all = Windows();
    std::lock_guard<std::mutex> guard(all.lock);
    const auto found = all.windows.find(reinterpret_cast<uintptr_t>(window));
    if (found == all.windows.end())
        return false;
    work(found->second);
    return true;
}
} // namespace

namespace quarnet::com
{
bool IsControlWindow(HWND window)
{
    return WithWindow(window, [](ControlWindow&) {});
}

// Returns false for a null rect or an unknown handle and leaves the output untouched in both
// cases. The rectangle is in the coordinates the site gave, not moved to the origin.
bool GetControlWindowRect(HWND window, RECT* rect)
{
    return rect && WithWindow(window, [&](ControlWindow& w) { *rect = w.rect; });
}

bool IsControlWindowVisible(HWND window)
{
    bool visible = false;
    return WithWindow(window, [&](ControlWindow& w) { visible = w.visible; }) && visible;
}

// Null means either an unknown handle or a window created without a parent; IsControlWindow tells
// the two apart.
HWND GetControlWindowParent(HWND window)
{
    HWND parent = nullptr;
    WithWindow(window, [&](ControlWindow& w) { parent = w.parent; });
    return parent;
}

bool ControlWindowNeedsPainting(HWND window)
{
    bool needs = false;
    return WithWindow(window, [&](ControlWindow& w) { needs = w.needsPainting; }) && needs;
}

// Copies what it needs under the lock, then has the control draw in coordinates that start at
// zero. A window at left 10, top 20, right 110, bottom 70 is drawn into 0, 0, 100, 50. The result
// is true only if the handle is known, a device context is given and OnDraw succeeds.
bool PaintControlWindow(HWND window, HDC hdc)
{
    CComControlBase* control = nullptr;
    RECT client{};
    if (!WithWindow(window,
                    [&](ControlWindow& w)
                    {
                        control = w.control;
                        // Cleared before the drawing, so that a change fired while OnDraw runs
                        // sets the mark again and is not lost.
                        w.needsPainting = false;
                        client = RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
                    }))
        return false;
    // Drawn outside the lock: the drawing may itself ask for windows.
    return hdc && SUCCEEDED(control->OnDraw(hdc, client));
}
} // namespace quarnet::com

// ---------------------------------------------------------------------------------------------

CComControlBase::CComControlBase() = default;

// Removes the record, which would otherwise keep pointing at a destroyed control. The site gets no
// notice here; that happens only through InPlaceDeactivate.
CComControlBase::~CComControlBase()
{
    if (m_window)
        DestroyControlWindow(m_window);
}

LONG CComControlBase::ClampExtent(LONG value)
{
    // Negative sizes become 0 and anything above kMaxExtent becomes kMaxExtent, so the stored
    // extent stays within that range.
    return std::clamp<LONG>(value, 0, kMaxExtent);
}

void CComControlBase::FireViewChange()
{
    // An active control is repainted through its own window, so the container's view sink is told
    // only when there is none.
    if (m_inPlaceActive && m_window)
    {
        WithWindow(m_window, [](ControlWindow& w) { w.needsPainting = true; });
        return;
    }
    // The index -1 stands for the whole view rather than one piece of it.
    if (m_spAdviseSink)
        m_spAdviseSink->OnViewChange(DVASPECT_CONTENT, -1);
}

STDMETHODIMP CComControlBase::SetClientSite(IOleClientSite* pClientSite)
{
    m_spClientSite = pClientSite;
    return S_OK;
}

STDMETHODIMP CComControlBase::GetClientSite(IOleClientSite** ppClientSite)
{
    if (ppClientSite == nullptr)
        return E_POINTER;
    *ppClientSite = m_spClientSite;
    // The caller receives its own reference and must release it. With no site set, the result is
    // null and still S_OK.
    if (m_spClientSite)
        m_spClientSite->AddRef();
    return S_OK;
}

STDMETHODIMP CComControlBase::Close(DWORD)
{
    // Comes first, so that sinks hear of the closing when the window is gone and the site has been
    // told of the deactivation.
    InPlaceDeactivate();
    // The sinks are told before they are let go; a sink may unadvise while told.
    const std::vector<OleSink> sinks = m_oleSinks;
    for (const OleSink& s : sinks)
        s.sink->OnClose();
    return S_OK;
}

STDMETHODIMP CComControlBase::GetMoniker(DWORD, DWORD, IMoniker** ppmk)
{
    if (ppmk)
        *ppmk = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CComControlBase::GetClipboardData(DWORD, IDataObject** ppDataObject)
{
    if (ppDataObject)
        *ppDataObject = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CComControlBase::DoVerb(LONG iVerb, void*, IOleClientSite* pActiveSite, LONG, void* hwndParent,
                                     LPCRECT lprcPosRect)
{
    // A site that is already set wins; the one passed with the verb only fills a gap.
    if (pActiveSite && !m_spClientSite)
        SetClientSite(pActiveSite);
    switch (iVerb)
    {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_INPLACEACTIVATE:
        return InPlaceActivate(iVerb, static_cast<HWND>(hwndParent), lprcPosRect);
    case OLEIVERB_HIDE:
        // Hiding gives up the UI but keeps the control in-place active with its window, so a later
        // show verb only turns visibility back on without asking the site again.
        UIDeactivate();
        if (m_window)
            WithWindow(m_window, [](ControlWindow& w) { w.visible = false; });
        return S_OK;
    default:
        return E_NOTIMPL; // no window of its own to open, no property pages
    }
}

// Activates on the first call and afterwards only adds what is missing: UI activation for the
// verbs that ask for it, and visibility. No member changes until the site has agreed, so a refusal
// leaves the control inactive.
HRESULT CComControlBase::InPlaceActivate(LONG verb, HWND parent, LPCRECT position)
{
    if (!m_spClientSite)
        return E_UNEXPECTED;
    if (!m_inPlaceActive)
    {
        CComPtr<IOleInPlaceSite> site;
        m_spClientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site));
        if (!site)
            return E_NOINTERFACE;
        // Compared with S_OK because S_FALSE, the answer for no, would pass a SUCCEEDED test.
        if (site->CanInPlaceActivate() != S_OK)
            return E_FAIL;
        HRESULT hr = site->OnInPlaceActivate();
        if (FAILED(hr))
            return hr;
        HWND siteWindow = nullptr;
        // The site's window takes precedence; the parent passed with the verb is used only if the
        // site has none to give.
        if (SUCCEEDED(site->GetWindow(&siteWindow)) && siteWindow)
            parent = siteWindow;
        CComPtr<IOleInPlaceFrame> frame;
        CComPtr<IOleInPlaceUIWindow> document;
        RECT pos = position ? *position : RECT{};
        RECT clip = pos;
        OLEINPLACEFRAMEINFO frameInfo{};
        // The size must be filled in before the call, since the container reads it to know the
        // structure's layout.
        frameInfo.cb = sizeof(frameInfo);
        // On success the container's rectangle replaces the caller's. A failed call may have
        // written into pos, so the caller's rectangle is put back if there was one.
        if (FAILED(site->GetWindowContext(&frame, &document, &pos, &clip, &frameInfo)) && position)
            pos = *position;
        m_spInPlaceSite = site;
        m_inPlaceActive = true;
        m_window = CreateControlWindow(this, parent, pos, kWindowStyle);
    }
    if ((verb == OLEIVERB_PRIMARY || verb == OLEIVERB_UIACTIVATE) && !m_uiActive)
    {
        // Set before the site is told, so that a call coming back from OnUIActivate does not
        // announce the UI activation twice.
        m_uiActive = true;
        m_spInPlaceSite->OnUIActivate();
    }
    // Checked again because the site may have deactivated the control during OnUIActivate.
    if (m_window)
        WithWindow(m_window, [](ControlWindow& w) { w.visible = true; });
    return S_OK;
}

STDMETHODIMP CComControlBase::EnumVerbs(IEnumOLEVERB** ppEnumOleVerb)
{
    if (ppEnumOleVerb)
        *ppEnumOleVerb = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CComControlBase::GetUserClassID(CLSID* pClsid)
{
    if (pClsid == nullptr)
        return E_POINTER;
    *pClsid = GetControlClassID();
    return S_OK;
}

STDMETHODIMP CComControlBase::GetUserType(DWORD, LPOLESTR* pszUserType)
{
    if (pszUserType)
        *pszUserType = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CComControlBase::SetExtent(DWORD dwDrawAspect, SIZEL* psizel)
{
    if (dwDrawAspect != DVASPECT_CONTENT)
        return E_FAIL;
    if (psizel == nullptr)
        return E_POINTER;
    m_sizeExtent = SIZEL{ClampExtent(psizel->cx), ClampExtent(psizel->cy)};
    // Set even when the new size equals the old one.
    m_requiresSave = true;
    return S_OK;
}

STDMETHODIMP CComControlBase::GetExtent(DWORD dwDrawAspect, SIZEL* psizel)
{
    if (dwDrawAspect != DVASPECT_CONTENT)
        return E_FAIL;
    if (psizel == nullptr)
        return E_POINTER;
    *psizel = m_sizeExtent;
    return S_OK;
}

STDMETHODIMP CComControlBase::Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection)
{
    if (pdwConnection == nullptr)
        return E_POINTER;
    *pdwConnection = 0;
    if (pAdvSink == nullptr)
        return E_INVALIDARG;
    // The same sink may be added twice; each entry gets its own cookie and needs its own Unadvise.
    // The cookie counter only moves forward, so removing an entry does not free its number for the
    // next.
    m_oleSinks.push_back(OleSink{m_nextCookie, CComPtr<IAdviseSink>(pAdvSink)});
    *pdwConnection = m_nextCookie++;
    return S_OK;
}

STDMETHODIMP CComControlBase::Unadvise(DWORD dwConnection)
{
    const auto found =
        std::find_if(m_oleSinks.begin(), m_oleSinks.end(), [&](const OleSink& s) { return s.cookie == dwConnection; });
    if (found == m_oleSinks.end())
        return OLE_E_NOCONNECTION;
    m_oleSinks.erase(found);
    return S_OK;
}

STDMETHODIMP CComControlBase::EnumAdvise(IEnumSTATDATA** ppenumAdvise)
{
    if (ppenumAdvise)
        *ppenumAdvise = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CComControlBase::GetMiscStatus(DWORD, DWORD* pdwStatus)
{
    if (pdwStatus == nullptr)
        return E_POINTER;
    *pdwStatus = GetControlMiscStatus();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

STDMETHODIMP CComControlBase::GetWindow(HWND* phwnd)
{
    if (phwnd == nullptr)
        return E_POINTER;
    *phwnd = m_window;
    // The output is written in both cases: without a window the caller gets null together with
    // E_FAIL.
    return m_window ? S_OK : E_FAIL;
}

// Undoes InPlaceActivate in reverse: UI first, then the window, then the site. Calling it on an
// inactive control is harmless and returns S_OK.
STDMETHODIMP CComControlBase::InPlaceDeactivate()
{
    if (!m_inPlaceActive)
        return S_OK;
    // Must run while m_spInPlaceSite is still set, because it tells the site through that pointer.
    UIDeactivate();
    m_inPlaceActive = false;
    if (m_window)
    {
        DestroyControlWindow(m_window);
        m_window = nullptr;
    }
    // The local copy keeps the site alive for the last call. The members are cleared beforehand,
    // so a call back from the site finds the control inactive and returns early.
    const CComPtr<IOleInPlaceSite> site = m_spInPlaceSite;
    m_spInPlaceSite.Release();
    if (site)
        site->OnInPlaceDeactivate();
    return S_OK;
}

STDMETHODIMP CComControlBase::UIDeactivate()
{
    if (!m_uiActive)
        return S_OK;
    // Cleared before the site is told, so a nested call ends at the check above.
    m_uiActive = false;
    if (m_spInPlaceSite)
        m_spInPlaceSite->OnUIDeactivate(FALSE);
    return S_OK;
}

// Takes only the position; the clipping rectangle is ignored. A control that is active but has no
// window accepts the call without storing anything.
STDMETHODIMP CComControlBase::SetObjectRects(LPCRECT lprcPosRect, LPCRECT)
{
    if (lprcPosRect == nullptr)
        return E_POINTER;
    if (!m_window)
        return m_inPlaceActive ? S_OK : OLE_E_NOT_INPLACEACTIVE;
    WithWindow(m_window, [&](ControlWindow& w) { w.rect = *lprcPosRect; });
    return S_OK;
}

STDMETHODIMP CComControlBase::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* plResult)
{
    if (plResult)
        *plResult = 0;
    return S_FALSE; // handled by the control's window, never windowless
}

STDMETHODIMP CComControlBase::GetDropTarget(IDropTarget** ppDropTarget)
{
    if (ppDropTarget)
        *ppDropTarget = nullptr;
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------------------------

STDMETHODIMP CComControlBase::GetControlInfo(CONTROLINFO* pCI)
{
    if (pCI == nullptr)
        return E_POINTER;
    // No mnemonics, no accelerators.
    pCI->hAccel = nullptr;
    pCI->cAccel = 0;
    pCI->dwFlags = 0;
    return S_OK;
}

STDMETHODIMP CComControlBase::FreezeEvents(BOOL bFreeze)
{
    // Counts nested freezes and never drops below zero: freeze, freeze, thaw leaves 1, and two
    // more thaws leave 0.
    m_freezeEvents += bFreeze ? 1 : (m_freezeEvents > 0 ? -1 : 0);
    return S_OK;
}

// Does in one call what a container would otherwise do in several: sets the site and view sink and
// reports both status values. Of the container's data, only the site and the view sink are used.
STDMETHODIMP CComControlBase::QuickActivate(QACONTAINER* pQaContainer, QACONTROL* pQaControl)
{
    if (pQaContainer == nullptr || pQaControl == nullptr)
        return E_POINTER;
    // Both structures must be at least as large as the ones known here, or the accesses below
    // would run past their end.
    if (pQaContainer->cbSize < sizeof(QACONTAINER) || pQaControl->cbSize < sizeof(QACONTROL))
        return E_INVALIDARG;
    // Saved because the reset below wipes the caller's size along with the other fields.
    const ULONG size = pQaControl->cbSize;
    *pQaControl = QACONTROL{};
    pQaControl->cbSize = size;
    HRESULT hr = SetClientSite(pQaContainer->pClientSite);
    if (FAILED(hr))
        return hr;
    // Without a sink in the container's data, one set earlier stays in place.
    if (pQaContainer->pAdviseSink)
        SetAdvise(DVASPECT_CONTENT, 0, pQaContainer->pAdviseSink);
    GetMiscStatus(DVASPECT_CONTENT, &pQaControl->dwMiscStatus);
    GetViewStatus(&pQaControl->dwViewStatus);
    return S_OK;
}

STDMETHODIMP CComControlBase::SetContentExtent(LPSIZEL pSizel)
{
    return SetExtent(DVASPECT_CONTENT, pSizel);
}

STDMETHODIMP CComControlBase::GetContentExtent(LPSIZEL pSizel)
{
    return GetExtent(DVASPECT_CONTENT, pSizel);
}

STDMETHODIMP CComControlBase::GetClassInfo(ITypeInfo** ppTI)
{
    if (ppTI == nullptr)
        return E_POINTER;
    *ppTI = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
}

STDMETHODIMP CComControlBase::GetGUID(DWORD, GUID* pGUID)
{
    if (pGUID == nullptr)
        return E_POINTER;
    *pGUID = GUID_NULL;
    return E_FAIL;
}

// ---------------------------------------------------------------------------------------------

STDMETHODIMP CComControlBase::Draw(DWORD dwDrawAspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdcDraw,
                                   LPCRECTL lprcBounds, LPCRECTL, BOOL (*)(ULONG_PTR), ULONG_PTR)
{
    if (dwDrawAspect != DVASPECT_CONTENT)
        return kBadAspect;
    if (!hdcDraw || !lprcBounds)
        return E_INVALIDARG;
    // Draws straight into the container's device context at the given bounds, so it needs neither
    // activation nor a window.
    return OnDrawAdvanced(hdcDraw, RECT{lprcBounds->left, lprcBounds->top, lprcBounds->right, lprcBounds->bottom});
}

STDMETHODIMP CComControlBase::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** ppColorSet)
{
    if (ppColorSet)
        *ppColorSet = nullptr;
    return S_FALSE; // no palette of its own
}

// Holds one view sink at a time: a new one replaces the last, and null ends the notices. The sinks
// added through Advise are kept apart from it.
STDMETHODIMP CComControlBase::SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink)
{
    m_spAdviseSink = pAdvSink;
    m_viewAspects = aspects;
    m_viewAdvf = advf;
    return S_OK;
}

STDMETHODIMP CComControlBase::GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink)
{
    // Each output is optional, so a caller may ask for just one of them.
    if (pAspects)
        *pAspects = m_viewAspects;
    if (pAdvf)
        *pAdvf = m_viewAdvf;
    if (ppAdvSink)
    {
        *ppAdvSink = m_spAdviseSink;
        // The caller receives its own reference to the sink and must release it.
        if (*ppAdvSink)
            (*ppAdvSink)->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CComControlBase::GetExtent(DWORD dwDrawAspect, LONG, DVTARGETDEVICE*, LPSIZEL lpsizel)
{
    return GetExtent(dwDrawAspect, lpsizel);
}

// Promises an opaque, solid background, so a container may skip painting what lies behind. The
// control's drawing must therefore cover its whole rectangle.
STDMETHODIMP CComControlBase::GetViewStatus(DWORD* pdwStatus)
{
    if (!pdwStatus)
        return E_POINTER;
    *pdwStatus = kViewStatusOpaque | kViewStatusSolidBackground;
    return S_OK;
}

STDMETHODIMP CComControlBase::QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG, DWORD* pHitResult)
{
    if (!pRectBounds || !pHitResult)
        return E_POINTER;
    if (dwAspect != DVASPECT_CONTENT)
        return kBadAspect;
    // Left and top belong to the rectangle, right and bottom do not: with left 0 and right 100, x
    // = 99 can hit and x = 100 misses. A miss is still S_OK, with 0 as the result.
    const RECT& r = *pRectBounds;
    *pHitResult =
        ptlLoc.x >= r.left && ptlLoc.x < r.right && ptlLoc.y >= r.top && ptlLoc.y < r.bottom ? kHitResultHit : 0;
    return S_OK;
}
