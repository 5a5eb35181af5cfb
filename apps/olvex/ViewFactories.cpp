#include "basalt/TranslatorCSV.h"
#include "olvex/ExplorerView.h"
#include "olvex/OvView.h"
#include "shell/ItemIdList.h"

namespace quarnet
{
namespace
{
// The analyser's factory. It makes no view yet: a view that is not there leaves the client area
// empty while navigation, the tree and the address box work.
class CStandardViewFactory : public IOvViewFactory
{
public:
    CStandardViewFactory(const char* tag, bool analysis, ModeInfo info)
        : m_tag(tag), m_analysis(analysis), m_info(std::move(info))
    {
    }
    CString GetTag() override { return m_tag; }
    BOOL CanShow(const COvShellItemRef& item) override
    {
        return m_analysis ? CanAnalyseItem(item) : CanExploreItem(item);
    }
    CString GetShortName() override { return TranslateText(m_info.shortKey, m_info.shortName); }
    void GetModeInfo(ModeInfo& info) override
    {
        info = m_info;
        info.description = TranslateText(m_descriptionKey(), m_info.description);
    }
    void RegisterIcons(CXTPImageManager*) override {}
    IOvView* CreateView(IOvBrowser*) override { return nullptr; }

private:
    CString m_descriptionKey() const { return m_analysis ? "OV0191-1" : "QV000142"; }
    CString m_tag;
    bool m_analysis;
    ModeInfo m_info;
};

CStandardViewFactory& AnalysisFactory()
{
    static CStandardViewFactory factory(
        kAnalysisViewTag, true,
        ModeInfo{4, "OV0191", "Infrared Analyzer", "OV0190", "Analyzer", "Opens infrared analysis mode."});
    return factory;
}

std::vector<IOvViewFactory*>& Installed()
{
    static std::vector<IOvViewFactory*> factories{&CExplorerView::GetFactoryInstance(), &AnalysisFactory()};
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
