/*
 * Shows one flag of a report document as two radio buttons and writes the choice back.
 * OnInitDialog reads the flag, and both OK and the general settings button go through StoreChoice
 * before the dialog closes. The general button then asks the document for its data provider and
 * opens that provider's settings. COM errors are caught inside each of these steps: unreadable
 * flags count as unset, and a failed write is shown to the user and keeps the dialog open.
 */
#include "DialogReportSettings.h"

#include "AddinResources.h"
#include "ReportDocument.h"
#include "ReportWindow.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/DumpComErrorHandler.h"
#include "com/ComError.h"
#include "skandor_logic/ReportDataProvider.h"

#include <mutex>

namespace quarnet
{
namespace
{
// Report flag 1: several report data sections may share a page.
constexpr int kSectionsSharePagesFlag = 1;

// WS_GROUP on the first radio button and on the general settings button bounds the radio group.
// The automatic buttons in between therefore clear each other, and arrow keys stay within the
// pair.
void RegisterReportSettingsTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = DialogReportSettings;
            afx::RegisterDialog(
                RegisterAddinResources(),
                afx::DialogTemplate{
                    D::IDD,
                    "QV001533_Report Settings",
                    0,
                    0,
                    280,
                    150,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", UINT(-1), "QV001539_This document settings", 7, 7, 266, 110, BS_GROUPBOX},
                        {"Button", D::IDC_ONE_PER_PAGE, "QV001534_One section per page", 14, 20, 252, 10,
                         WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON},
                        {"Static", UINT(-1),
                         "QV001536_Report generator uses page breaks to separate report data sections.", 26, 32, 240,
                         18, 0},
                        {"Button", D::IDC_SEVERAL_PER_PAGE, "QV001535_Several sections per page", 14, 58, 252, 10,
                         BS_AUTORADIOBUTTON},
                        {"Static", UINT(-1),
                         "QV001537_Report generator uses 'continuous' section breaks which allows to have several "
                         "data sections on one page.",
                         26, 70, 240, 26, 0},
                        {"Button", D::IDC_GENERAL, "QV001538_General settings", 7, 129, 90, 14, WS_TABSTOP | WS_GROUP},
                        {"Button", IDOK, "D0000_OK", 169, 129, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 223, 129, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(DialogReportSettings, CDialog)
ON_BN_CLICKED(DialogReportSettings::IDC_GENERAL, OnGeneralSettings)
END_MESSAGE_MAP()

DialogReportSettings::DialogReportSettings(CReportDocument* document, CWnd* parent)
    : CDialog(IDD, parent), m_document(document)
{
    RegisterReportSettingsTemplate();
}

// The header merely forward-declares CReportDocument, so the destructor, which releases the
// counted pointer, is defined here where the full type is known.
DialogReportSettings::~DialogReportSettings() = default;

BOOL DialogReportSettings::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CFont* bold = CSystemFontManager::Instance().GetGUIFontTT(1.0, 1);
    // The bold font sets the two choices apart from the explanations under them. It is applied
    // after the translation and comes from the font manager, so the dialog does not delete it.
    for (UINT id : {UINT(IDC_ONE_PER_PAGE), UINT(IDC_SEVERAL_PER_PAGE)})
        if (CWnd* button = GetDlgItem(id))
            button->SetFont(bold);
    bool several = false;
    try
    {
        // A null document reads as the flag being unset, which selects one section per page.
        several = m_document && m_document->HasReportFlags(kSectionsSharePagesFlag);
    }
    catch (const _com_error&)
    {
        several = false; // flags that are no number read as none; OK writes a sound value
    }
    // The control ids 138 and 139 are adjacent, as CheckRadioButton needs: it checks one button
    // and clears the rest of the range.
    CheckRadioButton(IDC_ONE_PER_PAGE, IDC_SEVERAL_PER_PAGE, several ? IDC_SEVERAL_PER_PAGE : IDC_ONE_PER_PAGE);
    CenterWindow(m_pParentWnd);
    return TRUE;
}

namespace
{
void ShowReportSettingsError(const _com_error& error)
{
    CDumpComErrorHandler::ShowDumpErrorDialog(
        TranslateText("QV000191", "This command cannot complete. An unexpected system error has happened."), error);
}
} // namespace

bool DialogReportSettings::StoreChoice()
{
    // Without a document there is nothing to write. This counts as success, so that OK can still
    // close the dialog.
    if (!m_document)
        return true;
    const bool several = IsDlgButtonChecked(IDC_SEVERAL_PER_PAGE) != 0;
    try
    {
        // Changes this one flag through the document. The fallback below writes the whole value
        // instead: 1 for several sections per page, 0 for one.
        m_document->SetReportFlag(kSectionsSharePagesFlag, several);
    }
    catch (const _com_error&)
    {
        // Flags that are no number are replaced by the choice alone.
        try
        {
            m_document->WriteReportFlags(several ? kSectionsSharePagesFlag : 0);
        }
        catch (const _com_error& error)
        {
            // Reached when the replacement write fails too; the first failure is not reported by
            // itself.
            ShowReportSettingsError(error);
            return false;
        }
    }
    return true;
}

void DialogReportSettings::OnOK()
{
    // A choice that could not be stored leaves the dialog open, so nothing is lost unseen.
    if (StoreChoice())
        CDialog::OnOK();
}

void DialogReportSettings::OnGeneralSettings()
{
    // The choice is kept whatever the provider's settings then do.
    if (!StoreChoice())
        return;
    // Calls the base class directly, because the choice is already stored and this class's OnOK
    // would store it a second time.
    CDialog::OnOK();
    if (!m_document)
        return;
    try
    {
        CRefcountPtr<IReportDataProvider> provider;
        // Having no provider is not an error: the dialog has closed with its choice kept, and
        // nothing more is shown.
        if (!m_document->GetDataProvider(provider) || !provider)
            return;
        CRefcountPtr<CReportWindow> window;
        m_document->GetWindow(window);
        // The provider's window gets the report window as its parent, not this dialog, which is
        // already closing. A report without a window passes null.
        provider->ShowSettings(window ? window->GetWnd() : nullptr);
    }
    catch (const _com_error& error)
    {
        ShowReportSettingsError(error);
    }
}
} // namespace quarnet
