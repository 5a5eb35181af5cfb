#pragma once
// Making a super frame: the user opens up to four images of one scene, taken by one camera in
// different measuring ranges, one per slot. The dialog shows each with its range, tells whether
// the ranges together form one continuous range and, when they do, combines them into one super
// frame thermogram and saves it as a new image file.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"

#include <vector>

namespace quarnet
{
class ThermoPicture;

// One temperature range [minimum, maximum].
struct SuperFrameRange
{
    double minimum = 0;
    double maximum = 0;
    bool operator==(const SuperFrameRange& o) const { return minimum == o.minimum && maximum == o.maximum; }
};

// The ranges joined into disjoint intervals in ascending order; ranges that overlap or touch (one's
// maximum is another's minimum) become one. A range whose minimum lies above its maximum is left out.
std::vector<SuperFrameRange> MergeSuperFrameRanges(const std::vector<SuperFrameRange>& ranges);

class CSuperFrameDialog : public CDialog
{
public:
    static constexpr UINT IDD = 366;
    static constexpr int kSlotCount = 4;
    // Per slot: the picture frame, the Open/Close button and the information text.
    static constexpr UINT kPictureFrames[kSlotCount] = {636, 637, 638, 639};
    static constexpr UINT kSlotButtons[kSlotCount] = {589, 626, 627, 628};
    static constexpr UINT kSlotInfos[kSlotCount] = {629, 630, 631, 632};
    static constexpr UINT kStatus = 634;
    static constexpr UINT kSave = 633;
    // The status text's colour while the ranges are not one continuous range.
    static constexpr COLORREF kBrokenRangeColor = RGB(128, 0, 0);

    explicit CSuperFrameDialog(CWnd* parent = nullptr);
    ~CSuperFrameDialog() override;

    // The picture of a slot (null when empty) and the picture new images are compared with.
    ThermoPicture* GetSlotPicture(int slot) const;
    ThermoPicture* GetReferencePicture() const { return m_reference; }
    bool IsContinuous() const { return m_continuous != 0; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSlot0() { OnSlot(0); }
    afx_msg void OnSlot1() { OnSlot(1); }
    afx_msg void OnSlot2() { OnSlot(2); }
    afx_msg void OnSlot3() { OnSlot(3); }
    afx_msg void OnSave();
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    // The status text is dark red while the ranges are not one continuous range.
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    // Closes a filled slot or opens an image into an empty one, then brings its controls, the
    // status and the Save button up to date.
    void OnSlot(int slot);
    void CloseSlot(int slot);
    void OpenSlot(int slot);
    // The reason an image cannot join the frame (a message already shown): false.
    bool Accepts(ThermoPicture* picture) const;
    void UpdateSlot(int slot);
    void UpdateStatus();
    void UpdateSaveButton();
    void ReleasePictures();

    std::vector<CRefcountPtr<ThermoPicture>> m_slots;
    CRefcountPtr<ThermoPicture> m_reference;
    int m_continuous = 0;
};
} // namespace quarnet
