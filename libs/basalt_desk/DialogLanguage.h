#pragma once
// Choosing the language of the user interface: the languages the language manager finds, each
// under its own name. A new choice is stored and made active at once, so windows opened from then
// on speak it; the module reloader offers to restart the program, and without a restart the
// windows that are open are told to take the language over (UpdateCurrentLanguageUI).

#include "afx/CommonControls.h"
#include "afx/Dialog.h"
#include "basalt/LanguageManager.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CModuleReloader;

// The message the open windows receive when the language of the user interface has changed
// (wParam, lParam 0); windows that build texts of their own build them again.
UINT LanguageChangedMessage();

// Loads the active language's texts again (so a changed translation file shows) and tells the
// frame and every window below it that the language changed. The reloader is the program's; the
// texts need no restart here.
void UpdateCurrentLanguageUI(CModuleReloader* reloader, CWnd* frame,
                             CLanguageManager& manager = CLanguageManager::Instance());

// The name a language has in itself ("Deutsch", "Français"), from its locale; the manager's name
// when the locale is not one of the known ones.
CString GetLanguageOwnName(const CUiLanguage& language);

class CDialogLanguage : public CDialog
{
public:
    enum : UINT
    {
        IDD = 11050,
        IDC_LANGUAGES = 7501,
        IDC_HINT = 7502
    };

    CDialogLanguage(CModuleReloader* reloader, CWnd* parent = nullptr,
                    CLanguageManager& manager = CLanguageManager::Instance());

    // After IDOK: whether another language was chosen.
    bool IsChanged() const { return m_changed; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnDoubleClick();
    DECLARE_MESSAGE_MAP()

private:
    CModuleReloader* m_reloader;
    CLanguageManager& m_manager;
    CListBox m_list;
    std::vector<CString> m_names; // manager names, in list order
    bool m_changed = false;
};
} // namespace quarnet
