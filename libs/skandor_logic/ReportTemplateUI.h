#pragma once
// What the user does with report templates: new ones (from a base or another template), renaming,
// editing, deleting and installing template files. Each asks the user what it needs through the
// modal dialogs, shows its own messages and answers 1 on success, 0 otherwise.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CReportTemplate;
class CReportTemplateEditor;
class CWordReportServer;
class IReportDataProvider;

class CReportTemplateUI
{
public:
    // Asks a name, makes the template in the folder as a copy of the source (a template of the
    // report add-in when the source path is empty) tied to the provider, and starts its editor.
    static int CreateNew(IReportDataProvider* provider, CWordReportServer& server, const CString& sourcePath,
                         const CString& allAccessFolder, CRefcountPtr<CReportTemplate>& created,
                         CRefcountPtr<CReportTemplateEditor>& editor);
    // Asks the new name and renames the file; the template under its new name in renamed.
    static int Rename(CReportTemplate* reportTemplate, CRefcountPtr<CReportTemplate>& renamed);
    // Opens a copy of the template for editing (CReportTemplateEditor).
    static int StartEditor(CReportTemplate* reportTemplate, CRefcountPtr<CReportTemplateEditor>& editor,
                           CWordReportServer* server = nullptr);
    // Deletes the template's file, after asking when ask is nonzero.
    static int Delete(CReportTemplate* reportTemplate, int ask);
    // Asks for template files and copies them into the folder; the templates copied in installed.
    static int Install(const CString& allAccessFolder, CWordReportServer& server,
                       std::vector<CRefcountPtr<CReportTemplate>>& installed);
};
} // namespace quarnet
