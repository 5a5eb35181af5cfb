#pragma once
// The "Super Frames" page of the tools panel: one check row per image of a thermogram that holds
// several images (Frame A, Frame B, ... with the integration time); the checks choose the images
// the document uses. Also the Change Calibration command for recorded raw frames.

#include "afx/Dialog.h"
#include "basalt/CheckListBoxNF.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <vector>

namespace quarnet
{
class ThermoDoc;

class SuperFrameDialog : public CDialog, public AppMessageSubscriber
{
public:
    static constexpr UINT IDD = 394;
    static constexpr UINT kList = 7058;

    SuperFrameDialog();
    ~SuperFrameDialog() override;

    using CDialog::Create;
    // The child window inside parent.
    BOOL Create(CWnd* parent);

    // Follows the document (none: an empty list).
    void Refresh(ThermoDoc* doc);
    // Shows count rows with the mask's checks; rebuilds the rows only when the count or the times
    // changed.
    void Update(int count, unsigned mask, const std::vector<double>& times);

    ThermoDoc* GetDocument() const { return m_doc; }
    unsigned GetMask() const { return m_mask; }
    CCheckListBoxNF& GetList() { return m_list; }

    void OnAppMessage(const AppMessage& message) override;

    // The row text of image i with its integration time (0: none known).
    static CString RowText(int i, double microseconds);

protected:
    BOOL OnInitDialog() override;
    // A child page is not ended by Enter or Escape.
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnCheckChange();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    ThermoDoc* m_doc = nullptr;
    int m_count = 0;
    unsigned m_mask = 0;
    std::vector<double> m_times;
    CCheckListBoxNF m_list;
};

// The update rule of Change Calibration: the frame on show is a recorded raw frame whose
// calibration can be read.
BOOL CanChangeFrameCalibration(ThermoDoc* doc);
// Change Calibration: offers the offline calibration dialog for the frame on show and applies
// what the user chose.
void ChangeFrameCalibration(ThermoDoc* doc, CWnd* parent);
} // namespace quarnet
