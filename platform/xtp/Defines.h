#pragma once
// Numbers of the toolkit stand-in: control and bar kinds, themes, and the messages the toolkit sends
// to the window that hosts its command bars and docking panes. The numbers are the ones the
// programs' code is written against.

#include "win/String.h"
#include "win/Types.h"

class CMenu;
class CXTPCommandBar;
class CXTPControl;

enum XTPControlType
{
    xtpControlError = 0, // also "any type" in searches
    xtpControlButton = 1,
    xtpControlPopup = 2,
    xtpControlButtonPopup = 3,
    xtpControlSplitButtonPopup = 4,
    xtpControlComboBox = 5,
    xtpControlEdit = 6,
    xtpControlCustom = 7,
    xtpControlLabel = 8,
};

enum XTPButtonStyle
{
    xtpButtonAutomatic = 0,
    xtpButtonCaption = 1,
    xtpButtonIcon = 2,
    xtpButtonIconAndCaption = 3,
};

enum XTPBarPosition
{
    xtpBarTop = 0,
    xtpBarBottom = 1,
    xtpBarLeft = 2,
    xtpBarRight = 3,
    xtpBarFloating = 4,
    xtpBarPopup = 5,
};

enum XTPBarType
{
    xtpBarTypeNormal = 0,
    xtpBarTypeMenuBar = 1,
    xtpBarTypePopup = 2,
};

enum XTPImageState
{
    xtpImageNormal = 0,
    xtpImageDisabled = 1,
    xtpImageHot = 2,
    xtpImageChecked = 3,
    xtpImagePressed = 4,
};

// Paint themes of command bars, status bar and controls.
enum XTPPaintTheme
{
    xtpThemeClassic = 0,
    xtpThemeFlat = 1,
    xtpThemeStandard = 2,
    xtpThemeNative = 3,
    xtpThemePlain = 4,
    xtpThemeOffice2007 = 5,
};

// Looks of docking panes.
enum XTPDockingPanePaintTheme
{
    xtpPaneThemeDefault = 0,
    xtpPaneThemeStandard = 9,
    xtpPaneThemeOffice2007 = 10,
};

enum XTPDockingPaneDirection
{
    xtpPaneDockLeft = 0,
    xtpPaneDockRight = 1,
    xtpPaneDockTop = 2,
    xtpPaneDockBottom = 3,
};

// Pane options (bits).
#define xtpPaneNoCloseable 0x0001
#define xtpPaneNoHideable 0x0002
#define xtpPaneNoFloatable 0x0004
#define xtpPaneNoDockable 0x0008
#define xtpPaneNoCaption 0x0010

// Bar flags (SetFlags).
#define xtpFlagAlignTop 0x0001
#define xtpFlagAlignBottom 0x0002
#define xtpFlagAlignLeft 0x0004
#define xtpFlagAlignRight 0x0008
#define xtpFlagAlignAny 0x000F
#define xtpFlagFloating 0x0010
#define xtpFlagHideWrap 0x0020
#define xtpFlagStretched 0x0040
#define xtpFlagHideMinimizeBox 0x0100
#define xtpFlagHideMDIButtons 0x0300

// Control flags (CXTPControl::SetFlags).
#define xtpFlagRightAlign 0x0001
#define xtpFlagSkipFocus 0x0002
#define xtpFlagLeftPopup 0x0004
#define xtpFlagManualUpdate 0x0008
#define xtpFlagNoMovable 0x0010
#define xtpFlagControlStretched 0x0020

// ---- messages to the site window
// Before a bar makes a control for a command id: wParam 0, lParam XTP_CREATECONTROL*. A handler that
// makes the control itself (pControl) or chooses its type (controlType) answers TRUE.
#define WM_XTP_CREATECONTROL 10334
// After a bar made a control: wParam 0, lParam XTP_CREATECONTROL* with pControl set.
#define WM_XTP_AFTERCREATECONTROL 10335
// A docking-pane notification: wParam the code below, lParam as the code says.
#define WM_XTP_DOCKINGPANE_NOTIFY 10925
// The pane manager applied a layout (sizes and places may have changed): wParam and lParam 0.
#define WM_XTP_DOCKINGPANE_LAYOUTAPPLIED 2129

// Codes of WM_XTP_DOCKINGPANE_NOTIFY.
#define XTP_DPN_SHOWWINDOW 1  // lParam CXTPDockingPane*: the pane is shown and may want its window attached
#define XTP_DPN_PANECLOSED 2  // lParam CXTPDockingPane*: the pane was closed
#define XTP_DPN_CLOSEPANE 3   // lParam CXTPDockingPane*: the pane is about to close; a non-zero answer refuses
#define XTP_DPN_ACTION 4      // lParam XTP_DOCKINGPANE_ACTION*: a pane is about to be docked, attached ...
#define XTP_DPN_CONTEXTMENU 5 // lParam XTP_DOCKINGPANE_CLICK*: a pane's context menu is asked for

// Actions of XTP_DPN_ACTION.
#define xtpPaneActionFloating 1
#define xtpPaneActionClosing 2
#define xtpPaneActionAttaching 3
#define xtpPaneActionDocking 4

class CXTPDockingPane;
class CWnd;

struct XTP_DOCKINGPANE_ACTION
{
    int action = 0;
    CXTPDockingPane* pPane = nullptr;
    CXTPDockingPane* pNeighbour = nullptr;
    XTPDockingPaneDirection direction = xtpPaneDockLeft;
    BOOL bCancel = FALSE; // set by the handler to stop the action
};

struct XTP_DOCKINGPANE_CLICK
{
    CXTPDockingPane* pPane = nullptr;
    CWnd* pWnd = nullptr; // the window the pane shows (null when none is attached)
    POINT pt{};
};

struct XTP_CREATECONTROL
{
    UINT nID = 0;
    CXTPCommandBar* pCommandBar = nullptr;
    int nIndex = 0;
    BOOL bToolBar = FALSE;  // the bar is a tool bar (not a menu)
    CMenu* pMenu = nullptr; // the sub-menu of a menu item that opens one
    CString strCaption;     // the menu item's caption
    XTPControlType controlType = xtpControlButton;
    XTPButtonStyle buttonStyle = xtpButtonAutomatic;
    CXTPControl* pControl = nullptr;
};
