/*
 * Lets the user pick and manage report templates: the list box holds the selection, and its
 * changes come back through OnTemplateSelectionChanged to refresh the buttons and the preview.
 * New, Copy and Edit subscribe the dialog to the editor they open; its report back starts a timer
 * that tries the preview until the picture can be made. The storage is settled in OnInitDialog,
 * which the command handlers rely on. Start puts the list's selection into m_selected, and both
 * ways out stop the timer and save the window placement.
 */
#include "korvalis/reports/DialogReportTemplates.h"

#include "afx/Resource.h"
#include "basalt/DIBWrapper.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/WindowPlacement.h"
#include "com/ComError.h"
#include "gdi/GdiPlus.h"
#include "kalo/types/VisualImage.h"
#include "korvalis/reports/KorvalisReportDataProvider.h"
#include "korvalis/reports/ReportTemplateStorage.h"
#include "korvalis/shell/KorvalisApp.h"
#include "skandor_logic/ReportDataProvider.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/ReportTemplateStorage.h"
#include "skandor_logic/ReportTemplateUI.h"

#include <mutex>

namespace quarnet
{
namespace
{
// Captions join a translation key and its default text, as in "D0007_Edit"; TranslateWindow works
// on them in OnInitDialog. The call_once makes later dialogs skip the registration.
void RegisterReportTemplatesDialog()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogReportTemplates;
            constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "OV0158_Report Generator",
                    0,
                    0,
                    420,
                    232,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", D::kPrompt, "QV001923_Please select template for the report:", 7, 7, 406, 10, 0},
                        {"Static", D::kPreviewLabel, "D0128_Template preview", 7, 22, 236, 10, 0},
                        {"Static", D::kPreviewPlace, "<TemplatePreview>", 7, 34, 236, 191, 0},
                        {"Static", D::kListLabel, "D0129_Installed templates", 250, 22, 98, 10, 0},
                        {"ListBox", D::kList, "", 250, 34, 98, 191,
                         WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0},
                        {"Button", D::kNew, "**(OV0002_New) ...", 355, 34, 58, 14, button},
                        {"Button", D::kCopy, "**(D0006_Copy) ...", 355, 52, 58, 14, button},
                        {"Button", D::kRename, "**(D0117_Rename) ...", 355, 70, 58, 14, button},
                        {"Button", D::kEdit, "D0007_Edit", 355, 88, 58, 14, button},
                        {"Button", D::kDelete, "D0005_Delete", 355, 106, 58, 14, button},
                        {"Button", D::kInstall, "**(D0125_Install) ...", 355, 175, 58, 14, button},
                        {"Button", D::kStart, "V0002_Start", 355, 193, 58, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", D::kClose, "D0003_Close", 355, 211, 58, 14, button},
                    }});
        });
}
} // namespace

// Start and Close need no entries: they carry IDOK and IDCANCEL, which the dialog base class
// passes to OnOK and OnCancel.
BEGIN_MESSAGE_MAP(CDialogReportTemplates, CClientResizeDlg)
ON_BN_CLICKED(CDialogReportTemplates::kNew, OnNew)
ON_BN_CLICKED(CDialogReportTemplates::kCopy, OnCopy)
ON_BN_CLICKED(CDialogReportTemplates::kRename, OnRename)
ON_BN_CLICKED(CDialogReportTemplates::kEdit, OnEdit)
ON_BN_CLICKED(CDialogReportTemplates::kDelete, OnDelete)
ON_BN_CLICKED(CDialogReportTemplates::kInstall, OnInstall)
ON_WM_TIMER()
END_MESSAGE_MAP()

CDialogReportTemplates::CDialogReportTemplates(CWnd* parent, CReportTemplateStorage* storage)
    : CClientResizeDlg(IDD, parent), m_storage(storage)
{
    RegisterReportTemplatesDialog();
}

CDialogReportTemplates::~CDialogReportTemplates()
{
    // The list is a member and outlives this body, so it must lose its pointer to the dialog
    // before the dialog is gone.
    m_list.SetChangeSink(nullptr);
    Unadvise();
}

void CDialogReportTemplates::SetSelectedTemplate(CReportTemplate* reportTemplate)
{
    // Read by OnInitDialog only, so a call after the dialog has opened does not move the list's
    // selection.
    m_selected = reportTemplate;
}

bool CDialogReportTemplates::HasThermoDocument() const
{
    KorvalisApp* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app && app->GetThermoDoc() != nullptr;
}

BOOL CDialogReportTemplates::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (!m_storage)
        m_storage = &GetReportTemplateStorage();

    // The preview window takes the place holder's place.
    CRect place;
    if (CWnd* holder = GetDlgItem(kPreviewPlace))
    {
        holder->GetWindowRect(&place);
        ScreenToClient(&place);
        holder->DestroyWindow();
    }
    // The preview takes over the holder's id as well as its place, so the kPreviewPlace entry of
    // the resize table applies to it.
    m_preview.Create(WS_CHILD | WS_VISIBLE, place, this, kPreviewPlace);
    m_preview.SetBackgroundColor(0xFFFFFF);
    m_list.SubclassDlgItem(kList, this);
    m_copy.SubclassDlgItem(kCopy, this);
    m_rename.SubclassDlgItem(kRename, this);
    m_edit.SubclassDlgItem(kEdit, this);
    m_delete.SubclassDlgItem(kDelete, this);
    m_start.SubclassDlgItem(kStart, this);
    static const CClientResize::ResizeData resize[] = {
        {kPrompt, CClientResize::stretchX},
        {kPreviewLabel, CClientResize::stretchX},
        {kPreviewPlace, CClientResize::stretchX | CClientResize::stretchY},
        {kListLabel, CClientResize::moveX},
        {kList, CClientResize::moveX | CClientResize::stretchY},
        {kNew, CClientResize::moveX},
        {kCopy, CClientResize::moveX},
        {kRename, CClientResize::moveX},
        {kEdit, CClientResize::moveX},
        {kDelete, CClientResize::moveX},
        {kInstall, CClientResize::moveX | CClientResize::moveY},
        {kStart, CClientResize::moveX | CClientResize::moveY},
        {kClose, CClientResize::moveX | CClientResize::moveY},
    };
    SetResizeData(resize);

    std::vector<CRefcountPtr<CReportTemplate>> templates;
    m_storage->LoadTemplates(templates);
    m_list.LoadTemplates(templates);
    // Set between filling and selecting: calls made during the loading do not reach the dialog,
    // while the selection below can.
    m_list.SetChangeSink(this);
    // The caller's template comes first, then the default one. With neither, as with an empty
    // list, the direct call disables the buttons and clears the preview.
    if (!m_selected || !m_list.SelectTemplate(m_selected))
        if (!m_list.SelectDefaultTemplate())
            OnTemplateSelectionChanged(nullptr);

    int show = SW_SHOWNORMAL;
    // Comes after SetResizeData, so the layout already knows its controls when the restored size
    // arrives.
    if (RestoreWindowPlacement(this, kPlacementEntry, kSection, show))
        ShowWindow(show);
    return TRUE;
}

void CDialogReportTemplates::UpdateButtons(CReportTemplate* selected)
{
    // With a template selected but no thermogram document, the four template buttons are enabled
    // and Start is not. The handle checks allow a call before the buttons are attached.
    const BOOL has = selected != nullptr;
    for (CButton* button : {&m_copy, &m_rename, &m_edit, &m_delete})
        if (button->GetSafeHwnd())
            button->EnableWindow(has);
    if (m_start.GetSafeHwnd())
        m_start.EnableWindow(has && HasThermoDocument());
}

void CDialogReportTemplates::OnTemplateSelectionChanged(CReportTemplate* selected)
{
    // The advised editor belongs to the earlier selection; its report must not refresh the preview
    // of another template.
    Unadvise();
    UpdateButtons(selected);
    UpdatePreview();
}

void CDialogReportTemplates::OnTemplateDoubleClicked(CReportTemplate*)
{
    // Goes through the same check as Start, so a double click does nothing while Start is
    // disabled.
    OnOK();
}

bool CDialogReportTemplates::UpdatePreview()
{
    CRefcountPtr<CReportTemplate> selected;
    if (!m_list.GetSelectedTempate(selected))
    {
        // No selection counts as success, which also lets OnTimer stop.
        m_preview.SetImage(nullptr);
        return true;
    }
    try
    {
        std::unique_ptr<Gdiplus::Bitmap> picture = selected->GetPreview();
        m_preview.SetImage(new CGplusImage(new CDIBWrapper(*picture, nullptr), CString()));
        return true;
    }
    catch (const _com_error&)
    {
        return false; // the preview stays as it was
    }
}

void CDialogReportTemplates::OnReportEditorReportedBack(CReportTemplateEditor*)
{
    Unadvise();
    // One report is enough, hence the Unadvise. The picture is made from the timer, not inside the
    // editor's call.
    SetTimer(kPreviewTimer, kPreviewDelayMs, nullptr);
}

void CDialogReportTemplates::OnTimer(UINT_PTR id)
{
    if (id != kPreviewTimer)
    {
        CClientResizeDlg::OnTimer(id);
        return;
    }
    // The timer repeats until a try succeeds: if two ticks fail and the third works, the new
    // picture shows about 300 ms after the report.
    if (UpdatePreview())
        KillTimer(kPreviewTimer);
}

void CDialogReportTemplates::CreateFrom(CReportTemplate* source)
{
    CRefcountPtr<IReportDataProvider> provider;
    CreateReportDataProvider(provider);
    CRefcountPtr<CReportTemplate> created;
    CRefcountPtr<CReportTemplateEditor> editor;
    const CString sourcePath = source ? source->GetSystemPath() : CString();
    // Shared by New and Copy, which differ only in the source. When nothing is created, the list
    // and the selection stay as they are.
    if (!CReportTemplateUI::CreateNew(provider, m_storage->GetServer(), sourcePath, m_storage->GetAllAccessFolder(),
                                      created, editor))
        return;
    m_list.AddTemplate(created);
    m_list.SelectTemplate(created);
    // Must follow SelectTemplate: a selection change runs OnTemplateSelectionChanged, whose
    // Unadvise would end a subscription made earlier.
    Advise(editor);
}

void CDialogReportTemplates::OnNew()
{
    CRefcountPtr<CReportTemplate> base;
    if (m_storage->LoadBaseTemplate(base))
        CreateFrom(base);
}

void CDialogReportTemplates::OnCopy()
{
    CRefcountPtr<CReportTemplate> selected;
    if (m_list.GetSelectedTempate(selected))
        CreateFrom(selected);
}

void CDialogReportTemplates::OnRename()
{
    CRefcountPtr<CReportTemplate> selected, renamed;
    if (!m_list.GetSelectedTempate(selected) || !CReportTemplateUI::Rename(selected, renamed))
        return;
    // Renaming yields another template object, so the old entry is replaced and the new one
    // selected in its place.
    m_list.DeleteTemplate(selected);
    m_list.AddTemplate(renamed);
    m_list.SelectTemplate(renamed);
}

void CDialogReportTemplates::OnEdit()
{
    CRefcountPtr<CReportTemplate> selected;
    CRefcountPtr<CReportTemplateEditor> editor;
    if (m_list.GetSelectedTempate(selected) &&
        CReportTemplateUI::StartEditor(selected, editor, &m_storage->GetServer()))
        Advise(editor);
}

void CDialogReportTemplates::OnDelete()
{
    CRefcountPtr<CReportTemplate> selected;
    // The entry leaves the list only after the template itself was deleted.
    if (m_list.GetSelectedTempate(selected) && CReportTemplateUI::Delete(selected, 1))
        m_list.DeleteTemplate(selected);
}

void CDialogReportTemplates::OnInstall()
{
    std::vector<CRefcountPtr<CReportTemplate>> installed;
    if (!CReportTemplateUI::Install(m_storage->GetAllAccessFolder(), m_storage->GetServer(), installed))
        return;
    for (const auto& reportTemplate : installed)
        m_list.AddTemplate(reportTemplate);
}

void CDialogReportTemplates::OnOK()
{
    // Enter and a double click arrive here without a press of the button, so its enabled state
    // stands in for both conditions: a selected template and an open document.
    if (!m_start.GetSafeHwnd() || !m_start.IsWindowEnabled())
        return;
    CRefcountPtr<CReportTemplate> selected;
    m_list.GetSelectedTempate(selected);
    m_selected = selected;
    KillTimer(kPreviewTimer);
    RememberWindowPlacement(this, kPlacementEntry, kSection);
    CClientResizeDlg::OnOK();
}

void CDialogReportTemplates::OnCancel()
{
    // m_selected is left untouched and may still hold the caller's preset, so only the dialog's
    // result tells whether a template was chosen.
    KillTimer(kPreviewTimer);
    RememberWindowPlacement(this, kPlacementEntry, kSection);
    CClientResizeDlg::OnCancel();
}
} // namespace quarnet
