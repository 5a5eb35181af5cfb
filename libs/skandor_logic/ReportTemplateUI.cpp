/*
 * Carries out what the user asks of report templates, with the questions and error messages that
 * go with it. CreateNew has the server's factory make a document, saves it under a free name,
 * reads it back as a template and starts an editor on it. Rename and Delete first stop the editors
 * working on the file, since those hold on to its path. Install tests the picked files and copies
 * them into the folder one by one. A result of 0 stands for a cancelled question as well as for a
 * failure.
 */
#include "skandor_logic/ReportTemplateUI.h"

#include "afx/CommonDialogs.h"
#include "afx/MessageBox.h"
#include "basalt/CorrectFileName.h"
#include "basalt/DialogEnter.h"
#include "basalt/TranslatorCSV.h"
#include "com/ComError.h"
#include "skandor_logic/ReportEditor.h"
#include "skandor_logic/ReportFactory.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/ReportTemplateContent.h"
#include "skandor_logic/ReportTemplateEditor.h"
#include "skandor_logic/WordReportServer.h"

#include <filesystem>
#include <system_error>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

void ShowTemplateServerError(const _com_error& error)
{
    CString text = TranslateText("QV001207", "Report server error has happened.");
    text += "\n";
    text += error.ErrorMessage();
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// Asks a template name; empty when the user cancels or enters none.
CString AskTemplateName(const CString& caption, const CString& proposal)
{
    CDialogEnter dialog(caption, proposal);
    if (dialog.DoModal() != IDOK)
        return CString();
    CString name = dialog.GetText();
    // A name of blanks becomes empty and so counts as cancelling.
    name.Trim();
    return name;
}

// The file the name gives in the folder; empty (message shown) when a file of that name is there.
CString FreeTemplatePath(const CString& folder, const CString& name, const CString& ext)
{
    // Only the given extension is looked for: Site.docx does not keep Site.dotx from being made.
    const fs::path path = fs::path(folder.GetString()) / MakeCorrectFileName(name, ext).GetString();
    std::error_code ec;
    if (fs::exists(path, ec))
    {
        AfxMessageBox(CString("A report template named \"") + name + "\" already exists.", MB_OK | MB_ICONWARNING);
        return CString();
    }
    return CString(path.string().c_str());
}

// Gives the extension without its dot, as FreeTemplatePath takes it: Site.docx gives docx, and a
// path without an extension gives dotx.
CString ExtensionOf(const CString& path)
{
    std::string ext = fs::path(path.GetString()).extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    return ext.empty() ? CString("dotx") : CString(ext.c_str());
}

CRefcountPtr<CReportTemplate> ReadTemplateOrSay(const CString& path)
{
    try
    {
        return CReportTemplate::CreateObject(path);
    }
    catch (const _com_error&)
    {
        AfxMessageBox(CString("\"") + path + "\" is no report template.", MB_OK | MB_ICONERROR);
        return nullptr;
    }
}
} // namespace

int CReportTemplateUI::CreateNew(IReportDataProvider* provider, CWordReportServer& server, const CString& sourcePath,
                                 const CString& allAccessFolder, CRefcountPtr<CReportTemplate>& created,
                                 CRefcountPtr<CReportTemplateEditor>& editor)
{
    created = nullptr;
    editor = nullptr;
    const CString name = AskTemplateName("New report template", CString());
    if (name.IsEmpty())
        return 0;
    const CString path = FreeTemplatePath(allAccessFolder, name, "dotx");
    if (path.IsEmpty())
        return 0;
    std::error_code ec;
    try
    {
        CRefcountPtr<IReportEditor> made;
        server.GetFactory()->CreateTemplate(provider, sourcePath, made);
        // A factory that gives nothing without throwing takes the same way out as a failed call.
        if (!made)
            _com_issue_error(E_FAIL);
        try
        {
            made->Save(path);
        }
        catch (const _com_error&)
        {
            // Closed on failure too, and before the outer handler deletes the file, which Windows
            // may refuse while it is open.
            made->Close(true);
            throw;
        }
        made->Close(true);
    }
    catch (const _com_error& error)
    {
        // Frees the name for another try; when nothing was saved yet, this does nothing.
        fs::remove(fs::path(path.GetString()), ec);
        ShowTemplateServerError(error);
        return 0;
    }
    if (!sourcePath.IsEmpty())
    {
        // The preview of the source is the best there is until the new template is saved anew.
        try
        {
            // Comes after Close, because the saved file is read and written again here. A failure
            // is let pass, since a template can do without a preview; the read below still tests
            // the file.
            word::Package made = word::Package::FromFile(path.GetString());
            CarryThumbnail(word::Package::FromFile(sourcePath.GetString()), made);
            made.ToFile(path.GetString());
        }
        catch (const std::exception&)
        {
        }
    }
    created = ReadTemplateOrSay(path);
    if (!created)
    {
        fs::remove(fs::path(path.GetString()), ec);
        return 0;
    }
    // The template exists by now, so the result is 1 even when no editor could be started; the
    // caller sees that by the null editor.
    editor = CReportTemplateEditor::Start(server, created);
    return 1;
}

int CReportTemplateUI::Rename(CReportTemplate* reportTemplate, CRefcountPtr<CReportTemplate>& renamed)
{
    renamed = nullptr;
    if (!reportTemplate)
        return 0;
    const CString name = AskTemplateName("Rename report template", reportTemplate->GetName());
    // An unchanged name must end here, as FreeTemplatePath would report the template's own file as
    // taken.
    if (name.IsEmpty() || name == reportTemplate->GetName())
        return 0;
    const fs::path old(reportTemplate->GetPath().GetString());
    const CString path =
        FreeTemplatePath(CString(old.parent_path().string().c_str()), name, ExtensionOf(reportTemplate->GetPath()));
    if (path.IsEmpty())
        return 0;
    // Comes after the last point where the user can turn back, since it ends the editing and
    // removes the working copy. An editor left running would look for the template at the old path
    // and report the next save as unreadable.
    CReportTemplateEditor::StopEditorsOf(reportTemplate->GetPath());
    std::error_code ec;
    fs::rename(old, fs::path(path.GetString()), ec);
    if (ec)
    {
        AfxMessageBox(CString("The report template \"") + reportTemplate->GetName() + "\" cannot be renamed.",
                      MB_OK | MB_ICONERROR);
        return 0;
    }
    renamed = ReadTemplateOrSay(path);
    return renamed ? 1 : 0;
}

int CReportTemplateUI::StartEditor(CReportTemplate* reportTemplate, CRefcountPtr<CReportTemplateEditor>& editor,
                                   CWordReportServer* server)
{
    // Without a server the process-wide one is used. A null template makes Start return null, and
    // so gives 0.
    editor = CReportTemplateEditor::Start(server ? *server : CWordReportServer::Instance(), reportTemplate);
    return editor ? 1 : 0;
}

int CReportTemplateUI::Delete(CReportTemplate* reportTemplate, int ask)
{
    if (!reportTemplate)
        return 0;
    if (ask && AfxMessageBox(CString("Delete the report template \"") + reportTemplate->GetName() + "\"?",
                             MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    CReportTemplateEditor::StopEditorsOf(reportTemplate->GetPath());
    std::error_code ec;
    // remove gives false without an error for a file that is not there, so a template already gone
    // is reported as well.
    if (!fs::remove(fs::path(reportTemplate->GetPath().GetString()), ec) || ec)
    {
        AfxMessageBox(CString("The report template \"") + reportTemplate->GetName() + "\" cannot be deleted.",
                      MB_OK | MB_ICONERROR);
        return 0;
    }
    return 1;
}

int CReportTemplateUI::Install(const CString& allAccessFolder, CWordReportServer&,
                               std::vector<CRefcountPtr<CReportTemplate>>& installed)
{
    installed.clear();
    CFileDialog dialog(TRUE, "dotx", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT,
                       "Report templates (*.dotx;*.docx)|*.dotx;*.docx|All files (*.*)|*.*||");
    if (dialog.DoModal() != IDOK)
        return 0;
    std::error_code ec;
    // A failure here shows in the copies below, which then fail with their own message.
    fs::create_directories(fs::path(allAccessFolder.GetString()), ec);
    POSITION pos = dialog.GetStartPosition();
    while (pos)
    {
        const CString source = dialog.GetNextPathName(pos);
        // Tested before the copy, so that a file that is no template cannot replace one in the
        // folder.
        if (!ReadTemplateOrSay(source))
            continue;
        const fs::path from(source.GetString());
        const fs::path target = fs::path(allAccessFolder.GetString()) / from.filename();
        // A file picked from the template folder itself is already in place. For a target that is
        // not there yet this gives false and the copy goes on.
        if (fs::equivalent(from, target, ec))
            continue;
        if (fs::exists(target, ec) &&
            AfxMessageBox(CString("A report template named \"") + target.stem().string().c_str() +
                              "\" already exists. Replace it?",
                          MB_YESNO | MB_ICONQUESTION) != IDYES)
            continue;
        if (!fs::copy_file(from, target, fs::copy_options::overwrite_existing, ec))
        {
            AfxMessageBox(CString("\"") + source + "\" cannot be copied into the report templates.",
                          MB_OK | MB_ICONERROR);
            continue;
        }
        // Read from the copy, so the object in installed stands for the file in the template
        // folder and not for the picked one.
        if (CRefcountPtr<CReportTemplate> copied = ReadTemplateOrSay(CString(target.string().c_str())))
            installed.push_back(copied);
    }
    return installed.empty() ? 0 : 1;
}
} // namespace quarnet
