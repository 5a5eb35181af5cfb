#include "skandor_logic/ReportTemplateUI.h"

#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/ReportTemplateEditor.h"
#include "skandor_logic/WordReportServer.h"

namespace quarnet
{
int CReportTemplateUI::CreateNew(IReportDataProvider*, CWordReportServer&, const CString&, const CString&,
                                 CRefcountPtr<CReportTemplate>&, CRefcountPtr<CReportTemplateEditor>&)
{
    return 0;
}

int CReportTemplateUI::Rename(CReportTemplate*, CRefcountPtr<CReportTemplate>&)
{
    return 0;
}

int CReportTemplateUI::StartEditor(CReportTemplate*, CRefcountPtr<CReportTemplateEditor>&, CWordReportServer*)
{
    return 0;
}

int CReportTemplateUI::Delete(CReportTemplate*, int)
{
    return 0;
}

int CReportTemplateUI::Install(const CString&, CWordReportServer&, std::vector<CRefcountPtr<CReportTemplate>>&)
{
    return 0;
}
} // namespace quarnet
