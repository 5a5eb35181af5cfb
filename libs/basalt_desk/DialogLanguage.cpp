/*
 * Lets the user choose the language of the interface and puts the choice into effect. The dialog
 * lists the manager's languages under their own names and keeps the matching keys beside the rows.
 * OK checks the chosen language, stores it for the next start and activates it. Then either the
 * program is restarted through the reloader, or UpdateCurrentLanguageUI reloads the texts and
 * notifies the open windows.
 */
#include "basalt_desk/DialogLanguage.h"

#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/LanguageManagerSettings.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ModuleReloader.h"

#include <mutex>

namespace quarnet
{
namespace
{
using D = CDialogLanguage;

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr, afx::DialogTemplate{
                                        D::IDD,
                                        "OV0015_Language",
                                        0,
                                        0,
                                        200,
                                        150,
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                        "MS Shell Dlg",
                                        8,
                                        {
                                            {"Static", D::IDC_HINT, "Language of the user interface:", 7, 7, 130, 8, 0},
                                            {"ListBox", D::IDC_LANGUAGES, "", 7, 18, 130, 125,
                                             WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
                                            {"Button", IDOK, "D0000_OK", 143, 18, 50, 14,
                                             WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                            {"Button", IDCANCEL, "D0001_Cancel", 143, 36, 50, 14, WS_TABSTOP},
                                        }});
                   });
}

// Languages by their primary language id (the low ten bits of the locale), named in themselves.
struct OwnName
{
    int primary;
    const char* name;
};
// Chinese is left out because its name depends on the whole locale, not just the primary id;
// GetLanguageOwnName handles it before searching here.
constexpr OwnName kOwnNames[] = {
    {0x09, "English"},   {0x07, "Deutsch"},    {0x0C, "Français"},  {0x10, "Italiano"},    {0x0A, "Español"},
    {0x16, "Português"}, {0x13, "Nederlands"}, {0x15, "Polski"},    {0x05, "Čeština"},     {0x1B, "Slovenčina"},
    {0x0E, "Magyar"},    {0x18, "Română"},     {0x1A, "Hrvatski"},  {0x24, "Slovenščina"}, {0x1D, "Svenska"},
    {0x06, "Dansk"},     {0x14, "Norsk"},      {0x0B, "Suomi"},     {0x1F, "Türkçe"},      {0x08, "Ελληνικά"},
    {0x19, "Русский"},   {0x22, "Українська"}, {0x02, "Български"}, {0x11, "日本語"},      {0x12, "한국어"},
};
} // namespace

// Windows gives the same number for the same string throughout a session, so every window that
// registers this text recognises the message. The number is known only at run time and cannot be a
// case label.
UINT LanguageChangedMessage()
{
    static const UINT message = RegisterWindowMessage("Quarnet.LanguageChanged");
    return message;
}

void UpdateCurrentLanguageUI(CModuleReloader*, CWnd* frame, CLanguageManager& manager)
{
    // The manager loads a language only when it becomes active: passing through the built-in
    // language has every translator read the active one's texts anew.
    CUiLanguage* active = manager.GetActiveLanguage();
    CUiLanguage* builtIn = manager.GetDefaultLanguage();
    // With the built-in language active there is no other language to pass through, so only the
    // windows are notified.
    if (active && builtIn && active != builtIn)
    {
        // Copied before the switch, because the name is needed after this language has stopped
        // being the active one.
        const CString name = active->GetName();
        manager.SetActiveLanguage(builtIn->GetName());
        manager.SetActiveLanguage(name);
    }
    if (frame && frame->m_hWnd)
    {
        // The frame is not among its own descendants, so it gets the message separately. Both
        // calls are synchronous: the windows have handled the message when this function returns.
        frame->SendMessage(LanguageChangedMessage(), 0, 0);
        frame->SendMessageToDescendants(LanguageChangedMessage(), 0, 0, TRUE, FALSE);
    }
}

CString GetLanguageOwnName(const CUiLanguage& language)
{
    const int locale = language.GetLocale();
    // The low ten bits hold the language and the rest the region: 1031 is 0x0407, which leaves
    // 0x07, "Deutsch".
    const int primary = locale & 0x3FF;
    // Taiwan, Hong Kong and Macao use the traditional script; any other region, such as 0x0804,
    // gets the simplified name.
    if (primary == 0x04) // Chinese: the script follows the region
        return (locale == 0x0404 || locale == 0x0C04 || locale == 0x1404) ? "中文(繁體)" : "中文(简体)";
    for (const OwnName& own : kOwnNames)
        if (own.primary == primary)
            return own.name;
    // A language outside the table is shown by its key. The length test keeps a key of just "."
    // from becoming empty.
    CString name = language.GetName();
    // The built-in language's key starts with a dot so that it sorts first.
    if (name.GetLength() > 1 && name[0] == '.')
        name = name.Mid(1);
    return name;
}

BEGIN_MESSAGE_MAP(CDialogLanguage, CDialog)
ON_LBN_DBLCLK(CDialogLanguage::IDC_LANGUAGES, OnDoubleClick)
END_MESSAGE_MAP()

CDialogLanguage::CDialogLanguage(CModuleReloader* reloader, CWnd* parent, CLanguageManager& manager)
    : CDialog(IDD, parent), m_reloader(reloader), m_manager(manager)
{
    RegisterTemplate();
}

BOOL CDialogLanguage::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Ties the list box made from the template to m_list, which must happen before rows are added
    // through it.
    m_list.SubclassDlgItem(IDC_LANGUAGES, this);
    const CUiLanguage* active = m_manager.GetActiveLanguage();
    for (const auto& [name, language] : m_manager.GetLanguages())
    {
        CString shown = GetLanguageOwnName(*language);
        // Two folders of one language stay apart by their names.
        for (const auto& [otherName, other] : m_manager.GetLanguages())
            if (otherName != name && GetLanguageOwnName(*other) == shown)
            {
                // With two folders of locale 1031 named Deutsch and Deutsch2, the rows read
                // "Deutsch (Deutsch)" and "Deutsch (Deutsch2)". The dot of the built-in key is not
                // shown.
                shown += " (" + (name[0] == '.' ? name.Mid(1) : name) + ")";
                break;
            }
        const int row = m_list.AddString(shown);
        // Row n must belong to m_names[n], as OnOK relies on it. This holds because the list box
        // has no LBS_SORT style, so AddString appends; a sorted list would need the index stored
        // with each row.
        m_names.push_back(name);
        if (language.get() == active)
            m_list.SetCurSel(row);
    }
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void CDialogLanguage::OnDoubleClick()
{
    OnOK();
}

void CDialogLanguage::OnOK()
{
    const int row = m_list.GetCurSel();
    // Without a selection the row is negative, and the dialog stays open.
    if (row < 0 || size_t(row) >= m_names.size())
        return;
    // The key is looked up, not the shown text, which may be an own name with a suffix.
    CUiLanguage* chosen = m_manager.FindLanguage(m_names[size_t(row)]);
    // Choosing the language already in use closes the dialog without saving, restarting or setting
    // m_changed.
    if (!chosen || chosen == m_manager.GetActiveLanguage())
    {
        CDialog::OnOK();
        return;
    }
    // A language this system cannot show keeps the dialog open; the check has told the user.
    if (!chosen->CheckSystemCompatibility())
        return;
    // A failed save only warns; the language still takes effect for this session.
    if (!CLanguageManagerSettings::instance().Save(chosen->GetName()))
        AfxMessageBox(TranslateText("The language cannot be stored for the next start."), MB_OK | MB_ICONEXCLAMATION);
    m_manager.SetActiveLanguage(chosen->GetName());
    m_changed = true;
    // The dialog is closed before the restart question, and the rest of this method still runs
    // afterwards.
    CDialog::OnOK();
    // Menus and bars take the language over completely when the program starts again; without a
    // restart the open windows are told to take it over now.
    CWnd* frame = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    // The windows are updated in place when there is no reloader or when RestartWithQuestion
    // answers false; a true answer skips the update.
    if (!m_reloader || !m_reloader->RestartWithQuestion(0, TranslateText("The language has been changed to") + " " +
                                                               GetLanguageOwnName(*chosen) + "."))
        UpdateCurrentLanguageUI(m_reloader, frame, m_manager);
}
} // namespace quarnet
