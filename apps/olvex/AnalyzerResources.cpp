/*
 * Defines the analyser view's menu, accelerators and icon strips and registers them under fixed
 * resource ids. The two id lists give the order of the pictures in the strips, and the view passes
 * the same lists to its image manager, so a picture and its command meet by position alone.
 * RegisterAnalyzerResources must have run before a menu, accelerator table or bitmap of these ids
 * is loaded.
 */
#include "olvex/AnalyzerResources.h"

#include "afx/Menu.h"
#include "afx/Messages.h"
#include "afx/Resource.h"
#include "olvex/CommandPictures.h"
#include "olvex/OlvexResources.h"

#include <mutex>

namespace quarnet
{
namespace
{
using afx::MenuItemTemplate;

constexpr auto Sep = afx::MenuSeparator;
constexpr auto Popup = afx::MenuPopup;

// The analyser view's menu: what it merges into the main menu.
std::vector<MenuItemTemplate> AnalyzerViewMenu()
{
    // CAnalyzerView::Focus fetches these popups by position: 0 is Analysis, 1 is View and 2 is
    // Edit. Moving one here means changing the indices there. The empty "Arrange Icons By" popup
    // gets its sort commands in Focus too, which fills each submenu it finds inside View, so a
    // second submenu there would receive them as well.
    return {
        Popup("OV0192_Analysis", {{"OV0069_Selection Tool", 32833},
                                  {"OV0070_Connection Tool", 32834},
                                  Sep(),
                                  {"OV0071_Spot", 32890},
                                  Sep(),
                                  {"OV0072_Free Line", 32850},
                                  {"OV0073_Horizontal Line", 32851},
                                  {"OV0074_Vertical Line", 32852},
                                  {"OV0075_Polyline", 32853},
                                  Sep(),
                                  {"OV0431_Rectangle", 33078},
                                  {"OV0432_Ellipse", 33079},
                                  {"OV0433_Polygon", 33080},
                                  Sep(),
                                  {"OV0427_Note", 33053},
                                  {"OV0428_Arrow", 33055},
                                  Sep(),
                                  Popup("OV0076_Select", {{"**(OV0077_All Objects)\t**(K02_Ctrl)+A", 32899},
                                                          Sep(),
                                                          {"OV0058_Select Spots", 32891},
                                                          {"OV0065_Select Lines", 32889},
                                                          {"OV0434_Select Areas", 33081},
                                                          {"OV0429_Select Notes", 33059}}),
                                  Popup("OV0078_Delete", {{"**(OV0080_Selection)\tDel", 32883},
                                                          {"OV0077_All Objects", 32907},
                                                          Sep(),
                                                          {"OV0059_Delete Spots", 32884},
                                                          {"OV0066_Delete Lines", 32885},
                                                          {"OV0435_Delete Areas", 33082},
                                                          {"OV0430_Delete Notes", 33060}}),
                                  Sep(),
                                  {"QV001135_Hottest Spot", 33098},
                                  {"OV0060_Hot/Cold Spots", 32832},
                                  {"QV000322_Dew Point", 33094},
                                  Sep(),
                                  {"**(OV0114_Edit Notations) ...", 33013},
                                  {"**(OV0112_Parameters) ...", 32981}}),
        Popup("OV0025_View", {{"**(OV0088_Temperature Scale)\t**(K02_Ctrl)+**(K01_Shift)+T", 32945},
                              {"**(OV0086_Image Thumbnails)\t**(K02_Ctrl)+**(K01_Shift)+W", 32964},
                              {"**(OV0087_Analysis Details)\t**(K02_Ctrl)+**(K01_Shift)+I", 59411},
                              Sep(),
                              Popup("OV0052_Arrange Icons By", {}),
                              Sep(),
                              {"OV0090_Multi-Image Analysis", 32828},
                              {"OV0111_Measurement Details", 33024},
                              {"QV001519_Picture In Picture", 33123},
                              {"**(OV0089_Adjust View) ...", 33023}}),
        Popup("OV0017_Edit",
              {{"**(OV0113_Copy with Details)\t**(K02_Ctrl)+C", 57634}, {"OV0438_Copy Infrared Image", 33027}}),
    };
}

} // namespace

const std::vector<UINT>& AnalyzerIconIds()
{
    // Both the strip drawing and the image manager read this list, so a new command may go
    // anywhere in it as long as both keep using it.
    static const std::vector<UINT> ids{32790, 32789, 32828, 33023, 32784, 32785,
                                       33123, 33084, 33085, 33047, 33026, 33013};
    return ids;
}

const std::vector<UINT>& AnalyzerToolIconIds()
{
    // Places 4, 5 and 16 are empty. CFactory::RegisterIcons and RegisterAnalyzerResources address
    // places by number (3, 4, 11 and 16), so inserting an id before one of them shifts the
    // pictures those numbers mean.
    static const std::vector<UINT> ids{32832, 32833, 32834, 32890, 0,     0, 32850, 32851, 32852, 32853, 33055,
                                       33053, 32883, 32884, 32885, 33060, 0, 33078, 33079, 33080, 33082};
    return ids;
}

void RegisterAnalyzerResources()
{
    // The view's constructor and the factory's RegisterIcons both call this, in no fixed order;
    // whichever comes first registers, and a call from another thread waits until that is done.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterMenu(nullptr, kAnalyzerViewResource, AnalyzerViewMenu());
                       // The Ctrl+Shift letters repeat the shortcuts written in the View popup's
                       // captions, so a change to one needs the same change in the other.
                       afx::RegisterAccelerators(nullptr, kAnalyzerViewResource,
                                                 {{FVIRTKEY | FCONTROL | FSHIFT, 'I', 59411},
                                                  {FVIRTKEY | FCONTROL | FSHIFT, 'T', 32945},
                                                  {FVIRTKEY | FCONTROL | FSHIFT, 'W', 32964},
                                                  {FVIRTKEY, VK_PRIOR, 32790},
                                                  {FVIRTKEY, VK_NEXT, 32789}});
                       // A table of its own, apart from the view's. Del and Ctrl+A are the
                       // shortcuts shown beside 32883 and 32899 in the Analysis popup.
                       afx::RegisterAccelerators(nullptr, kAnalysisFrameAccelerators,
                                                 {{FVIRTKEY, VK_DELETE, 32883},
                                                  {FVIRTKEY | FCONTROL, 'A', 32899},
                                                  {FVIRTKEY, VK_ESCAPE, 33104}});
                       const std::vector<UINT>& commands = AnalyzerIconIds();
                       afx::RegisterBitmap(nullptr, kAnalyzerIcons32, CommandPictureStrip(32, commands));
                       afx::RegisterBitmap(nullptr, kAnalyzerIcons24, CommandPictureStrip(24, commands));
                       afx::RegisterBitmap(nullptr, kAnalyzerIcons16, CommandPictureStrip(16, commands));
                       // The places the tool groups' buttons take their pictures from (the lines' and
                       // the areas' groups have no tool of their own there).
                       std::vector<UINT> tools = AnalyzerToolIconIds();
                       // Changed in a copy, so that AnalyzerToolIconIds still reports 0 here and
                       // the view can give places 4 and 16 to the group buttons 32860 and 32861.
                       tools[4] = 32860;
                       tools[16] = 32861;
                       afx::RegisterBitmap(nullptr, kAnalyzerToolIcons16, CommandPictureStrip(16, tools));
                       afx::RegisterBitmap(nullptr, kAnalyzerToolIcons24, CommandPictureStrip(24, tools));
                   });
}
} // namespace quarnet
