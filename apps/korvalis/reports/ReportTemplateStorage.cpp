#include "korvalis/reports/ReportTemplateStorage.h"

#include "basalt/ProgramSettings.h"
#include "basalt/Utils.h"
#include "korvalis/shell/ApplicationInfo.h"

namespace quarnet
{
CReportTemplateStorage& GetReportTemplateStorage()
{
    static CReportTemplateStorage storage = []
    {
        CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
        CString folder;
        if (!info ||
            !GetCommonAppDataFolder(folder, info->GetCompanyName(), info->GetProductName(), "Report Templates", 1))
            folder = GetPathToExe() + "/Report Templates";
        return CReportTemplateStorage(folder);
    }();
    return storage;
}
} // namespace quarnet
