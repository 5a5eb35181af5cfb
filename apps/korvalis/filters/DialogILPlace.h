#pragma once
// One image-place panel: a picture with a caption line, two information lines and two push-like
// boxes, Apply (use what the picture shows) and Analyze (open it to measure it). Subclasses draw
// the picture and act on the boxes. A panel with a window deletes itself once the window is gone.

#include "afx/Dialog.h"

namespace quarnet
{
class CDialogImagePlaceList;

class CDialogILPlace : public CDialog
{
public:
    static constexpr UINT IDD = 191;
    static constexpr UINT kCaption = 472;
    static constexpr UINT kInfoFirst = 474; // info line i is kInfoFirst + i
    static constexpr UINT kApply = 522;
    static constexpr UINT kAnalyze = 477;
    static constexpr UINT kPictureFrame = 13003;
    static constexpr int kInfoLines = 2;

    CDialogILPlace();
    ~CDialogILPlace() override;

    using CDialog::Create;
    // The panel as a child window of parent.
    virtual BOOL Create(CWnd* parent);
    // Draws the picture into rect (client coordinates of the panel).
    virtual void DrawPicture(CDC* dc, const CRect& rect) = 0;
    virtual void Apply(bool on) = 0;
    virtual void Analyze(bool on) = 0;

    void SetCaption(const CString& text);
    // Info line 0 or 1; other lines are ignored.
    void SetInfo(int line, const CString& text);
    void SetApplyCheck(bool checked);
    void EnableApply(bool enable);
    void SetAnalyzeCheck(bool checked);
    void EnableAnalyze(bool enable);
    bool IsApplyChecked() const;
    bool IsAnalyzeChecked() const;

    // The rectangle the picture takes, in the panel's client coordinates.
    CRect GetPictureRect() const;

protected:
    // A panel inside a list is not ended by Enter or Escape.
    void OnOK() override {}
    void OnCancel() override {}
    void PostNcDestroy() override;
    afx_msg void OnApplyClicked();
    afx_msg void OnAnalyzeClicked();
    afx_msg void OnPaint();
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    friend class CDialogImagePlaceList;
    // The list the panel is in, told when the panel goes away so that it forgets it.
    CDialogImagePlaceList* m_list = nullptr;
    // Set once the window exists: only a panel that had a window deletes itself.
    bool m_selfDelete = false;
};
} // namespace quarnet
