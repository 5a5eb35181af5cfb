/*
 * Gathers report templates from disk and offers them in a modal dialog, built from a template
 * registered in code. The constructor fills m_templates, so the list is complete before a window
 * exists; OnInitDialog then shows a name for each path and ties the row to its index there.
 * SelectedPath turns the current row back into a path, and the buttons' state, editing and OK rest
 * on it. m_choose decides whether OK closes the dialog with m_selected set or opens the template
 * for editing.
 */
#include "ovlogic_desk/OvReportTemplateDialog.h"

#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/ProgramSettings.h"
#include "basalt/TranslatorCSV.h"
#include "shell/ShellExecute.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace quarnet
{
namespace
{
void RegisterOvReportTemplateDialog()
{
    // Each dialog constructed comes through here, and the once flag keeps the template from being
    // registered a second time.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = COvReportTemplateDialog;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{D::IDD,
                                    "OV0033_Report Templates",
                                    0,
                                    0,
                                    220,
                                    150,
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                    "MS Shell Dlg",
                                    8,
                                    {
                                        {"ListBox", D::IDC_TEMPLATES, "", 7, 7, 206, 116,
                                         WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
                                        {"Button", D::IDC_EDIT, "OV0445_Edit", 7, 129, 50, 14, WS_TABSTOP},
                                        {"Button", IDOK, "D0000_OK", 107, 129, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                                        {"Button", IDCANCEL, "D0001_Cancel", 163, 129, 50, 14, WS_TABSTOP},
                                    }});
        });
}

bool IsReportTemplateFileName(const std::filesystem::path& file)
{
    // The extension passes in whatever case: "A.DOTX" gives ".dotx". The unsigned char in the
    // lambda matters, as std::tolower is undefined for negative values, which a plain char may
    // hold for non-ASCII bytes.
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".dotx" || ext == ".dotm" || ext == ".dot";
}

CString ReportTemplateDisplayName(const CString& path)
{
    return CString(std::filesystem::path(path.GetString()).stem().string().c_str());
}
} // namespace

std::vector<CString> FindReportTemplates(const CString& folder)
{
    std::vector<CString> found;
    if (folder.IsEmpty())
        return found;
    std::error_code error;
    // With an error code, opening and stepping do not throw: a folder that is missing or cannot be
    // read leaves the loop unentered and the result empty, and a failure midway ends it with what
    // was found so far.
    std::filesystem::directory_iterator it(folder.GetString(), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        std::error_code kind;
        if (it->is_regular_file(kind) && IsReportTemplateFileName(it->path()))
            found.emplace_back(it->path().string().c_str());
    }
    std::sort(found.begin(), found.end(), [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
    return found;
}

CString GetOvReportTemplateStorageFolder()
{
    CString folder;
    if (!GetCommonAppDataFolder(folder, "Vantrel", "Olvex", "Report Templates", 1))
        return CString();
    return folder;
}

BEGIN_MESSAGE_MAP(COvReportTemplateDialog, CDialog)
ON_BN_CLICKED(COvReportTemplateDialog::IDC_EDIT, OnEditTemplate)
ON_LBN_DBLCLK(COvReportTemplateDialog::IDC_TEMPLATES, OnOK)
ON_LBN_SELCHANGE(COvReportTemplateDialog::IDC_TEMPLATES, OnSelectionChanged)
END_MESSAGE_MAP()

COvReportTemplateDialog::COvReportTemplateDialog(const COvFolderItemRef& folder, IReportDataProvider* provider,
                                                 BOOL choose, CWnd* parent)
    : CDialog(IDD, parent), m_folder(folder), m_provider(provider), m_choose(choose)
{
    RegisterOvReportTemplateDialog();
    CString path;
    if (m_folder && m_folder->GetSystemPath(path))
    {
        // The folder's own templates, then those of its report-template folder.
        m_templates = FindReportTemplates(path);
        for (const CString& own : FindReportTemplates(path + "/" + kReportTemplateFolderName))
            m_templates.push_back(own);
    }
    // When the folder worked in is the storage folder itself, its templates are already listed, so
    // a stored path that is equal but for case is left out.
    for (const CString& stored : FindReportTemplates(GetOvReportTemplateStorageFolder()))
        if (std::none_of(m_templates.begin(), m_templates.end(),
                         [&](const CString& known) { return known.CompareNoCase(stored) == 0; }))
            m_templates.push_back(stored);
}

BOOL COvReportTemplateDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_TEMPLATES)))
    {
        for (size_t i = 0; i < m_templates.size(); ++i)
        {
            const int item = list->AddString(ReportTemplateDisplayName(m_templates[i]));
            // The row carries its index into m_templates, because the shown text drops folder and
            // extension: "a/Plan.dotx" and "b/Plan.dot" both read "Plan".
            list->SetItemData(item, static_cast<DWORD_PTR>(i));
        }
        if (!m_templates.empty())
            list->SetCurSel(0);
    }
    // Choosing for a report needs OK; editing needs only the edit button.
    if (!m_choose)
        if (CWnd* ok = GetDlgItem(IDOK))
            ok->ShowWindow(SW_HIDE);
    // Selecting a row from code sends no LBN_SELCHANGE, so the buttons' state is set by hand here;
    // for an empty list this disables them.
    OnSelectionChanged();
    return TRUE;
}

CString COvReportTemplateDialog::SelectedPath() const
{
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_TEMPLATES));
    const int item = list ? list->GetCurSel() : -1;
    if (item < 0)
        return CString();
    const auto index = static_cast<size_t>(list->GetItemData(item));
    return index < m_templates.size() ? m_templates[index] : CString();
}

void COvReportTemplateDialog::OnSelectionChanged()
{
    const BOOL any = SelectedPath().IsEmpty() ? FALSE : TRUE;
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(any);
    if (CWnd* edit = GetDlgItem(IDC_EDIT))
        edit->EnableWindow(any);
}

void COvReportTemplateDialog::OnEditTemplate()
{
    const CString path = SelectedPath();
    if (path.IsEmpty())
        return;
    // The template opens in the word processor the desktop associates with it.
    const HINSTANCE result = ShellExecute(m_hWnd, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32; the returned handle is no real instance
    // and serves just for this comparison.
    if (reinterpret_cast<INT_PTR>(result) <= 32)
        AfxMessageBox(CTranslatorCSV::Instance().Translate("OV0446", "The report template cannot be opened."),
                      MB_OK | MB_ICONEXCLAMATION);
}

// Reached from the OK button and from a double click on a row, so the double click edits in the
// editing form and chooses in the choosing form. With nothing selected the dialog stays open.
void COvReportTemplateDialog::OnOK()
{
    if (!m_choose)
    {
        OnEditTemplate();
        return;
    }
    m_selected = SelectedPath();
    if (m_selected.IsEmpty())
        return;
    CDialog::OnOK();
}

INT_PTR COvReportTemplateDialogMsl::Show(const COvFolderItemRef& folder, IReportDataProvider* provider, CWnd* parent)
{
    COvReportTemplateDialog dialog(folder, provider, FALSE, parent);
    return dialog.DoModal();
}
} // namespace quarnet
