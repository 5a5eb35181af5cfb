// The context menus of the analysis program's windows (menu resource 125): one popup per window
// kind, taken by position.
#include "korvalis/shell/KorvalisResources.h"

#include "afx/Menu.h"

#include <memory>
#include <string>

namespace quarnet
{
namespace
{
using afx::MenuItemTemplate;

constexpr auto Sep = afx::MenuSeparator;

// The popup names live as long as the process (the templates keep the pointers).
const char* KeepName(const std::string& name)
{
    // Each string has its own heap block because a growing vector moves its elements: a short name
    // such as "12" usually lies inside the string object itself, and its c_str() pointer would
    // dangle after the move. Nothing is ever removed, so returned pointers stay good until the
    // process ends.
    static std::vector<std::unique_ptr<std::string>> names;
    names.push_back(std::make_unique<std::string>(name));
    return names.back()->c_str();
}
} // namespace

using afx::MenuItemTemplate;

// Builds the popups in two passes. First every position gets an empty popup named by its own
// number, then set replaces the ones that have a definition. The placeholders hold the positions:
// the definitions jump from 3 to 9, so without the empty popups 4 to 8 the "9-PreviewPicture"
// popup would land at position 4. Commands are told apart by id, not by caption; popup 24 has two
// items with the same text, 33075 and 33076.
static std::vector<MenuItemTemplate> ContextMenus()
{
    // The set helper indexes this vector unchecked, so kContextMenuPopupCount must stay above the
    // highest position it is given, 30. The names handed to set are literals and need no KeepName;
    // only the numbers made at run time do.
    std::vector<MenuItemTemplate> popups(kContextMenuPopupCount);
    for (int i = 0; i < kContextMenuPopupCount; ++i)
        popups[static_cast<size_t>(i)] = {KeepName(std::to_string(i)), 0, MF_POPUP, {}};
    auto set = [&](int index, const char* name, std::vector<MenuItemTemplate> items) {
        popups[static_cast<size_t>(index)] = {name, 0, MF_POPUP, std::move(items)};
    };

    set(0, "0-InfraredImage",
        {{"**(M0133_Paste)\t**(K02_Ctrl)+V", 33306}, Sep(), {"**(M0135_Hide/Show Objects) ...", 33102}});
    set(1, "1-EnhancedStatistics",
        {{"M0132_Copy", 57634},
         {"M0167_Copy Picture", 33313},
         {"**(M0138_Export) ...", 32910},
         {"**(M0196_Select Objects) ...", 33440}});
    set(2, "2-ThermoProbeTrendCollector",
        {{"**(QV002233_Recording) ...", 33624},
         Sep(),
         {"**(QV002234_Select Measurements) ...", 33590},
         {"QV002235_Whole Period", 33627},
         Sep(),
         {"Trend Period", 33591},
         Sep(),
         {"**(M0138_Export) ...", 33635},
         Sep(),
         {"M0014_Close", 33629}});
    set(3, "3-ThermoProbeFileTrend",
        {{"**(QV002234_Select Measurements) ...", 33590},
         {"QV002235_Whole Period", 33627},
         Sep(),
         {"**(M0138_Export) ...", 33635},
         Sep(),
         {"M0014_Close", 33629}});
    set(9, "9-PreviewPicture",
        {{"M0145_Activate", 33032},
         {"**(M0146_Show in New Window)\t**(K02_Ctrl)+N", 32929},
         Sep(),
         {"M0149_Next", 33315},
         {"M0150_Previous", 33316},
         Sep(),
         {"**(M0147_Open) ...", 33022},
         {"M0148_Delete", 32792},
         Sep(),
         {"M0132_Copy", 57634},
         {"**(M0138_Export) ...", 32910}});
    set(10, "10-Diagram",
        {{"M0152_New Window", 32929},
         Sep(),
         {"M0153_Auto Scale", 33298},
         {"M0154_Image Scale", 33299},
         Sep(),
         {"M0132_Copy", 57634},
         {"M0007_Print", 33471},
         {"M0138_Export", 32910},
         Sep(),
         {"M0155_Show Details", 33304}});
    set(12, "12-Grid", {{"M0132_Copy", 57634}, {"M0167_Copy Picture", 33313}, Sep(), {"**(M0138_Export) ...", 32910}});
    set(16, "16-ObjectPopupMenu",
        {{"**(M0132_Copy)\t**(K02_Ctrl)+C", 57634},
         {"**(M0018_Cut)\t**(K02_Ctrl)+X", 57635},
         {"**(M0169_Delete)\tDel", 371},
         Sep(),
         {"**(M0138_Export) ...", 32910},
         Sep(),
         {"M0170_Hide", 33106},
         {"M0171_Disconnect", 33275},
         Sep(),
         {"**(M0197_Create Label) ...", 33448},
         {"M0172_Group", 33273},
         {"M0173_Ungroup", 33274}});
    set(20, "20-Averaging", {{"1x1", 33008}, {"3x3", 33009}, {"5x5", 33010}});
    set(23, "23-SubtractTracker",
        {{"M0174_Align Horizontal", 33081}, {"M0175_Align Vertical", 33082}, {"M0176_Align Both", 33083}});
    set(24, "24-SubtractSource",
        {{"Temp. Scale", 33546}, {"**(M0002_Open) ...", 33075}, {"**(M0002_Open) ...", 33076}});
    set(25, "25-SubtractResult", {{"Temp. Scale", 33087}, {"M0004_Save", 57603}});
    set(27, "27-Average", {{"3x3", 33128}, {"5x5", 33129}});
    set(28, "28-Median", {{"3x3", 33130}, {"5x5", 33131}, {"7x7", 33132}});
    set(29, "29-Playback", {});
    set(30, "30-3DView", {{"M0132_Copy", 57634}, {"**(M0007_Print) ...", 33487}, {"**(M0138_Export) ...", 32910}});
    // The index in this vector is the popup's position in the menu, so a new popup should take a
    // free number; inserting one in between would shift every popup after it.
    return popups;
}

// Each call builds the whole table again and adds another kContextMenuPopupCount strings to
// KeepName's store, which are not released.
void RegisterContextMenuResource()
{
    afx::RegisterMenu(nullptr, kContextMenuId, ContextMenus());
}
} // namespace quarnet
