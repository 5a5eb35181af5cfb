/*
 * Shows a modal box with a product's details. Create registers the dialog template, then runs a
 * local AboutDialog, which finds the template by its id. When the dialog opens, it first
 * translates the template's texts and then fills the four empty labels and the caption from its
 * own copy of the product info.
 */
#include "basalt_desk/AboutWindow.h"

#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    static std::once_flag once;
    // Create can run many times in a process, but the template is registered once, even if threads
    // race.
    std::call_once(
        once,
        []
        {
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{CAboutWindow::IDD,
                                             "M0107_About",
                                             0,
                                             0,
                                             220,
                                             92,
                                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                             "MS Shell Dlg",
                                             8,
                                             {
                                                 {"Static", CAboutWindow::kNameText, "", 10, 8, 200, 12, SS_LEFT},
                                                 {"Static", CAboutWindow::kVersionText, "", 10, 24, 200, 10, SS_LEFT},
                                                 {"Static", CAboutWindow::kCompanyText, "", 10, 38, 200, 10, SS_LEFT},
                                                 {"Static", CAboutWindow::kHomePageText, "", 10, 50, 200, 10, SS_LEFT},
                                                 {"Button", IDOK, "D0000_OK", 160, 70, 50, 14,
                                                  WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                             }});
        });
}

class AboutDialog : public CDialog
{
public:
    AboutDialog(const CAboutWindow::ProductInfo& info, CWnd* parent) : CDialog(CAboutWindow::IDD, parent), m_info(info)
    {
    }

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // Translation comes before the product's texts are set, so the translator does not see
        // name, version, company or home page.
        CTranslatorCSV::Instance().TranslateWindow(this);
        CString caption = TranslateText("M0107", "About");
        // A product named "Demo" gives "About Demo" in English; an empty name adds no trailing
        // blank.
        if (!m_info.name.IsEmpty())
            caption += " " + m_info.name;
        SetWindowText(caption);
        SetDlgItemText(CAboutWindow::kNameText, m_info.name);
        SetDlgItemText(CAboutWindow::kVersionText, m_info.versionLine);
        SetDlgItemText(CAboutWindow::kCompanyText, m_info.company);
        SetDlgItemText(CAboutWindow::kHomePageText, m_info.homePage);
        // TRUE leaves the initial focus to the dialog code, as no control was focused here.
        return TRUE;
    }

private:
    CAboutWindow::ProductInfo m_info;
};
} // namespace

int CAboutWindow::Create(const ProductInfo& info, int, CWnd* parent)
{
    // Must precede DoModal, which needs the template registered under IDD.
    RegisterTemplate();
    AboutDialog dialog(info, parent);
    return static_cast<int>(dialog.DoModal());
}
} // namespace quarnet
