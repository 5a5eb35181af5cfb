#pragma once
// "View Adjustments": single or multiple view, which image details show, and automatic zoom with a
// number of columns, applied to the analyser's image view as the user changes them.

#include "afx/Dialog.h"
#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
// What the dialog adjusts of an analysis view.
class IAnaViewAdjustable
{
public:
    virtual BOOL IsMultiView() const = 0;
    virtual void SetMultiView(BOOL multi) = 0;
    virtual DWORD GetImageDetails() const = 0;
    // The bits of the mask take the value's.
    virtual void SetImageDetails(DWORD mask, DWORD value) = 0;
    // Whether the zoom follows the window, and in how many columns (0: not said).
    virtual BOOL GetAutoZoom(int& columns) const = 0;
    virtual void SetAutoZoom(BOOL on, int columns) = 0;
    virtual double GetZoom() const = 0;
    // A fixed zoom (automatic zoom goes off).
    virtual void SetZoom(double zoom) = 0;

protected:
    ~IAnaViewAdjustable() = default;
};

class CDialogAdjustAnaView : public CDialog
{
public:
    static constexpr UINT IDD = 133;
    static constexpr UINT kSingleView = 1001, kMultiView = 1002, kVisuals = 1003, kAnnotations = 1004, kAutoZoom = 1005,
                          kColumns = 1006, kColumnsSpin = 1008, kColumnsLabel = 1009;
    static constexpr int kMinColumns = 1, kMaxColumns = 100;

    explicit CDialogAdjustAnaView(IAnaViewAdjustable& view, CWnd* parent = nullptr);

    // The number of columns a text typed into the columns box stands for: its leading decimal
    // number kept within the spin's range; a text without one (letters, nothing) gives 1.
    static int ParseColumns(const CString& text);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnViewMode();
    afx_msg void OnDetails();
    afx_msg void OnAutoZoom();
    DECLARE_MESSAGE_MAP()

private:
    void EnableColumns(BOOL enable);
    IAnaViewAdjustable& m_view;
    // Controls set while the dialog opens report changes that are none of the user's.
    bool m_opening = false;
    // The zoom in force before automatic zoom was first switched on here; negative until then.
    double m_rememberedZoom = -1.0;
};
} // namespace quarnet
