#pragma once
// The report templates of a host program: one folder that every user of the computer can read and
// write (the all-access folder), filled once with the templates delivered beside the program.

#include "basalt/RefCount.h"
#include "win/String.h"
#include "win/Types.h"

#include <vector>

namespace quarnet
{
class CReportTemplate;
class CWordReportServer;

class CReportTemplateStorage
{
public:
    // The folder "Report Templates" of the program under the common application data.
    CReportTemplateStorage(CWordReportServer& server, const CString& company, const CString& program);
    // The templates of a given folder, made through the process's report server.
    explicit CReportTemplateStorage(const CString& folder);

    CWordReportServer& GetServer() const { return *m_server; }
    const CString& GetFolder() const { return m_folder; }
    CString GetAllAccessFolder() const { return m_folder; }

    // Copies the delivered templates (the "ReportTemplates" folder beside the program, when there
    // is one) into the storage, leaving templates already there alone; TRUE when the storage folder
    // exists afterwards and every copy succeeded.
    BOOL InstallTemplates();
    // Where the delivered templates are: the "ReportTemplates" folder beside the program, unless
    // set otherwise; the base template is "Base/Base.dotx" in it.
    const CString& GetDeliveredFolder() const { return m_delivered; }
    void SetDeliveredFolder(const CString& folder) { m_delivered = folder; }
    // Every template of the folder that can be read, by name; unreadable files are left out.
    void LoadTemplates(std::vector<CRefcountPtr<CReportTemplate>>& templates) const;
    // The template new ones start from (a title page and one frame with one infrared picture);
    // written into the storage's base folder when missing. 0 (message shown) when it cannot be.
    int LoadBaseTemplate(CRefcountPtr<CReportTemplate>& baseTemplate) const;

private:
    CWordReportServer* m_server;
    CString m_folder;
    CString m_delivered;
};
} // namespace quarnet
