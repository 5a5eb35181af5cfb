#pragma once
// The ruler's properties: the length it stands for and its unit. A length that is not a positive
// number is refused with a message and the dialog stays open; a changed length or unit is one
// object change (message 27 with parameter 4, on which the ruler tool calibrates anew).

#include "afx/Dialog.h"

namespace quarnet
{
class AnaRulerObj;

class CDialogRulerObj : public CDialog
{
public:
    static constexpr UINT IDD = 111;
    enum : UINT
    {
        kLengthEdit = 590,
        kUnitCombo = 197
    };
    // The object-changed parameter of a ruler's new length or unit.
    static constexpr int kChangeParameter = 4;

    CDialogRulerObj(AnaRulerObj* ruler, CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    AnaRulerObj* m_ruler;
    // The ruler's unit when the dialog opened.
    int m_initialUnit = -1;
};
} // namespace quarnet
