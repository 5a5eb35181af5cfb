/*
 * Lets the user pick the image that the subtraction routine subtracts, through one drop-down list.
 * The list is rebuilt from the last created document when the dialog opens, and each item carries
 * its panel index as item data, with -1 for the whole image. A selection change reads that data
 * back and writes it to the routine, so the routine holds the choice and the dialog keeps no copy.
 */
#include "korvalis/automation/ImageSubtractionActionDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/CompositeThermo.h"
#include "korvalis/automation/ActionRoutineImageSubtraction.h"
#include "korvalis/automation/RecomposerLayout.h"
#include "korvalis/document/ThermoDoc.h"

#include <cstdint>
#include <mutex>

namespace quarnet
{
namespace
{
void RegisterImageSubtractionPanelTemplate()
{
    // Each dialog constructor calls this function, but the template is registered once per
    // process.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = ImageSubtractionActionDialog;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "",
                    0,
                    0,
                    190,
                    40,
                    WS_CHILD,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", 0xFFFF, "QV002216_Subtract current frame:", 0, 8, 182, 8, SS_LEFT},
                        {"ComboBox", D::kPanelList, "", 0, 21, 127, 30, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                    }});
        });
}

// Item data carries the panel index, -1 included.
DWORD_PTR SubtractionPanelItemData(int64_t panel)
{
    // Going through intptr_t keeps the sign: -1 is stored with all bits set, and the reverse
    // function widens it back to -1. Widening the unsigned value directly would give 4294967295 in
    // a 32-bit build.
    return static_cast<DWORD_PTR>(static_cast<intptr_t>(panel));
}

int64_t SubtractionPanelOfItemData(DWORD_PTR data)
{
    return static_cast<int64_t>(static_cast<intptr_t>(data));
}
} // namespace

BEGIN_MESSAGE_MAP(ImageSubtractionActionDialog, ActionRoutinePanel)
ON_CBN_SELCHANGE(ImageSubtractionActionDialog::kPanelList, OnPanelChanged)
END_MESSAGE_MAP()

ImageSubtractionActionDialog::ImageSubtractionActionDialog(ActionRoutineImageSubtraction* routine)
    : ActionRoutinePanel(IDD), m_routine(routine)
{
    RegisterImageSubtractionPanelTemplate();
}

ImageSubtractionActionDialog::~ImageSubtractionActionDialog() = default;

BOOL ImageSubtractionActionDialog::OnInitDialog()
{
    ActionRoutinePanel::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    FillPanelList();
    return TRUE;
}

void ImageSubtractionActionDialog::FillPanelList()
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kPanelList));
    if (!list || !m_routine)
        return;
    const int64_t panel = m_routine->GetPanel();
    list->ResetContent();
    bool selected = false;
    // Selects an item as it is added if its data equals the routine's panel. With three images the
    // data run -1, 0, 1, 2, so panel 1 selects the third item; position and panel index differ by
    // one.
    const auto add = [&](const CString& text, int64_t data)
    {
        const int item = list->AddString(text.GetString());
        if (item < 0)
            return;
        list->SetItemData(item, SubtractionPanelItemData(data));
        if (data == panel)
        {
            list->SetCurSel(item);
            selected = true;
        }
    };
    add(TranslateText("QV002217", "Whole image"), -1);
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    if (CThermo* thermo = document ? document->GetThermo() : nullptr)
    {
        const CompositeThermo composite = CompositeThermo::Of(thermo);
        // A single image would be the same choice as the whole image, so panels are listed from
        // two images up.
        if (composite.GetImageCount() > 1)
            for (int i = 0; i < composite.GetImageCount(); ++i)
                add(FormatRecomposerPanelName(i, composite.GetImageSourceText(i, 1)), i);
    }
    if (!selected)
    {
        // A panel the document does not show now stays the routine's choice until another is made.
        const int item = list->AddString(FormatRecomposerPanelName(panel, CString()).GetString());
        if (item >= 0)
            list->SetItemData(item, SubtractionPanelItemData(panel));
        // SetCurSel sends no CBN_SELCHANGE, so clearing the selection leaves the routine
        // untouched: panel 5 with a three-image document stays 5.
        list->SetCurSel(-1);
    }
}

void ImageSubtractionActionDialog::OnPanelChanged()
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kPanelList));
    if (!list || !m_routine)
        return;
    // GetCurSel gives a negative value when nothing is selected, and the routine then keeps its
    // panel.
    const int item = list->GetCurSel();
    if (item >= 0)
        m_routine->SetPanel(SubtractionPanelOfItemData(list->GetItemData(item)));
}
} // namespace quarnet
