/*
 * Fills a template folder from a delivered one and reads the templates out of it. InstallTemplates
 * belongs before LoadTemplates, which looks only into the storage folder, while LoadBaseTemplate
 * reads from the delivered one. The two names beside the program differ by a space only:
 * "ReportTemplates" is what was delivered, "Report Templates" is the storage when no common data
 * folder can be had. Files are read through CReportTemplate::CreateObject, whose _com_error marks
 * a file that is no usable template.
 */
#include "skandor_logic/ReportTemplateStorage.h"

#include "afx/MessageBox.h"
#include "basalt/CallTrace.h"
#include "basalt/ProgramLogger.h"
#include "basalt/ProgramSettings.h"
#include "basalt/Utils.h"
#include "com/ComError.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/WordReportServer.h"
#include "win/Folders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quarnet
{
namespace
{
bool IsReportTemplateFileName(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    // Goes through unsigned char because tolower is not defined for negative char values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".dotx" || ext == ".docx" || ext == ".dotm" || ext == ".docm";
}
} // namespace

CReportTemplateStorage::CReportTemplateStorage(CWordReportServer& server, const CString& company,
                                               const CString& program)
    : m_server(&server), m_delivered(GetPathToExe() + "/ReportTemplates")
{
    if (!GetCommonAppDataFolder(m_folder, company, program, "Report Templates", 1))
        m_folder = GetPathToExe() + "/Report Templates";
}

CReportTemplateStorage::CReportTemplateStorage(const CString& folder)
    : m_server(&CWordReportServer::Instance()), m_folder(folder), m_delivered(GetPathToExe() + "/ReportTemplates")
{
}

BOOL CReportTemplateStorage::InstallTemplates()
{
    TraceCall("CReportTemplateStorage::InstallTemplates");
    if (m_folder.IsEmpty() || !win::CreateFolderTree(m_folder))
        return FALSE;
    namespace fs = std::filesystem;
    const fs::path delivered = fs::path(m_delivered.GetString());
    std::error_code ec;
    if (!fs::is_directory(delivered, ec))
        return TRUE;
    // Kept apart from ec, which the next file's calls reset; a failed copy would be forgotten
    // after a good one.
    bool ok = true;
    for (const fs::directory_entry& entry : fs::directory_iterator(delivered, ec))
    {
        // Subfolders are passed over, so Base/Base.dotx does not get among the user's templates.
        if (!entry.is_regular_file(ec))
            continue;
        const fs::path target = fs::path(m_folder.GetString()) / entry.path().filename();
        // Keeps the user's edits of a delivered template. One that was deleted from the storage
        // comes back with the next call.
        if (fs::exists(target, ec))
            continue;
        if (!fs::copy_file(entry.path(), target, ec))
            ok = false;
    }
    return ok && !ec ? TRUE : FALSE;
}

void CReportTemplateStorage::LoadTemplates(std::vector<CRefcountPtr<CReportTemplate>>& templates) const
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    // A folder that cannot be opened gives no files and no error. What is found is appended;
    // templates is not cleared first.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(m_folder.GetString()), ec))
        if (entry.is_regular_file(ec) && IsReportTemplateFileName(entry.path()))
            files.push_back(entry.path());
    // The directory itself promises no order.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
    {
        try
        {
            templates.push_back(CReportTemplate::CreateObject(CString(file.string().c_str())));
        }
        catch (const _com_error&)
        {
            CProgramLogger("quarnet::CReportTemplateStorage::LoadTemplates")
                .LogText(CString("Not a report template: ") + file.string().c_str());
        }
    }
}

int CReportTemplateStorage::LoadBaseTemplate(CRefcountPtr<CReportTemplate>& baseTemplate) const
{
    baseTemplate = nullptr;
    // The file is only read here; nothing is written when it is missing.
    const CString path = m_delivered + "/Base/Base.dotx";
    try
    {
        baseTemplate = CReportTemplate::CreateObject(path);
        return 1;
    }
    catch (const _com_error&)
    {
        AfxMessageBox(CString("The base report template \"") + path + "\" is missing or damaged; new templates "
                      "cannot be made. Please reinstall the program.", MB_OK | MB_ICONERROR);
        return 0;
    }
}
} // namespace quarnet
