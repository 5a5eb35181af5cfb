#pragma once
// The settings of an adaptive emissivity: up to eight rows of an apparent temperature (in the
// current unit) and the emissivity that holds there. Empty rows are left out; OK checks every
// row and, when all are usable, makes a new component from them.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"
#include "kalo_desk/DynamicEmissivity.h"

#include <vector>

namespace quarnet
{
class CDialogDynamicEmissivity : public CDialog
{
public:
    enum
    {
        IDD = 11020,
        IDC_TEMPERATURE_FIRST = 7101, // 7101..7108
        IDC_EMISSIVITY_FIRST = 7111,  // 7111..7118
        IDC_TEMPERATURE_CAPTION = 7120,
        IDC_EMISSIVITY_CAPTION = 7121,
        IDC_EXPLANATION = 7122
    };
    static constexpr int kRows = int(CDynamicEmissivity::kMaxPoints);

    // initial: the settings the rows start with (null: those of a new component). caption: the
    // image or object the emissivity is for, shown in the title.
    CDialogDynamicEmissivity(const CDynamicEmissivity* initial, const CString& caption, CWnd* parent = nullptr);

    // After IDOK: the component made from the rows.
    CDynamicEmissivity* GetDynamicEmissivity() const { return m_result; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    // Shows the message, puts the focus on the control and keeps the dialog open.
    void Refuse(const CString& message, int controlId);

    std::vector<CDynamicEmissivity::Point> m_initial;
    // The texts the rows were shown with: a row left as shown keeps its exact value.
    std::vector<CString> m_shownTemperatures;
    std::vector<CString> m_shownEmissivities;
    CString m_caption;
    CRefcountPtr<CDynamicEmissivity> m_result;
};
} // namespace quarnet
