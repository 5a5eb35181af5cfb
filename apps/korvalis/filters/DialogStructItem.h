#pragma once
// The structuring element's dialog: a 5 x 5 grid of check boxes (the cells) and the choice of the
// counting part, 3 x 3 or 5 x 5. It works on a copy of an element.

#include "afx/Dialog.h"
#include "korvalis/filters/StructuringElement.h"

namespace quarnet
{
class CDialogStructItem : public CDialog
{
public:
    static constexpr UINT IDD = 157;
    static constexpr UINT kSize3 = 234;
    static constexpr UINT kSize5 = 235;
    // The box of cell (r, c) is kFirstCell + 5r + c.
    static constexpr UINT kFirstCell = 262;

    explicit CDialogStructItem(const StructuringElement& element, CWnd* parent = nullptr);

    // The element as edited; after OK it holds every cell from its box (disabled boxes included)
    // and the size the radio buttons chose.
    const StructuringElement& GetElement() const { return m_element; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSize3();
    afx_msg void OnSize5();
    DECLARE_MESSAGE_MAP()

private:
    // Enables the boxes of rows and columns 3 and 4 for the 5 x 5 part, disables them for 3 x 3.
    void EnableOuterCells(bool enable);

    StructuringElement m_element;
};
} // namespace quarnet
