#pragma once
// The clip rectangle: a passing selection of part of the thermogram, shown by inverting the screen
// under it, whose picture the Copy command puts on the clipboard as a bitmap. It is never saved,
// copied as an object or kept in the undo history.

#include "korvalis/analysis/AnaRectObj.h"

struct HBITMAP__;
typedef HBITMAP__* HBITMAP;

namespace quarnet
{
class AnaClipRectObj : public AnaRectObj
{
public:
    // Covers exactly the image rectangle; type 21, index 0.
    AnaClipRectObj(AnaObjectOwner* owner, const CRect& imageRect);

    // Inverts the view inside the rectangle unless drawn fast.
    void Draw(CDC* dc, bool highlighted, bool fast) override;

    // The part of the thermogram's display picture under the rectangle as a bitmap compatible with
    // the view's device (null when there is no picture or nothing of it lies under the rectangle).
    HBITMAP CreatePictureBitmap();
    // Empties the clipboard and puts the bitmap on it; false (clipboard untouched) when there is no
    // bitmap or the clipboard cannot be opened.
    bool CopyToClipboard();
};
} // namespace quarnet
