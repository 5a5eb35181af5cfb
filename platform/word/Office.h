#pragma once
// The Office interfaces between the word processor and its add-ins: the add-in's connection
// interface, the application's events, and the macros the process offers to Application.Run.

#include "com/Dispatch.h"
#include "com/SafeArray.h"

#include <functional>
#include <string>
#include <vector>

extern const IID IID_IDTExtensibility2;
extern const IID IID_ApplicationEvents4;
// The dual interfaces an add-in asks its connection arguments for: the application's _Application
// and the add-in entry's COMAddIn; both answer with their IDispatch.
extern const IID IID_WordApplication;
extern const IID IID_COMAddIn;

enum ext_ConnectMode
{
    ext_cm_AfterStartup = 0,
    ext_cm_Startup = 1,
    ext_cm_External = 2,
    ext_cm_CommandLine = 3
};

enum ext_DisconnectMode
{
    ext_dm_HostShutdown = 0,
    ext_dm_UserClosed = 1
};

// What a COM add-in implements: told when it is connected, when the host finished starting,
// when the host begins to shut down and when it is disconnected.
struct IDTExtensibility2 : public IDispatch
{
    STDMETHOD(OnConnection)
    (IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst, SAFEARRAY** custom) = 0;
    STDMETHOD(OnDisconnection)(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) = 0;
    STDMETHOD(OnAddInsUpdate)(SAFEARRAY** custom) = 0;
    STDMETHOD(OnStartupComplete)(SAFEARRAY** custom) = 0;
    STDMETHOD(OnBeginShutdown)(SAFEARRAY** custom) = 0;

protected:
    ~IDTExtensibility2() = default;
};
QUARNET_INTERFACE_ID(IDTExtensibility2, IID_IDTExtensibility2)

namespace quarnet::word
{
// Events of ApplicationEvents4 the application raises, by dispatch id.
namespace events
{
constexpr DISPID DocumentChange = 3, DocumentBeforeClose = 6, DocumentBeforeSave = 8, WindowBeforeRightClick = 13,
                 WindowBeforeDoubleClick = 14;
} // namespace events

// A macro Application.Run may call: arguments in call order, the result to fill (may be null).
using Macro = std::function<HRESULT(const std::vector<VARIANT>& arguments, VARIANT* result)>;
// Only macros registered in this process run; a document's own code never does. Names compare
// without regard to case; registering a name again replaces the macro, an empty one removes it.
void RegisterMacro(const std::u16string& name, Macro macro);
} // namespace quarnet::word

extern const IID IID_IRibbonExtensibility;
extern const IID IID_IRibbonControl;

// What an add-in offers to put its tab on the ribbon: the custom-UI description (XML of the
// 2006/01 customUI schema) for a ribbon id.
struct IRibbonExtensibility : public IDispatch
{
    STDMETHOD(GetCustomUI)(BSTR RibbonID, BSTR* RibbonXml) = 0;

protected:
    ~IRibbonExtensibility() = default;
};
QUARNET_INTERFACE_ID(IRibbonExtensibility, IID_IRibbonExtensibility)

namespace quarnet::word
{
// The control a ribbon callback gets: Id (dispatch id 1), Context (2) and Tag (3).
namespace ribbon
{
constexpr DISPID ControlId = 1, ControlContext = 2, ControlTag = 3;
} // namespace ribbon

// One control of the add-ins' ribbon tabs as the host read it.
struct RibbonControlInfo
{
    std::u16string id, label, tag, image, onAction;
    bool imageLoaded = false; // the add-in's loadImage callback gave a picture
};
// The controls of the running application's ribbon, in the order of their descriptions.
std::vector<RibbonControlInfo> RibbonControls();
// Does what a click on the control does: calls its onAction callback by name with the control.
// E_INVALIDARG for an unknown id; S_FALSE, calling nothing, for a control that is disabled or
// hidden (by its description or its getEnabled / getVisible callback); the callback's failure
// otherwise.
HRESULT ExecuteRibbonControl(const std::u16string& id);

// One group or control of a laid out tab: where it stands (pixels from the tab's top left
// corner) and what it shows, after the add-in's getLabel, getEnabled and getVisible callbacks.
struct RibbonItemLayout
{
    std::u16string id, kind, label; // kind as the description names it: group, button, menu ...
    RECT bounds{};
    bool large = false, enabled = true, hasPicture = false;
};
// A tab of an add-in laid out offscreen: its groups side by side, each with its controls (large
// ones a column each, normal ones three to a column, its dialog-box launcher in the corner of its
// name); hidden groups and controls are left out.
struct RibbonTabLayout
{
    std::u16string id, label;
    SIZE size{};
    std::vector<RibbonItemLayout> groups, controls;
};
// The visible tabs of the running application's add-ins, laid out now (the callbacks are asked
// again on every call).
std::vector<RibbonTabLayout> LayOutRibbon();
// The tab drawn with its pictures and labels, as a PNG file; false for no such visible tab.
bool DrawRibbonTab(const std::u16string& tabId, std::vector<uint8_t>& png);
// A click at a point of the laid out tab: the enabled control there does what it does
// (ExecuteRibbonControl); S_FALSE when there is none; E_INVALIDARG for no such tab.
HRESULT ClickRibbon(const std::u16string& tabId, POINT at);
} // namespace quarnet::word
