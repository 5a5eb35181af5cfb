#include "basalt/TranslatorCSV.h"
#include "olvex/AnalyzerView.h"
#include "olvex/ExplorerView.h"
#include "olvex/OvView.h"
#include "shell/ItemIdList.h"

namespace quarnet
{
namespace
{
std::vector<IOvViewFactory*>& Installed()
{
    static std::vector<IOvViewFactory*> factories{&CExplorerView::GetFactoryInstance(),
                                                  &CAnalyzerView::GetFactoryInstance()};
    return factories;
}
} // namespace

std::vector<IOvViewFactory*> GetViewFactories()
{
    return Installed();
}

void SetViewFactories(std::vector<IOvViewFactory*> factories)
{
    Installed() = std::move(factories);
}

BOOL CanExploreItem(const COvShellItemRef& item)
{
    return item && dynamic_cast<COvFolderItem*>(item.get()) && !IsMobileDeviceFolder(*item);
}

BOOL CanAnalyseItem(const COvShellItemRef& item)
{
    // The folder's own children only: a search through every level below would read whole disks
    // each time the commands' states are updated.
    return CanExploreItem(item) && item->CheckSysAttributes(SFGAO_FILESYSTEM, 0) &&
           item->IsChildrenExist(CShiCriterionItemWithMeasurement(), 0);
}
} // namespace quarnet
