#pragma once
// Choosing a report template: the templates of the folder being worked in, then those of the
// organiser's template storage ("Report Templates" in its common application-data folder). The
// chooser answers the chosen template's path; the editing form opens the chosen template in the
// word processor for editing.

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "ovlogic_desk/OvShell.h"

#include <vector>

namespace quarnet
{
class IReportDataProvider;

// The template files of a folder (".dotx", ".dotm", ".dot"), sorted by name.
std::vector<CString> FindReportTemplates(const CString& folder);
// The organiser's template storage folder; empty when it cannot be made.
CString GetOvReportTemplateStorageFolder();

class COvReportTemplateDialog : public CDialog
{
public:
    enum : UINT
    {
        IDD = 11210,
        IDC_TEMPLATES = 11211,
        IDC_EDIT = 11212
    };

    // choose: TRUE for choosing a template for a report (OK answers it), FALSE for editing
    // templates (the dialog stays open and opens the chosen one).
    COvReportTemplateDialog(const COvFolderItemRef& folder, IReportDataProvider* provider, BOOL choose,
                            CWnd* parent = nullptr);

    const std::vector<CString>& GetTemplates() const { return m_templates; }
    // After IDOK: the chosen template's path.
    const CString& GetSelectedTemplatePath() const { return m_selected; }
    // The provider the reports made from the chosen template take their data from.
    IReportDataProvider* GetProvider() const { return m_provider; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnEditTemplate();
    afx_msg void OnSelectionChanged();
    DECLARE_MESSAGE_MAP()

private:
    CString SelectedPath() const;

    COvFolderItemRef m_folder;
    IReportDataProvider* m_provider;
    BOOL m_choose;
    std::vector<CString> m_templates;
    CString m_selected;
};

class COvReportTemplateDialogMsl
{
public:
    // The template dialog in its editing form over the folder's templates.
    static INT_PTR Show(const COvFolderItemRef& folder, IReportDataProvider* provider, CWnd* parent);
};
} // namespace quarnet
