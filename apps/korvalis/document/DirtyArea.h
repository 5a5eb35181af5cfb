#pragma once
// The part of the image a change touched: the whole image, or a rectangle in image coordinates.

#include "win/Geometry.h"

#include <cstdint>

namespace quarnet
{
struct DirtyArea
{
    int32_t wholeImage = 0;
    CRect rect;

    bool IsCleared() const { return !wholeImage && rect.IsRectEmpty(); }
    void Clear()
    {
        wholeImage = 0;
        rect.SetRectEmpty();
    }
    // The flag becomes the OR of both, the rectangle the union of both (an empty one adds nothing).
    void Union(const DirtyArea& other)
    {
        wholeImage = (wholeImage || other.wholeImage) ? 1 : 0;
        if (other.rect.IsRectEmpty())
            return;
        if (rect.IsRectEmpty())
            rect = other.rect;
        else
            rect.UnionRect(rect, other.rect);
    }
};
} // namespace quarnet
