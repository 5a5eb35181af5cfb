#pragma once
// The analyser's menu resources: 138, the drop-down menus of the four tool groups, and 146, the
// context menus of the analyser (image, in-place analyser, info part, shape, profile diagram,
// folder, inspector, status line, trend diagram and view).

#include "win/Types.h"

class CMenu;
class CWnd;

namespace quarnet
{
inline constexpr UINT kToolGroupMenus = 138;
inline constexpr UINT kAnalysisContextMenus = 146;

// The popups of menu 146, by position.
enum EAnalysisContextMenu
{
    kImagePopup = 0,
    kInplaceAnalyzerPopup = 1,
    kInfoPartPopup = 2,
    kShapePopup = 3,
    kProfileDiagramPopup = 4,
    kFolderPopup = 5,
    kInspectorPopup = 6,
    kStatusLinePopup = 7,
    kTrendDiagramPopup = 8,
    kViewPopup = 9
};

// Registers both menus once.
void RegisterAnalysisMenus();

// Shows a pane's popup (at the pane's client origin when asked from the keyboard, point -1, -1)
// and runs the chosen command on the pane.
void RunPanePopup(CWnd* pane, CMenu& popup, POINT point);
} // namespace quarnet
