#include "DialogSummaryTable.h"

#include "skandor_addin/content/SummaryTableStructure.h"
#include "skandor_logic/ReportFieldScheme.h"

namespace quarnet
{
struct CDialogSummaryTable::Controls
{
};

BEGIN_MESSAGE_MAP(CDialogSummaryTable, CClientResizeDlg)
END_MESSAGE_MAP()

CDialogSummaryTable::CDialogSummaryTable(CReportFieldScheme* scheme, CSummaryTableStructure* structure, CWnd* parent)
    : CClientResizeDlg(IDD, parent), m_scheme(scheme),
      m_structure(structure ? structure->Clone() : CSummaryTableStructure::CreateDefault()),
      m_controls(std::make_unique<Controls>())
{
}

CDialogSummaryTable::CDialogSummaryTable(CReportFieldScheme* scheme, CWnd* parent)
    : CDialogSummaryTable(scheme, nullptr, parent)
{
}

CDialogSummaryTable::~CDialogSummaryTable() = default;

BOOL CDialogSummaryTable::OnInitDialog()
{
    return CClientResizeDlg::OnInitDialog();
}

void CDialogSummaryTable::OnAdd() {}
void CDialogSummaryTable::OnRemove() {}
void CDialogSummaryTable::OnUp() {}
void CDialogSummaryTable::OnDown() {}
void CDialogSummaryTable::OnListSelectionChange() {}
void CDialogSummaryTable::OnImageChange() {}
void CDialogSummaryTable::OnObjectIndexChange() {}
void CDialogSummaryTable::OnDestroy() {}
void CDialogSummaryTable::Refresh() {}
void CDialogSummaryTable::ReplaceListEntry(int) {}
} // namespace quarnet
