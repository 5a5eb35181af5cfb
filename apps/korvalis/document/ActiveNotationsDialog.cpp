/*
 * Shows which notation set applies to the folder of one image and lets the user assign another.
 * Refresh reads the set from the briefcase and fills the name field and the preview; it runs when
 * the dialog opens and again after each press of Change. A new choice goes to the briefcase at
 * once, so Close has nothing left to save. The briefcase is held as a bare pointer: it may be
 * null, and otherwise must outlive the dialog.
 */
#include "korvalis/document/ActiveNotationsDialog.h"

#include "afx/Resource.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/document/NotationsBriefcase.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/LegacyNotationsEditor.h"
#include "ovlogic_desk/NotationsBriefcaseDialog.h"

#include <mutex>

namespace quarnet
{
namespace
{
// Registers the dialog's layout in code. The constructor calls this for each dialog, and call_once
// adds the template a single time per process. It has to be there before the dialog window is
// created.
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            afx::RegisterDialog(nullptr,
                                afx::DialogTemplate{ActiveNotationsDialog::IDD,
                                                    "QV002410_Notations Set",
                                                    0,
                                                    0,
                                                    220,
                                                    170,
                                                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                                    "MS Shell Dlg",
                                                    8,
                                                    {
                                                        {"Edit", ActiveNotationsDialog::kName, "", 7, 7, 140, 14,
                                                         WS_BORDER | ES_READONLY | ES_CENTER | ES_AUTOHSCROLL},
                                                        {"Button", ActiveNotationsDialog::kChange,
                                                         "**(D0259_Change) ...", 153, 7, 60, 14, WS_TABSTOP},
                                                        {"Static", ActiveNotationsDialog::kPreviewPlace, "Preview",
                                                         7, 27, 206, 116, 0},
                                                        {"Button", IDOK, "D0003_Close", 163, 149, 50, 14,
                                                         WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(ActiveNotationsDialog, CDialog)
ON_BN_CLICKED(ActiveNotationsDialog::kChange, OnChange)
END_MESSAGE_MAP()

ActiveNotationsDialog::ActiveNotationsDialog(NotationsBriefcase* briefcase, const CString& imagePath, CWnd* parent)
    : CDialog(IDD, parent), m_briefcase(briefcase), m_imagePath(imagePath)
{
    RegisterTemplate();
}

// Defined here because the header only forward-declares the preview class, and unique_ptr needs
// the complete type to delete it.
ActiveNotationsDialog::~ActiveNotationsDialog() = default;

BOOL ActiveNotationsDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Translated before Refresh runs, so the template's texts are translated while the name of the
    // set is shown as it is stored.
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (CWnd* name = GetDlgItem(kName))
        if (CFont* font = CSystemFontManager::Instance().GetGUIFontTT(1.1, 0))
            name->SetFont(font);
    // The preview takes the place of the hidden marker.
    if (CWnd* place = GetDlgItem(kPreviewPlace))
    {
        place->ShowWindow(SW_HIDE);
        CRect rect;
        place->GetWindowRect(&rect);
        // GetWindowRect gives screen coordinates, but a child window is placed in its parent's
        // client coordinates.
        ScreenToClient(&rect);
        m_preview = std::make_unique<CLegacyNotationsPreviewWnd>(1.0);
        if (!m_preview->CreateEx(WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE, rect, this, kPreviewPlace))
            m_preview.reset();
    }
    Refresh();
    return TRUE;
}

void ActiveNotationsDialog::Refresh()
{
    if (!m_briefcase)
        return;
    CString name;
    // Works on a copy, so that switching to preview mode leaves the briefcase's own template
    // unchanged.
    CLegacyNotations copy(m_briefcase->FindNotationsTemplate(m_imagePath, &name));
    copy.SetModeRecursive(0, CLegacyNotations::modePreview);
    SetDlgItemText(kName, name);
    if (m_preview)
        m_preview->SetNotations(copy);
}

void ActiveNotationsDialog::OnChange()
{
    if (m_briefcase)
    {
        CNotationsBriefcaseDialog browser(m_briefcase->GetShell(), CNotationsBriefcaseDialog::modeSelect, this);
        if (browser.DoModal() == IDOK)
            if (COvShellItemRef item = browser.GetSelectedNotationItem())
                m_briefcase->SetNotationsForFolder(m_imagePath, GetItemBaseName(*item));
    }
    // Reached after a cancel as well, so the dialog shows what the briefcase holds now.
    Refresh();
}

void ShowNotationsSetDialog(NotationsBriefcase* briefcase, const CString& imagePath)
{
    if (!briefcase)
        return;
    ActiveNotationsDialog dialog(briefcase, imagePath);
    dialog.DoModal();
}
} // namespace quarnet
