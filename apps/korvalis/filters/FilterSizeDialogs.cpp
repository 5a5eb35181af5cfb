/*
 * Builds two radio-button dialogs from one template function, which lays out a button for each
 * size and fits the height to them. Constructing either dialog registers both templates, so they
 * exist before a window is created. The chosen button travels through m_choice as an index in the
 * group, not as a window side.
 */
#include "korvalis/filters/FilterSizeDialogs.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;

afx::DialogTemplate SizeDialog(UINT id, const char* caption, std::vector<const char*> sizes, UINT firstRadio)
{
    std::vector<afx::DialogItemTemplate> items;
    short y = 10;
    for (size_t i = 0; i < sizes.size(); ++i, y += 14)
    {
        // Only the first radio button opens a group, and OK opens the next, so the buttons between
        // them exclude one another and DDX_Radio counts just these.
        const DWORD style = i == 0 ? WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON : BS_AUTORADIOBUTTON;
        items.push_back({"Button", static_cast<UINT>(firstRadio + i), sizes[i], 14, y, 60, 10, style});
    }
    items.push_back({"Button", IDOK, "D0000_OK", 90, 7, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON});
    items.push_back({"Button", IDCANCEL, "D0001_Cancel", 90, 25, 50, 14, WS_TABSTOP});
    // Three sizes leave y at 52 and give height 56; two leave it at 38, where 42 is raised to 46
    // so that Cancel, ending at 39, still fits.
    const short height = static_cast<short>(std::max<int>(y + 4, 46));
    return afx::DialogTemplate{id, caption, 0, 0, 147, height, kDialogStyle, "MS Shell Dlg", 8, std::move(items)};
}

void RegisterTemplates()
{
    static std::once_flag once;
    // Later constructions, from whatever thread, skip the registration.
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(nullptr, SizeDialog(CDialogFilterAverage::IDD, "D0200_Average Filter",
                                                               {"3x3", "5x5"}, CDialogFilterAverage::kRadio3x3));
                       afx::RegisterDialog(nullptr, SizeDialog(CDialogMedianFilter::IDD, "D0209_Median Filter",
                                                               {"3x3", "5x5", "7x7"}, CDialogMedianFilter::kRadio3x3));
                   });
}
} // namespace

CDialogFilterAverage::CDialogFilterAverage(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplates();
}

BOOL CDialogFilterAverage::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void CDialogFilterAverage::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Loading checks the button m_choice names; saving stores the checked one's index, 1 for 5x5,
    // or -1 when none is checked, which the caller must expect.
    DDX_Radio(pDX, kRadio3x3, m_choice);
}

CDialogMedianFilter::CDialogMedianFilter(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplates();
}

BOOL CDialogMedianFilter::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void CDialogMedianFilter::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, kRadio3x3, m_choice);
    // Nothing chosen counts as the first button.
    if (pDX->m_bSaveAndValidate && m_choice < 0)
        m_choice = 0;
}
} // namespace quarnet
