#pragma once
// The choice of a report field: a field of the document's field scheme, the infrared image it is
// taken from (shown 1-based, held 0-based) and its object index. The dialog answers the field's
// name for a report field in the text or, in reference mode, the text by which a formula script
// reads the field.

#include "basalt_desk/ClientResizeDlg.h"
#include "skandor_logic/ReportFieldIndexSpinButton.h"
#include "skandor_logic/ReportFieldNameBuilder.h"
#include "skandor_logic/ReportFieldTree.h"

namespace quarnet
{
class CDialogReportFields : public CClientResizeDlg, public IReportFieldTreeChangeSink
{
public:
    enum : UINT
    {
        IDD = 107,
        IDC_GROUP = 144,
        IDC_IR_IMAGE = 142,
        IDC_IR_SPIN = 143,
        IDC_TREE = 105,
        IDC_NAME = 106,
        IDC_DESCRIPTION = 108,
        IDC_INDEX_LABEL = 113,
        IDC_INDEX = 107,
        IDC_INDEX_SPIN = 112
    };

    // Opens on the field that the name names (an existing report field); a name that does not
    // parse or names a field the scheme lacks opens on the scheme's first field.
    CDialogReportFields(CReportFieldScheme* scheme, const CString& name, CWnd* parent = nullptr);
    CDialogReportFields(CReportFieldScheme* scheme, CWnd* parent = nullptr);

    // Before DoModal: 1 answers the script reference instead of the field name.
    void SetReferenceMode(int referenceMode) { m_referenceMode = referenceMode; }
    // After IDOK: the built text (empty without a field) and the 0-based source image.
    CString GetFieldText() const;
    int GetIrImageIndex() const { return m_irIndex; }

    void OnFieldTreeSelectionChanged(CReportFieldGroup* group, CReportFieldTraits* field) override;
    void OnFieldTreeActivated() override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnIrImageChange();
    afx_msg void OnIndexChange();
    DECLARE_MESSAGE_MAP()

private:
    void Refresh();
    void UpdateName();

    CRefcountPtr<CReportFieldScheme> m_scheme;
    int m_referenceMode = 0;
    CRefcountPtr<CReportFieldGroup> m_group;
    CRefcountPtr<CReportFieldTraits> m_field;
    CRefcountPtr<CReportFieldTraits> m_preselected;
    int m_irIndex = 0;
    CReportFieldIndex m_objectIndex;
    CReportFieldTree m_tree;
    CReportFieldIndexSpinButton m_indexSpin;
    CSpinButtonCtrl m_irSpin;
    // Set while the dialog writes its own controls, whose change notices then change nothing.
    bool m_updating = false;
};
} // namespace quarnet
