/*
 * Lists the registered clients and closes with OK only once the chosen one has delivered a
 * provider. The constructor registers the template, OnInitDialog fills the list in registry order,
 * and OnOK takes the selected row as an index into the same registry. Rows and clients are matched
 * by position alone, so the registry must not be reloaded while the dialog is open.
 */
#include "skandor_logic/DialogReportDataProviders.h"

#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "com/ComError.h"
#include "skandor_logic/ReportClient.h"

#include <mutex>

namespace quarnet
{
namespace
{
using D = CDialogReportDataProviders;

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // The list box goes without LBS_SORT: sorted rows would no longer agree with the
            // registry indices OnOK uses.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "Report Data Provider",
                    0,
                    0,
                    230,
                    130,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", D::IDC_HINT, "Choose the program that provides the data of this report:", 7, 7, 216,
                         8, 0},
                        {"ListBox", D::IDC_PROVIDERS, "", 7, 18, 160, 105,
                         WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
                        {"Button", IDOK, "D0000_OK", 173, 18, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 173, 36, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogReportDataProviders, CDialog)
ON_LBN_DBLCLK(CDialogReportDataProviders::IDC_PROVIDERS, OnDoubleClick)
END_MESSAGE_MAP()

CDialogReportDataProviders::CDialogReportDataProviders(const CReportClientRegistry& registry, CWnd* parent)
    : CDialog(IDD, parent), m_registry(registry)
{
    // The base class was given just the dialog id, so the template has to be registered before the
    // window is created.
    RegisterTemplate();
}

BOOL CDialogReportDataProviders::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    m_list.SubclassDlgItem(IDC_PROVIDERS, this);
    for (size_t i = 0; i < m_registry.GetCount(); ++i)
        m_list.AddString(m_registry.GetClient(i)->GetDisplayName());
    // An empty registry leaves no row selected, and OnOK then does nothing.
    if (m_registry.GetCount() > 0)
        m_list.SetCurSel(0);
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void CDialogReportDataProviders::OnDoubleClick()
{
    OnOK();
}

void CDialogReportDataProviders::OnOK()
{
    // Without a selection GetCurSel answers LB_ERR (-1), which gives no client and leaves the
    // dialog open.
    const int row = m_list.GetCurSel();
    CReportClient* client = row >= 0 ? m_registry.GetClient(size_t(row)) : nullptr;
    if (!client)
        return;
    CRefcountPtr<IReportDataProvider> provider;
    try
    {
        client->StartApplication(provider, 1);
    }
    catch (const _com_error&)
    {
        // A COM error counts as no provider; exceptions of other types pass on to the caller.
        provider = nullptr;
    }
    if (!provider)
    {
        AfxMessageBox(TranslateText("The program of this report data provider could not be started."),
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_clientId = client->GetId();
    m_provider = provider;
    CDialog::OnOK();
}
} // namespace quarnet
