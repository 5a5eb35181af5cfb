#pragma once
// The range-of-interest dialog: the lower and upper limit of the pixels that count, for an area
// (with an edge cut) or for the whole document. Edits preview 200 ms after the last change; OK
// keeps them as one undo step, Cancel gives back what the dialog found, the area's own mask
// included.

#include "afx/Dialog.h"
#include "basalt/DialogItemSpinHost.h"
#include "basalt/DoubleSpinButtonCtrl.h"
#include "basalt/RefCount.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/UndoHistory.h"

namespace quarnet
{
class AnaHistObj;
class AnaObjectOwner;
class PixelMask;
class PixelMaskEdges;
class PixelMaskRangeOI;

class DialogRangeOI : public CDialog
{
public:
    static constexpr UINT IDD = 193;
    enum : UINT
    {
        kObjectName = 605,
        kLowerCheck = 773,
        kLowerEdit = 485,
        kLowerSpin = 603,
        kUpperCheck = 774,
        kUpperEdit = 484,
        kUpperSpin = 604,
        kUnit = 772,
        kStrengthLabel = 490,
        kStrengthEdit = 489,
        kStrengthSpin = 602,
        kHint = 6001
    };
    static constexpr UINT_PTR kPreviewTimer = 15;
    static constexpr UINT kPreviewDelay = 200;
    // The object-changed message: parameter 1 for a final change, 4 for a preview.
    static constexpr int kMessageObjectChanged = 27;

    // For the area, or for the document's own range without one.
    DialogRangeOI(AnaObjectOwner* document, AnaHistObj* area, CWnd* parent = nullptr);
    ~DialogRangeOI() override;

    PixelMaskRangeOI* GetRangeMask() const { return m_range; }
    PixelMaskEdges* GetEdgeMask() const { return m_edges; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnClickLimit();
    afx_msg void OnChangeValue();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDeltaPosLower(NMHDR* header, LRESULT* result);
    afx_msg void OnDeltaPosUpper(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:

    void Setup();
    void PlaceWindow();
    void UpdateEnabling();
    bool IsChecked(UINT id) const;
    void RestartTimer();
    // The strength as typed (the spin's buddy number), or the spin's position.
    int StrengthPosition() const;
    // Steps 1 to 4 of applying values: the masks take them with the flag, the area is repainted
    // and the change is announced.
    void ApplyValues(bool lowerOn, double lower, bool upperOn, double upper, int strength, int flag);
    void Apply(int flag);

    AnaObjectOwner* m_document;
    AnaHistObj* m_area;
    CRefcountPtr<PixelMaskRangeOI> m_range;
    CRefcountPtr<PixelMaskEdges> m_edges;
    // The area's mask as the dialog found it, given back on Cancel.
    CRefcountPtr<PixelMask> m_openingMask;
    bool m_locked = false;
    bool m_initialising = false;
    // The pending undo entry (the area's object change or the range of interest's own entry).
    UndoAction* m_pendingUndo = nullptr;
    bool m_closed = false;

    bool m_openLowerOn = false;
    double m_openLower = 0;
    bool m_openUpperOn = false;
    double m_openUpper = 0;
    int m_openStrength = 0;

    CDialogItemSpinHost m_lowerHost{*this, kLowerEdit, kLowerSpin};
    CDialogItemSpinHost m_upperHost{*this, kUpperEdit, kUpperSpin};
    CDoubleSpinButtonCtrl m_lowerSpin;
    CDoubleSpinButtonCtrl m_upperSpin;
};

// Runs the dialog modally; IDOK when the user confirmed.
INT_PTR RunDialogRangeOI(AnaObjectOwner* document, AnaHistObj* area, CWnd* parent);
} // namespace quarnet
