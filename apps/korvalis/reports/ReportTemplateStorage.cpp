/*
 * Builds the storage as a function-local static, so the company name is asked for once, with a
 * fixed name when no application info is made.
 */
#include "korvalis/reports/ReportTemplateStorage.h"

#include "korvalis/shell/ApplicationInfo.h"
#include "skandor_logic/WordReportServer.h"

namespace quarnet
{
CReportTemplateStorage& GetReportTemplateStorage()
{
    static CReportTemplateStorage storage(
        CWordReportServer::Instance(),
        []
        {
            CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
            return info ? info->GetCompanyName() : CString("Vantrel");
        }(),
        "Korvalis");
    return storage;
}
} // namespace quarnet
