/*
 * Does the arithmetic behind the Win32 rectangle calls and MulDiv, keeping no state between calls.
 * The rectangle functions test their pointers first and answer FALSE without writing when one is
 * null; IsRectEmpty instead counts null as empty. IntersectRect and UnionRect use that same test
 * to decide what has an area, so a rectangle with swapped edges counts as empty until
 * CRect::NormalizeRect puts them in order.
 */
#include "win/Geometry.h"

#include <algorithm>
#include <climits>
#include <cstdint>

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect)
{
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(LPRECT dst, const RECT* src)
{
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect)
{
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL EqualRect(const RECT* a, const RECT* b)
{
    if (!a || !b)
        return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* rect, POINT pt)
{
    return rect && pt.x >= rect->left && pt.x < rect->right && pt.y >= rect->top && pt.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // Built in a local, so dst may be the same record as a or b. Rectangles that only touch share
    // nothing: {0, 0, 10, 10} and {10, 0, 20, 10} give left 10 and right 10, which is empty.
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r))
    {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // An empty operand is left out, or its position would stretch the result: {0, 0, 0, 0} with
    // {5, 5, 9, 9} gives {5, 5, 9, 9}.
    const bool aEmpty = IsRectEmpty(a);
    const bool bEmpty = IsRectEmpty(b);
    if (aEmpty && bEmpty)
    {
        SetRectEmpty(dst);
        return FALSE;
    }
    if (aEmpty)
        *dst = *b;
    else if (bEmpty)
        *dst = *a;
    else
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    return TRUE;
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const int64_t product = static_cast<int64_t>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const uint64_t p = product < 0 ? uint64_t(0) - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
    // Widened before the sign is dropped, so INT_MIN gives the magnitude 2147483648.
    const uint64_t d = denominator < 0 ? uint64_t(0) - static_cast<uint64_t>(static_cast<int64_t>(denominator))
                                       : static_cast<uint64_t>(denominator);
    // For 5 * 1 / 2 this is (5 + 1) / 2 = 3.
    const uint64_t q = (p + d / 2) / d; // halves go up in magnitude, that is away from zero
    // The negative side reaches one further: a magnitude of 2147483648 still fits, as INT_MIN.
    if (negative)
        return q > uint64_t(INT_MAX) + 1 ? -1 : static_cast<int>(-static_cast<int64_t>(q));
    return q > uint64_t(INT_MAX) ? -1 : static_cast<int>(q);
}

// Turns {30, 0, 10, 5} into {10, 0, 30, 5}. Equal edges stay, so a rectangle without width remains
// empty.
void CRect::NormalizeRect()
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}
