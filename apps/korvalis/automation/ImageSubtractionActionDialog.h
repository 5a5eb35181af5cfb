#pragma once
// The image-subtraction routine's settings panel (template 418): which image becomes the
// subtrahend, the whole image or one panel of the displayed document's composite image.

#include "basalt/RefCount.h"
#include "feedcore/ActionRoutineDialog.h"

namespace quarnet
{
class ActionRoutineImageSubtraction;

class ImageSubtractionActionDialog : public ActionRoutinePanel
{
public:
    static constexpr UINT IDD = 418;
    static constexpr int kPanelList = 788;

    explicit ImageSubtractionActionDialog(ActionRoutineImageSubtraction* routine);
    ~ImageSubtractionActionDialog() override;

    BOOL OnInitDialog() override;
    // The list again: "Whole image", the panels of the document's composite image when it has
    // more than one, and the routine's panel when no item shows it (then nothing is selected).
    void FillPanelList();

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnPanelChanged();

private:
    CRefcountPtr<ActionRoutineImageSubtraction> m_routine;
};
} // namespace quarnet
