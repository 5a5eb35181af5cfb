#pragma once
// The Aggregate dialog: the user picks a combination method and how many consecutive frames
// become one; the document's image set is then reduced in place.

#include "afx/Dialog.h"

namespace quarnet
{
class ThermoDoc;

class AggregateSequenceDialog : public CDialog
{
public:
    enum
    {
        IDD = 190,
        IDC_METHODS = 348,
        IDC_PROGRESS = 425,
        IDC_FRAMES = 462,
        IDC_FRAMES_SPIN = 464,
        IDC_ALL = 467,
        IDC_RESULT_LENGTH = 468
    };

    AggregateSequenceDialog(ThermoDoc* document, CWnd* parent);

    // Clamps the frame count between the method's bounds, sets up the up-down control, the edit
    // and All; returns the count.
    int Validate();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnMethodChanged() { Validate(); }
    afx_msg void OnAll();
    afx_msg void OnFramesChanged();
    afx_msg void OnFramesKillFocus() { Validate(); }

    DECLARE_MESSAGE_MAP()

private:
    int FrameCount() const;
    void GetBounds(int& lower, int& upper) const;
    int SpinPos() const;

    ThermoDoc* m_document;
    int m_rememberedFrames = 0;
};

// Runs the dialog modally for the document (the Aggregate command).
INT_PTR RunAggregateSequenceDialog(ThermoDoc* document, CWnd* parent = nullptr);
} // namespace quarnet
