#include "ovlogic_desk/OvFrameAnnoEditor.h"

#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/LegacyNotationsEditor.h"

namespace quarnet
{
COvFrameAnnoEditor::COvFrameAnnoEditor(const COvShellItemRef& item, CWnd*) : m_item(item)
{
    m_measurement = item ? item->GetMeasurement() : nullptr;
    m_inherited = std::make_shared<CLegacyNotations>();
    m_edited = std::make_shared<CLegacyNotations>();
}
COvFrameAnnoEditor::~COvFrameAnnoEditor() = default;
INT_PTR COvFrameAnnoEditor::DoModal() { return IDCANCEL; }
BOOL COvFrameAnnoEditor::OnInitDialog() { return TRUE; }
void COvFrameAnnoEditor::OnOK() {}
} // namespace quarnet
