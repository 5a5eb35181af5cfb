/*
 * Builds the organiser's menus, accelerator tables, icon strips, frame icon and status texts in
 * code and registers them with the afx resource functions. RegisterOlvexResources is the entry: it
 * calls the menu and icon builders once per process and hands over their results. The command
 * number ties the parts together, since one number may occur in a menu, an accelerator table, the
 * icon list and the string table. MainFrameIconIds fixes the order of the pictures, and the three
 * strips are made from that one list. A new command therefore needs its number entered in each
 * table where it is to appear.
 */
#include "olvex/OlvexResources.h"

#include "afx/Menu.h"
#include "afx/Messages.h"
#include "afx/Resource.h"
#include "olvex/CommandPictures.h"

#include <cstdint>
#include <mutex>

namespace quarnet
{
namespace
{
using afx::MenuItemTemplate;

// Short names for the two afx builders, so that the nested calls below read like the menu tree
// they make: Sep() gives a separator, and Popup(caption, items) gives a submenu whose items may be
// popups again.
constexpr auto Sep = afx::MenuSeparator;
constexpr auto Popup = afx::MenuPopup;

// A text marks its named pieces with **(...) and leaves the rest literal: "**(OV0007_Save
// All)\t**(K02_Ctrl)+**(K01_Shift)+S" has three marked pieces, and the tab moves the shortcut into
// the right-hand column. The shortcut shown here is text only. The key itself is bound in an
// accelerator table, so a changed shortcut has to be changed in both places.
std::vector<MenuItemTemplate> MainMenu()
{
    // The degree sign in the two rotate captions is written as its UTF-8 bytes C2 B0. The space
    // after \xB0 matters: a hexadecimal escape takes in all the hexadecimal digits that follow, so
    // a letter from A to F directly behind it would become part of the escape.
    return {
        Popup("OV0001_File", {Sep(),
                              {"**(OV0006_Save)\t**(K02_Ctrl)+S", 57603},
                              {"**(OV0007_Save All)\t**(K02_Ctrl)+**(K01_Shift)+S", 32969},
                              Sep(),
                              {"OV0008_Delete", 53355},
                              {"D0117_Rename", 53356},
                              {"**(OV0010_Properties) ...", 53357},
                              Sep(),
                              {"**(OV0011_Print Setup) ...", 57606},
                              {"**(OV0012_Print All) ...\t**(K02_Ctrl)+P", 57609},
                              Sep(),
                              {"**(OV0441_Clean Folder) ...", 33076},
                              {"**(OV0014_Windows Explorer)\t**(K02_Ctrl)+E", 32923},
                              Sep(),
                              {"**(OV0015_Language) ...", 33048},
                              Sep(),
                              {"OV0016_Exit", 57665}}),
        Popup("OV0017_Edit", {{"**(M0016_Undo)\t**(K02_Ctrl)+Z", 57643},
                              {"**(M0017_Redo)\t**(K02_Ctrl)+Y", 57644},
                              Sep(),
                              {"**(OV0018_Cut)\t**(K02_Ctrl)+X", 57635},
                              {"**(OV0019_Copy)\t**(K02_Ctrl)+C", 57634},
                              {"**(OV0020_Paste)\t**(K02_Ctrl)+V", 57637},
                              Sep(),
                              {"**(OV0021_Paste and Connect)\t**(K02_Ctrl)+G", 53362},
                              {"**(OV0196_Disconnect)\t**(K02_Ctrl)+D", 53363},
                              Sep(),
                              {"**(OV0023_Select All)\t**(K02_Ctrl)+A", 57642},
                              {"**(OV0024_Invert Selection)\t**(K02_Ctrl)+I", 53364}}),
        Popup("OV0025_View", {Sep(),
                              {"**(OV0026_Folders)\t**(K02_Ctrl)+F", 32783},
                              Sep(),
                              {"**(M0037_Rotate Image 90\xC2\xB0 Right)\t**(K02_Ctrl)+**(K06_RightArrow)", 53372},
                              {"**(M0038_Rotate Image 90\xC2\xB0 Left)\t**(K02_Ctrl)+**(K05_LeftArrow)", 53371},
                              Sep(),
                              {"**(OV0027_Back)\t**(K03_Alt)+**(K05_LeftArrow)", 32808},
                              {"**(OV0028_Forward)\t**(K03_Alt)+**(K06_RightArrow)", 32818},
                              {"OV0029_Up One Level", 53365},
                              Sep(),
                              {"**(OV0030_Refresh)\t**(K15_F5)", 53366}}),
        Popup("OV0031_Tools", {{"**(OV0032_Shared Notations) ...", 33034},
                               {"**(QV000136_Notations Briefcase) ...", 33089},
                               {"**(OV0033_Report Templates) ...", 32918},
                               Sep(),
                               {"**(OV0034_Create Report for Folder) ...", 32901},
                               {"**(OV0106_Create Report for Image) ...", 33026},
                               Sep(),
                               {"**(OV0442_Convert to ZVKI) ...", 33077},
                               {"**(OV0443_Export) ...", 32919},
                               {"**(QV001516_Stitch) ...", 53370},
                               {"**(QV001517_Enhance Resolution) ...", 53373},
                               {"**(OV0036_Play) ...", 53368},
                               {"**(QV001246_Image Info for Folder) ...", 33109},
                               {"M0093_Play Sound", 33118},
                               Sep(),
                               {"**(OV0037_Settings) ...", 32970}}),
        Popup("OV0038_Help", {{"**(M0106_Contents)\t**(K11_F1)", 57667}, Sep(), {"**(OV0039_About) ...", 57664}}),
    };
}

// The data organiser view's menu: what it adds to the main menu and its tool bar button.
std::vector<MenuItemTemplate> ExploreViewMenu()
{
    // Commands that the main menu has too keep their numbers here under other captions: 53366,
    // 57637 and 53357 stand in the folder's context menu as well, so one handler can serve both
    // places. "OV0002_New" occurs twice, as an empty popup inside the folder's menu and as a popup
    // of its own that lists the items.
    return {
        Popup("OV0025_View", {{"**(OV0041_Preview)\t**(K02_Ctrl)+**(K01_Shift)+W", 32831},
                              {"**(OV0042_Infoview)\t**(K02_Ctrl)+**(K01_Shift)+I", 32948},
                              {"**(OV0043_Temperature Scale)\t**(K02_Ctrl)+**(K01_Shift)+T", 32945},
                              Sep(),
                              Popup("OV0052_Arrange Icons By", {})}),
        Popup("OV0201_Layouts", {Sep(), {"OV0049_Vertical Layout", 32896}, {"OV0050_Horizontal Layout", 32897}}),
        // The folder's own context menu in a file pane.
        Popup("Folder", {Popup("OV0052_Arrange Icons By", {}),
                         {"OV0053_Refresh", 53366},
                         Sep(),
                         Popup("OV0002_New", {}),
                         Sep(),
                         {"OV0054_Paste", 57637},
                         Sep(),
                         {"OV0056_Properties", 53357}}),
        // What can be made in a folder.
        Popup("OV0002_New", {{"OV0003_Folder", 53358},
                             {"**(OV0397_Report Template) ...", 53369},
                             {"OV0004_Templates for Folder", 53359},
                             {"OV0005_Notations for Folder", 53360},
                             {"**(QV000183_Notations from Briefcase) ...", 53361}}),
    };
}

// Draws the icon pixel by pixel instead of loading a picture: a square of 26 × 26 pixels, 8 orange
// rows above 18 blue ones, inside a transparent border 3 pixels wide.
afx::ImageResource FrameIcon()
{
    afx::ImageResource icon;
    icon.width = icon.height = 32;
    // Zero means alpha 0, so each pixel the loop doesn't reach stays transparent.
    icon.argb.assign(32 * 32, 0);
    // Rows and columns 3 to 28 are painted; rows 3 to 10 get the first colour and rows 11 to 28
    // the second. The picture is stored row by row, so the first painted pixel (y = 3, x = 3) has
    // index 3 * 32 + 3 = 99.
    for (int y = 3; y < 29; ++y)
        for (int x = 3; x < 29; ++x)
            icon.argb[static_cast<size_t>(y) * 32 + x] = (y < 11) ? 0xFFE0A030u : 0xFF3070B0u;
    return icon;
}
} // namespace

// A command's index in this list is the index of its picture in each strip, so inserting or
// removing an entry shifts the pictures of all the commands after it. The reference stays valid
// for the rest of the program, because the list is a local static.
const std::vector<UINT>& MainFrameIconIds()
{
    // The two zeros are at indexes 3 and 4; RegisterOlvexResources relies on these positions when
    // it puts the view pictures in.
    static const std::vector<UINT> ids{
        32808, 32818, 53365, 0,     0,     57643, 57644, 53358, 57609, 32969, 57603, 57634, 57635, 57637, 53355,
        53357, 32831, 32783, 53367, 32920, 32921, 32901, 32919, 53368, 53366, 32897, 32896, 57642, 53364, 53362,
        53363, 57667, 57664, 33048, 32918, 33034, 32970, 32945, 33088, 33095, 33118, 53370, 53373, 53371, 53372};
    return ids;
}

// May be called again and from several threads: call_once runs the body a single time, and a
// caller that comes meanwhile waits until the registration is complete. If the body throws, the
// flag stays unset and the next call tries again.
void RegisterOlvexResources()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // The menu, accelerator table, icon and title of the main frame share the
                       // number 128. They don't collide, because each kind of resource is
                       // registered by its own function.
                       afx::RegisterMenu(nullptr, kOlvexMainResource, MainMenu());
                       afx::RegisterMenu(nullptr, kExploreViewResource, ExploreViewMenu());
                       afx::RegisterAccelerators(nullptr, kExploreViewAccelerators,
                                                 {{FVIRTKEY | FCONTROL | FSHIFT, 'I', 32948},
                                                  {FVIRTKEY | FCONTROL | FSHIFT, 'W', 32831},
                                                  {FVIRTKEY | FCONTROL | FSHIFT, 'T', 32945}});
                       // With FVIRTKEY the key is a virtual-key code, so 'S' means the S key
                       // whatever the state of Caps Lock. The modifiers must match exactly: Ctrl+S
                       // gives 57603, while Ctrl+Shift+S gives only 32969.
                       const BYTE kV = FVIRTKEY, kCtrl = FVIRTKEY | FCONTROL, kAlt = FVIRTKEY | FALT;
                       // A command may have several keys: Alt+Backspace and Ctrl+Z both give
                       // 57643.
                       afx::RegisterAccelerators(nullptr, kOlvexMainResource,
                                                 {
                                                     {kCtrl, 'Y', 57644},
                                                     {kAlt, VK_BACK, 57643},
                                                     {kCtrl, 'Z', 57643},
                                                     {kCtrl, 'P', 57609},
                                                     {kCtrl, 'S', 57603},
                                                     {kCtrl | FSHIFT, 'S', 32969},
                                                     {kV, VK_F1, 57667},
                                                     {kCtrl, 'E', 32923},
                                                     {kV, VK_F7, 32924},
                                                     {kV, VK_F8, 32925},
                                                     {kV, VK_F9, 32926},
                                                     {kCtrl, VK_LEFT, 53371},
                                                     {kCtrl, VK_RIGHT, 53372},
                                                     {kV, VK_F5, 53366},
                                                     {kAlt, VK_LEFT, 32808},
                                                     {kCtrl, 'F', 32783},
                                                     {kAlt, VK_RIGHT, 32818},
                                                     {kCtrl | FSHIFT, VK_F5, 33128},
                                                 });
                       // The view switches' places show the views' own pictures.
                       std::vector<UINT> pictures = MainFrameIconIds();
                       // The pictures go into a local copy, so MainFrameIconIds still answers 0
                       // for the two places and callers can tell them from commands.
                       pictures[3] = kOrganizerViewPicture;
                       pictures[4] = kAnalyzerViewPicture;
                       // The three sizes must come from the same list: only then does one index
                       // mean the same command in each strip.
                       afx::RegisterBitmap(nullptr, kIcons24, CommandPictureStrip(24, pictures));
                       afx::RegisterBitmap(nullptr, kIcons16, CommandPictureStrip(16, pictures));
                       afx::RegisterBitmap(nullptr, kIcons32, CommandPictureStrip(32, pictures));
                       afx::RegisterIcon(nullptr, kOlvexMainResource, FrameIcon());
                       // A text is filed under its command's number, which is how a command finds
                       // its prompt. A command without an entry, such as 53366, has no prompt in
                       // this table.
                       afx::RegisterStrings(
                           nullptr,
                           {{kOlvexMainResource, "Olvex"},
                            {kProgressIndicator, "Progress"},
                            {57345, "Ready"},
                            {32783, "OV0352_Shows or hides the folders tree window."},
                            {32808, "OV0353_Goes to the previous page."},
                            {32831, "OV0391_Shows or hides preview and infoview."},
                            {32896, "OV0361_Arranges windows vertically."},
                            {32897, "OV0362_Arranges windows horizontally."},
                            {32948, "OV0391-1_Shows or hides infoview."},
                            {32945, "OV0389_Shows or hides the temperature scale."},
                            {32818, "OV0354_Goes to the next page."},
                            {32901, "OV0364_Creates a report for all images in the current folder."},
                            {32918, "OV0444_Edits report templates available in the current folder."},
                            {32919, "OV0339_Converts selected infared images into image formats of common use."},
                            {32923, "OV0340_Opens Windows Explorer."},
                            {32969, "OV0336_Save changes made to all items in the folder."},
                            {32970, "OV0337_Displays application settings dialog. "},
                            {33026, "OV0357_Creates report for the selected images."},
                            {33034, "OV0360_Edits shared by all folders notations."},
                            {33048, "OV0344_Changes the interface language of the application."},
                            {33076, "OV0450_Deletes all analysis data, notations and settings created by "
                                    "application in this folder, disconnects images."},
                            {33077, "OV0451_Converts selected infrared images to .ZVKI analyzed image format."},
                            {33089, "QV000137_Displays Notations Briefcase dialog."},
                            {33118, "B0093_Plays the sound file connected to the image."},
                            {53371, "B0038_Rotates image for 90 degrees counterclockwise."},
                            {53372, "B0037_Rotates image for 90 degrees clockwise."},
                            {57603, "OV0321_Saves changes made to the active item."},
                            {57609, "OV0323_Prints all images in the folder."},
                            {57643, "B0016_Undoes the last action."},
                            {57644, "B0017_Redoes the previously undone action."}});
                   });
}
} // namespace quarnet
