/*
 * Builds the analyser's two menu resources as templates, registers them under their ids, and runs
 * a popup for a pane. RegisterAnalysisMenus has to come before a pane loads one of these menus. A
 * pane then picks its popup by position and passes it to RunPanePopup, which sends the chosen id
 * back to that pane as WM_COMMAND. Menu entries and message maps are thus tied together only by
 * equal numbers.
 */
#include "olvex/AnalysisMenus.h"

#include "afx/Menu.h"
#include "afx/Resource.h"
#include "afx/Wnd.h"
#include "basalt/DisplayMenu.h"

#include <mutex>

namespace quarnet
{
namespace
{
constexpr auto Sep = afx::MenuSeparator;
constexpr auto Popup = afx::MenuPopup;

std::vector<afx::MenuItemTemplate> ToolGroupMenus()
{
    return {
        Popup("Spots", {{"OV0057_Spot", 32890},
                        Sep(),
                        {"QV001135_Hottest Spot", 33098},
                        {"OV0060_Hot/Cold Spots", 32832},
                        Sep(),
                        {"OV0058_Select Spots", 32891},
                        {"OV0059_Delete Spots", 32884}}),
        Popup("Lines", {{"OV0061_Free Line", 32850},
                        {"OV0062_Horizontal Line", 32851},
                        {"OV0063_Vertical Line", 32852},
                        {"OV0064_Polyline", 32853},
                        Sep(),
                        {"OV0065_Select Lines", 32889},
                        {"OV0066_Delete Lines", 32885}}),
        Popup("Notes", {{"OV0427_Note", 33053},
                        {"OV0428_Arrow", 33055},
                        Sep(),
                        {"OV0429_Select Notes", 33059},
                        {"OV0430_Delete Notes", 33060}}),
        Popup("Areas", {{"OV0431_Rectangle", 33078},
                        {"OV0432_Ellipse", 33079},
                        {"OV0433_Polygon", 33080},
                        Sep(),
                        {"OV0434_Select Areas", 33081},
                        {"OV0435_Delete Areas", 33082}}),
    };
}

// Builds a fresh copy for each caller, so the Image and View popups offer the same zoom commands.
// Auto shares id 32787 with Reset Zoom of the in-place analyser, so both raise the same command.
afx::MenuItemTemplate ZoomMenu()
{
    return Popup("OV0104_Zoom", {{"OV0102_Increase", 32784},
                                 {"OV0103_Decrease", 32785},
                                 Sep(),
                                 {"OV0401_Standard", 32786},
                                 {"OV0101_Auto", 32787}});
}

// The order here must match EAnalysisContextMenu, since panes fetch popups by position: Trend
// Diagram is the ninth entry and is found as kTrendDiagramPopup, 8. A popup inserted before it
// would shift it and those after it, so new ones belong at the end or need the enum changed too.
std::vector<afx::MenuItemTemplate> ContextMenus()
{
    // One id can stand in several popups: 57634 is a copy command in Image, Profile Diagram,
    // Inspector and Trend Diagram, and the pane that receives it decides what is copied. The trend
    // entries 33102 and 33100 have to stay equal to kCmdPrognosis and kCmdTrendObjects of
    // CAnaTrendWnd.
    return {
        Popup("Image", {ZoomMenu(),
                        Sep(),
                        {"QV000092_Fusion", 33084},
                        {"OV0114_Edit Notations", 33013},
                        Sep(),
                        {"OV0113_Copy with Details", 57634},
                        {"OV0438_Copy Infrared Image", 33027},
                        Sep(),
                        {"**(OV0106_Create Report for Image) ...", 33026},
                        {"**(OV0107_Print Image) ...", 33047},
                        {"**(OV0443_Export) ...", 32919},
                        Sep(),
                        {"QV001135_Hottest Spot", 33098},
                        {"OV0060_Hot/Cold Spots", 32832},
                        {"QV000322_Dew Point", 33094},
                        Sep(),
                        {"OV0110_Multi-Image Analysis", 32828},
                        {"OV0111_Measurement Details", 33024},
                        Sep(),
                        {"OV0112_Parameters", 32981}}),
        Popup("Inplace Analyzer", {{"**(M0016_Undo)\t**(K02_Ctrl)+Z", 57643},
                                   {"**(M0017_Redo)\t**(K02_Ctrl)+Y", 57644},
                                   Sep(),
                                   {"QV001222_Reset Zoom", 32787},
                                   Sep(),
                                   {"QV000092_Fusion", 33084},
                                   {"QV000322_Dew Point", 33094},
                                   Sep(),
                                   {"QV001135_Hottest Spot", 33098},
                                   {"OV0060_Hot/Cold Spots", 32832},
                                   Sep(),
                                   {"OV0112_Parameters", 32981}}),
        Popup("InfoPart",
              {{"OV0114_Edit Notations", 33013}, {"OV0116_Change Visual", 33015}, {"OV0117_Delete Visual", 33032}}),
        Popup("Shape", {{"OV0118_Delete\tDel", 32883}}),
        Popup("Profile Diagram", {{"OV0105_Copy", 57634}}),
        Popup("Folder", {Popup("OV0052_Arrange Icons By", {}),
                         Sep(),
                         {"OV0053_Refresh", 53366},
                         Sep(),
                         {"OV0054_Paste", 57637},
                         Sep(),
                         {"OV0056_Properties", 53357}}),
        Popup("Inspector", {{"OV0105_Copy", 57634}, {"OV0399_Copy Picture", 33045}}),
        Popup("Status Line", {{"OV0440_Edit", 33075}}),
        Popup("Trend Diagram",
              {{"OV0105_Copy", 57634}, Sep(), {"QV001223_Prognosis", 33102}, {"QV001224_Trend Objects", 33100}}),
        Popup("View", {ZoomMenu(),
                       Popup("OV0052_Arrange Icons By", {}),
                       Sep(),
                       {"OV0090_Multi-Image Analysis", 32828},
                       {"**(OV0089_Adjust View) ...", 33023},
                       {"OV0111_Measurement Details", 33024}}),
    };
}
} // namespace

void RegisterAnalysisMenus()
{
    static std::once_flag once;
    // Callers on other threads wait until the first has finished. If a registration throws, the
    // flag stays unset and the next call runs both again.
    std::call_once(once,
                   []
                   {
                       afx::RegisterMenu(nullptr, kToolGroupMenus, ToolGroupMenus());
                       afx::RegisterMenu(nullptr, kAnalysisContextMenus, ContextMenus());
                   });
}

void RunPanePopup(CWnd* pane, CMenu& popup, POINT point)
{
    if (point.x == -1 && point.y == -1)
    {
        // The menu is placed in screen coordinates, so the client origin is converted first.
        point = POINT{0, 0};
        pane->ClientToScreen(&point);
    }
    // TPM_RETURNCMD makes the chosen id the result instead of having the menu post it; 0 means the
    // user closed the menu without choosing.
    const int chosen =
        TrackTranslatedPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, point, pane, pane);
    // SendMessage returns only after the pane has handled the command, so the popup and its owner
    // are still alive while it runs. The id travels in the low word, and the zero high word marks
    // a menu command: 33102 arrives at the trend pane as OnPrognosis.
    if (chosen > 0)
        pane->SendMessage(WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}
} // namespace quarnet
