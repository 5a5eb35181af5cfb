#pragma once
// The full-control layer: what a control needs to live in a container's document, in place or as
// a picture. The container finds the control's site, extent and status through IOleObject, makes
// it active in place through DoVerb (the control then gets a window, a child of the container's,
// at the position the in-place site gives, and loses it when deactivated), quickly activates it in
// one call (IQuickActivate), asks for its class (IProvideClassInfo2) and has it draw itself
// (IViewObjectEx). A control derives from CComControl and supplies its drawing (OnDraw), its class
// and its status bits.
//
// This process has no windowing system of its own: a control's window is a record of this layer
// (a handle, the parent, the position and whether it shows) that the container positions and
// paints through PaintControlWindow, which draws the control into its client area.

#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "com/OleContainer.h"

#include <vector>

struct MSG;

extern const IID IID_IOleWindow;
extern const IID IID_IOleInPlaceObject;
extern const IID IID_IOleInPlaceObjectWindowless;
extern const IID IID_IOleInPlaceActiveObject;
extern const IID IID_IOleInPlaceSite;
extern const IID IID_IOleControl;
extern const IID IID_IQuickActivate;
extern const IID IID_IProvideClassInfo;
extern const IID IID_IProvideClassInfo2;

// Verbs of DoVerb.
enum OLEIVERB : LONG
{
    OLEIVERB_PRIMARY = 0,
    OLEIVERB_SHOW = -1,
    OLEIVERB_OPEN = -2,
    OLEIVERB_HIDE = -3,
    OLEIVERB_UIACTIVATE = -4,
    OLEIVERB_INPLACEACTIVATE = -5
};
#define OLEOBJ_S_INVALIDVERB ((HRESULT)0x00040181L)
#define OLE_E_NOT_INPLACEACTIVE ((HRESULT)0x80040010L)
#define GUIDKIND_DEFAULT_SOURCE_DISP_IID 1

// Opaque: only passed through.
struct IOleInPlaceUIWindow : public IUnknown
{
protected:
    ~IOleInPlaceUIWindow() = default;
};
struct IOleInPlaceFrame : public IOleInPlaceUIWindow
{
protected:
    ~IOleInPlaceFrame() = default;
};
struct IDropTarget : public IUnknown
{
protected:
    ~IDropTarget() = default;
};

struct OLEINPLACEFRAMEINFO
{
    UINT cb;
    BOOL fMDIApp;
    HWND hwndFrame;
    void* haccel;
    UINT cAccelEntries;
};

struct IOleWindow : public IUnknown
{
    STDMETHOD(GetWindow)(HWND* phwnd) = 0;
    STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode) = 0;

protected:
    ~IOleWindow() = default;
};

struct IOleInPlaceObject : public IOleWindow
{
    STDMETHOD(InPlaceDeactivate)() = 0;
    STDMETHOD(UIDeactivate)() = 0;
    STDMETHOD(SetObjectRects)(LPCRECT lprcPosRect, LPCRECT lprcClipRect) = 0;
    STDMETHOD(ReactivateAndUndo)() = 0;

protected:
    ~IOleInPlaceObject() = default;
};

struct IOleInPlaceObjectWindowless : public IOleInPlaceObject
{
    STDMETHOD(OnWindowMessage)(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) = 0;
    STDMETHOD(GetDropTarget)(IDropTarget** ppDropTarget) = 0;

protected:
    ~IOleInPlaceObjectWindowless() = default;
};

struct IOleInPlaceActiveObject : public IOleWindow
{
    STDMETHOD(TranslateAccelerator)(MSG* lpmsg) = 0;
    STDMETHOD(OnFrameWindowActivate)(BOOL fActivate) = 0;
    STDMETHOD(OnDocWindowActivate)(BOOL fActivate) = 0;
    STDMETHOD(ResizeBorder)(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fFrameWindow) = 0;
    STDMETHOD(EnableModeless)(BOOL fEnable) = 0;

protected:
    ~IOleInPlaceActiveObject() = default;
};

// The container's side of an object active in place.
struct IOleInPlaceSite : public IOleWindow
{
    STDMETHOD(CanInPlaceActivate)() = 0;
    STDMETHOD(OnInPlaceActivate)() = 0;
    STDMETHOD(OnUIActivate)() = 0;
    STDMETHOD(GetWindowContext)
    (IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect, LPRECT lprcClipRect,
     OLEINPLACEFRAMEINFO* lpFrameInfo) = 0;
    STDMETHOD(Scroll)(SIZE scrollExtant) = 0;
    STDMETHOD(OnUIDeactivate)(BOOL fUndoable) = 0;
    STDMETHOD(OnInPlaceDeactivate)() = 0;
    STDMETHOD(DiscardUndoState)() = 0;
    STDMETHOD(DeactivateAndUndo)() = 0;
    STDMETHOD(OnPosRectChange)(LPCRECT lprcPosRect) = 0;

protected:
    ~IOleInPlaceSite() = default;
};

struct CONTROLINFO
{
    ULONG cb;
    void* hAccel;
    USHORT cAccel;
    DWORD dwFlags;
};

struct IOleControl : public IUnknown
{
    STDMETHOD(GetControlInfo)(CONTROLINFO* pCI) = 0;
    STDMETHOD(OnMnemonic)(MSG* pMsg) = 0;
    STDMETHOD(OnAmbientPropertyChange)(DISPID dispID) = 0;
    STDMETHOD(FreezeEvents)(BOOL bFreeze) = 0;

protected:
    ~IOleControl() = default;
};

// What a container hands a control in one quick activation, and what it gets back.
struct QACONTAINER
{
    ULONG cbSize;
    IOleClientSite* pClientSite;
    IAdviseSink* pAdviseSink;
    IUnknown* pPropertyNotifySink;
    IUnknown* pUnkEventSink;
    DWORD dwAmbientFlags;
    DWORD colorFore;
    DWORD colorBack;
    IUnknown* pFont;
    IUnknown* pUndoMgr;
    DWORD dwAppearance;
    LONG lcid;
    void* hpal;
    IUnknown* pBindHost;
    IUnknown* pOleControlSite;
    IUnknown* pServiceProvider;
};
struct QACONTROL
{
    ULONG cbSize;
    DWORD dwMiscStatus;
    DWORD dwViewStatus;
    DWORD dwEventCookie;
    DWORD dwPropNotifyCookie;
    DWORD dwPointerActivationPolicy;
};

struct IQuickActivate : public IUnknown
{
    STDMETHOD(QuickActivate)(QACONTAINER* pQaContainer, QACONTROL* pQaControl) = 0;
    STDMETHOD(SetContentExtent)(LPSIZEL pSizel) = 0;
    STDMETHOD(GetContentExtent)(LPSIZEL pSizel) = 0;

protected:
    ~IQuickActivate() = default;
};

struct IProvideClassInfo : public IUnknown
{
    STDMETHOD(GetClassInfo)(ITypeInfo** ppTI) = 0;

protected:
    ~IProvideClassInfo() = default;
};

struct IProvideClassInfo2 : public IProvideClassInfo
{
    STDMETHOD(GetGUID)(DWORD dwGuidKind, GUID* pGUID) = 0;

protected:
    ~IProvideClassInfo2() = default;
};

QUARNET_INTERFACE_ID(IOleWindow, IID_IOleWindow)
QUARNET_INTERFACE_ID(IOleInPlaceObject, IID_IOleInPlaceObject)
QUARNET_INTERFACE_ID(IOleInPlaceObjectWindowless, IID_IOleInPlaceObjectWindowless)
QUARNET_INTERFACE_ID(IOleInPlaceActiveObject, IID_IOleInPlaceActiveObject)
QUARNET_INTERFACE_ID(IOleInPlaceSite, IID_IOleInPlaceSite)
QUARNET_INTERFACE_ID(IOleControl, IID_IOleControl)
QUARNET_INTERFACE_ID(IQuickActivate, IID_IQuickActivate)
QUARNET_INTERFACE_ID(IProvideClassInfo, IID_IProvideClassInfo)
QUARNET_INTERFACE_ID(IProvideClassInfo2, IID_IProvideClassInfo2)

namespace quarnet::com
{
// Windows of controls active in place. A handle names a window only while it lives.
bool IsControlWindow(HWND window);
// The window's position in its parent and whether it shows; false for no window.
bool GetControlWindowRect(HWND window, RECT* rect);
bool IsControlWindowVisible(HWND window);
HWND GetControlWindowParent(HWND window);
// Whether the control's view changed since the window was last painted.
bool ControlWindowNeedsPainting(HWND window);
// Draws the window's control into its client area of the context (origin at the window's
// corner); false for no window.
bool PaintControlWindow(HWND window, HDC hdc);
} // namespace quarnet::com

// The stock interfaces of a full control. The final COM object answers IUnknown; the derived class
// lists the interfaces in its COM map (CComControl's entries through COM_CONTROL_ENTRIES).
class CComControlBase : public IOleObject,
                        public IOleInPlaceObjectWindowless,
                        public IOleInPlaceActiveObject,
                        public IOleControl,
                        public IQuickActivate,
                        public IProvideClassInfo2,
                        public IViewObjectEx
{
public:
    // The window of a control active in place: child, visible, clipping siblings and children.
    static constexpr DWORD kWindowStyle = 0x40000000L | 0x10000000L | 0x04000000L | 0x02000000L;
    static constexpr LONG kNaturalExtent = 5080;
    // An extent past this (HIMETRIC, 5 m) is taken as damaged and kept within it.
    static constexpr LONG kMaxExtent = 500000;
    static constexpr DWORD kViewStatusOpaque = 1, kViewStatusSolidBackground = 2, kHitResultHit = 3;
    static constexpr HRESULT kBadAspect = static_cast<HRESULT>(0x8004006BL); // DV_E_DVASPECT

    CComControlBase();
    virtual ~CComControlBase();
    CComControlBase(const CComControlBase&) = delete;
    CComControlBase& operator=(const CComControlBase&) = delete;

    // What the control supplies: its drawing into bounds of the context, its class and status.
    virtual HRESULT OnDraw(HDC hdc, const RECT& bounds) = 0;
    virtual const CLSID& GetControlClassID() const = 0;
    virtual DWORD GetControlMiscStatus() const = 0;
    // The drawing prepared from the container's context and bounds; the plain form draws at the
    // bounds as given.
    virtual HRESULT OnDrawAdvanced(HDC hdc, const RECT& bounds) { return OnDraw(hdc, bounds); }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* pClientSite) override;
    STDMETHODIMP GetClientSite(IOleClientSite** ppClientSite) override;
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD dwSaveOption) override;
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** ppmk) override;
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** ppDataObject) override;
    STDMETHODIMP DoVerb(LONG iVerb, void* lpmsg, IOleClientSite* pActiveSite, LONG lindex, void* hwndParent,
                        LPCRECT lprcPosRect) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) override;
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* pClsid) override;
    STDMETHODIMP GetUserType(DWORD, LPOLESTR* pszUserType) override;
    STDMETHODIMP SetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    STDMETHODIMP GetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    STDMETHODIMP Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) override;
    STDMETHODIMP Unadvise(DWORD dwConnection) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** ppenumAdvise) override;
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* pdwStatus) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceObject(Windowless)
    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override;
    STDMETHODIMP SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) override;
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* plResult) override;
    STDMETHODIMP GetDropTarget(IDropTarget** ppDropTarget) override;

    // IOleInPlaceActiveObject: no accelerators, no borders of its own.
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

    // IOleControl: no mnemonics; ambient changes are taken as they come; events are counted frozen.
    STDMETHODIMP GetControlInfo(CONTROLINFO* pCI) override;
    STDMETHODIMP OnMnemonic(MSG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
    STDMETHODIMP FreezeEvents(BOOL bFreeze) override;

    // IQuickActivate
    STDMETHODIMP QuickActivate(QACONTAINER* pQaContainer, QACONTROL* pQaControl) override;
    STDMETHODIMP SetContentExtent(LPSIZEL pSizel) override;
    STDMETHODIMP GetContentExtent(LPSIZEL pSizel) override;

    // IProvideClassInfo2: this layer describes no types, and a control fires no events.
    STDMETHODIMP GetClassInfo(ITypeInfo** ppTI) override;
    STDMETHODIMP GetGUID(DWORD dwGuidKind, GUID* pGUID) override;

    // IViewObjectEx
    STDMETHODIMP Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcTargetDev,
                      HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL lprcWBounds, BOOL (*pfnContinue)(ULONG_PTR),
                      ULONG_PTR dwContinue) override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** ppColorSet) override;
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) override;
    STDMETHODIMP GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) override;
    STDMETHODIMP GetExtent(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd, LPSIZEL lpsizel) override;
    STDMETHODIMP GetRect(DWORD, LPRECTL) override { return E_NOTIMPL; }
    STDMETHODIMP GetViewStatus(DWORD* pdwStatus) override;
    STDMETHODIMP QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG, DWORD* pHitResult) override;
    STDMETHODIMP QueryHitRect(DWORD, LPCRECT, LPCRECT, LONG, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, void*, LPSIZEL) override { return E_NOTIMPL; }

    bool IsInPlaceActive() const { return m_inPlaceActive; }
    bool IsUIActive() const { return m_uiActive; }
    HWND GetControlWindow() const { return m_window; }
    SIZEL GetControlExtent() const { return m_sizeExtent; }

    // The view must be drawn again: the window is marked for painting while active in place,
    // else the view sink is told.
    void FireViewChange();

protected:
    static LONG ClampExtent(LONG value);

    SIZEL m_sizeExtent{kNaturalExtent, kNaturalExtent};
    SIZEL m_sizeNatural{kNaturalExtent, kNaturalExtent};
    bool m_requiresSave = false;
    CComPtr<IOleClientSite> m_spClientSite;
    CComPtr<IAdviseSink> m_spAdviseSink;

private:
    HRESULT InPlaceActivate(LONG verb, HWND parent, LPCRECT position);

    CComPtr<IOleInPlaceSite> m_spInPlaceSite;
    HWND m_window = nullptr;
    bool m_inPlaceActive = false;
    bool m_uiActive = false;
    DWORD m_viewAspects = 0;
    DWORD m_viewAdvf = 0;
    int m_freezeEvents = 0;
    struct OleSink
    {
        DWORD cookie;
        CComPtr<IAdviseSink> sink;
    };
    std::vector<OleSink> m_oleSinks; // told when the object closes
    DWORD m_nextCookie = 1;
};

// The control T over the stock interfaces; its class is T's.
template <class T> class CComControl : public CComControlBase
{
public:
    const CLSID& GetControlClassID() const override { return T::GetObjectCLSID(); }
};

// The stock interfaces in a control's COM map.
#define COM_CONTROL_ENTRIES()                                                                                          \
    COM_INTERFACE_ENTRY(IOleObject)                                                                                    \
    COM_INTERFACE_ENTRY(IOleControl)                                                                                   \
    COM_INTERFACE_ENTRY(IOleInPlaceObjectWindowless)                                                                   \
    COM_INTERFACE_ENTRY_IID(IID_IOleInPlaceObject, IOleInPlaceObjectWindowless)                                        \
    COM_INTERFACE_ENTRY_IID(IID_IOleWindow, IOleInPlaceObjectWindowless)                                               \
    COM_INTERFACE_ENTRY(IOleInPlaceActiveObject)                                                                       \
    COM_INTERFACE_ENTRY(IQuickActivate)                                                                                \
    COM_INTERFACE_ENTRY(IProvideClassInfo2)                                                                            \
    COM_INTERFACE_ENTRY_IID(IID_IProvideClassInfo, IProvideClassInfo2)                                                 \
    COM_INTERFACE_ENTRY(IViewObjectEx)                                                                                 \
    COM_INTERFACE_ENTRY_IID(IID_IViewObject2, IViewObjectEx)                                                           \
    COM_INTERFACE_ENTRY_IID(IID_IViewObject, IViewObjectEx)
