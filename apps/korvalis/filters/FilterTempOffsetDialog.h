#pragma once
// The temperature-offset dialog (440): a constant offset or an offset script, one chosen by its
// radio button. The script edit is a collapsible area that only shows while the script is
// chosen. OK checks a script before the dialog closes.

#include "afx/Dialog.h"

#include <memory>

struct NMHDR;

namespace quarnet
{
class FilterOutsideAccess;
class IDialogPosition;
struct FilterTempOffsetParams;

class FilterTempOffsetDialog : public CDialog
{
public:
    enum : UINT
    {
        IDD = 440,
        kConstantRadio = 831,
        kScriptRadio = 832,
        kConstantEdit = 824,
        kConstantSpin = 792,
        kUnitText = 197,
        kScriptEdit = 825
    };

    // params: edited on a copy; mainOffset: the document's main offset (reference scripts are
    // allowed); locked: nothing can be changed and OK cancels; access: the document's data (null:
    // none); position: places the dialog when given.
    FilterTempOffsetDialog(const FilterTempOffsetParams& params, bool mainOffset, bool locked,
                           FilterOutsideAccess* access, IDialogPosition* position = nullptr, CWnd* parent = nullptr);
    ~FilterTempOffsetDialog() override;

    // The parameters as the dialog left them (changed only by OK).
    const FilterTempOffsetParams& GetParams() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnClickRadio();
    afx_msg void OnDeltaPos(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    struct Impl;
    void UpdateLayout();
    void UpdateEnabling();
    bool ScriptChosen() const;

    std::unique_ptr<Impl> m_impl;
};
} // namespace quarnet
