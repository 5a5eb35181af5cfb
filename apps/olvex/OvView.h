#pragma once
// The organiser's views and their factories, and the browser that the views and the organiser
// library see of the main frame. The main frame knows views only through these interfaces.

#include "basalt/RefCount.h"
#include "basalt/UndoSuperviser.h"
#include "ovlogic_desk/OvShell.h"
#include "win/String.h"
#include "win/Types.h"

#include <memory>
#include <vector>

class CWnd;
class CXTPImageManager;

namespace quarnet
{
class IOvViewFactory;
class COvShell;

// What a view's factory tells of its view for the menu, the tool bar and the icon strip.
struct ModeInfo
{
    int iconIndex = -1;
    CString nameKey, name;
    CString shortKey, shortName;
    CString description; // translated
};

// Item kinds a view gives.
enum : int
{
    kItemsFocused = 1,
    kItemsSelected = 2,
    kItemsAll = 3
};

class IOvView : public IDestroyable, public IUndoManagersProvider
{
public:
    virtual IOvViewFactory* GetFactory() = 0;
    // The view's window, made once; the existing one on later calls.
    virtual CWnd* CreateViewWindow(DWORD style, DWORD exStyle, CWnd* parent, UINT id) = 0;
    virtual void SetFolder(COvFolderItem* folder) = 0;
    virtual BOOL GetFolder(COvFolderItemRef& folder) = 0;
    virtual BOOL GetItems(int kind, std::vector<COvShellItemRef>& items) = 0;
    virtual void OnShow() = 0;
    virtual void Focus() = 0;
    virtual void OnHide() = 0;
    virtual BOOL IsModified(const std::vector<COvShellItemRef>& items) = 0;
    // flag 1: saving asked for; 0: other work needs the items saved first. FALSE stops the caller.
    virtual BOOL SaveChanges(const std::vector<COvShellItemRef>& items, int flag) = 0;
};

// The main frame as the views and the organiser library see it.
class IOvBrowser
{
public:
    virtual COvShell* GetShell() = 0;
    virtual COvShellItemRef GetRootItem() = 0;
    virtual void Browse(const COvShellItemRef& item) = 0;

protected:
    ~IOvBrowser() = default;
};

class IOvViewFactory
{
public:
    virtual CString GetTag() = 0;
    virtual BOOL CanShow(const COvShellItemRef& item) = 0;
    virtual CString GetShortName() = 0;
    virtual void GetModeInfo(ModeInfo& info) = 0;
    virtual void RegisterIcons(CXTPImageManager* images) = 0;
    virtual IOvView* CreateView(IOvBrowser* browser) = 0;

protected:
    ~IOvViewFactory() = default;
};

// The view tags of the organiser's two views.
inline constexpr const char* kExploreViewTag = "explore_view";
inline constexpr const char* kAnalysisViewTag = "analysis_view";

// The factories the main frame gets at construction: the data organiser's, then the analyser's.
// Until the views themselves are built the list is what the program (or a test) installed.
std::vector<IOvViewFactory*> GetViewFactories();
void SetViewFactories(std::vector<IOvViewFactory*> factories);

// The two tests the factories apply to an item: an organiser folder that is no portable device,
// and (analyser) such a folder on disk with at least one measurement among its children.
BOOL CanExploreItem(const COvShellItemRef& item);
BOOL CanAnalyseItem(const COvShellItemRef& item);
} // namespace quarnet
