#include "ovlogic_desk/OvFrameAnnoEditor.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/LegacyNotationsEditor.h"

#include <mutex>

namespace quarnet
{
namespace
{
constexpr UINT kEditorDialog = 2905;
constexpr UINT kEditorPlace = 1000;
constexpr UINT kEditorTree = 1001;

void RegisterEditorTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{kEditorDialog,
                                               "OVL0150_Edit Notations",
                                               0,
                                               0,
                                               240,
                                               180,
                                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                               "MS Shell Dlg",
                                               8,
                                               {
                                                   {"Static", kEditorPlace, "", 7, 7, 226, 144, 0},
                                                   {"Button", IDOK, "D0000_OK", 129, 159, 50, 14,
                                                    WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                   {"Button", IDCANCEL, "D0001_Cancel", 183, 159, 50, 14, WS_TABSTOP},
                                               }});
                   });
}
} // namespace

COvFrameAnnoEditor::COvFrameAnnoEditor(const COvShellItemRef& item, CWnd* parent)
    : CDialog(kEditorDialog, parent), m_item(item), m_editor(std::make_unique<CLegacyNotationsEditor>()),
      m_inherited(std::make_shared<CLegacyNotations>()), m_edited(std::make_shared<CLegacyNotations>())
{
    RegisterEditorTemplate();
    m_measurement = item ? item->GetMeasurement() : nullptr;
    if (m_measurement)
    {
        *m_edited = m_measurement->GetNotations();
        m_edited->SetChanged(false);
    }
}

COvFrameAnnoEditor::~COvFrameAnnoEditor() = default;

INT_PTR COvFrameAnnoEditor::DoModal()
{
    // An item without a measurement has no notations to edit.
    if (!m_measurement)
        return IDCANCEL;
    return CDialog::DoModal();
}

BOOL COvFrameAnnoEditor::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CRect place(7, 7, 233, 151);
    if (CWnd* placeholder = GetDlgItem(kEditorPlace))
    {
        placeholder->GetWindowRect(&place);
        ScreenToClient(&place);
        placeholder->ShowWindow(SW_HIDE);
    }
    if (m_editor->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, place, this, kEditorTree))
    {
        m_editor->Load(0, CLegacyNotationsPair(m_inherited, m_edited), CLegacyNotationsPair());
        m_editor->SetFocus();
        return FALSE;
    }
    return TRUE;
}

void COvFrameAnnoEditor::OnOK()
{
    if (m_measurement && m_edited->IsChanged())
    {
        CMeasurement* measurement = m_measurement.get();
        const CLegacyNotations before = measurement->GetNotations();
        const CLegacyNotations after = *m_edited;
        measurement->GetNotations() = after;
        measurement->SetModified(TRUE);
        // Held by the measurement's own history, so the lambdas outlive nothing they point to.
        measurement->GetUndoManager().Add({"Edit Notations",
                                           [measurement, before] { measurement->GetNotations() = before; },
                                           [measurement, after] { measurement->GetNotations() = after; }});
    }
    CDialog::OnOK();
}
} // namespace quarnet
