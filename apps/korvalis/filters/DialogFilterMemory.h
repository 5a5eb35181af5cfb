#pragma once
// The memory filter's dialog: one radio button per action (Load, +, -, <->, Reset).

#include "afx/Dialog.h"

namespace quarnet
{
class CDialogFilterMemory : public CDialog
{
public:
    static constexpr UINT IDD = 158;
    static constexpr UINT kLoad = 234; // then 235 "+", 236 "-", 237 "<->", 238 "Reset"
    static constexpr UINT kReset = 238;

    // Opens with the button of the action selected; an action outside 0 to 4 selects the first.
    explicit CDialogFilterMemory(int action, CWnd* parent = nullptr);

    // The chosen action after OK: the selected button's index, or the action the dialog was
    // opened with when none is selected.
    int GetAction() const { return m_action; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    int m_action;
};
} // namespace quarnet
