/*
 * Gives the Win32 records constructors and operators through derived classes that add no fields,
 * so a CPoint, CSize or CRect can stand in for the plain record. CRect's tests and its set, move
 * and combine methods pass on to the global functions, while the four-sided inflate and deflate
 * change the edges directly. Its + and - copy the rectangle and apply the compound operator to the
 * copy. Edges are put in order only by NormalizeRect, so call it before testing a rectangle whose
 * corners may be swapped.
 */
#pragma once
// Points, sizes and rectangles as the framework has them (CPoint, CSize, CRect over the Win32
// records), the Win32 rectangle functions and MulDiv. Rectangles are half-open: the right and
// bottom edges are outside, so a rectangle is empty when its width or height is not positive.

#include "win/Types.h"

// Win32 rectangle functions. The ones that combine rectangles answer FALSE (and leave an empty
// rectangle) when the result is empty.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT dst, const RECT* src);
// TRUE for a null pointer too, and for a rectangle whose edges are swapped.
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
// {0, 0, 10, 10} holds (0, 0) and (9, 9) but not (10, 5). A rectangle with swapped edges holds no
// point.
BOOL PtInRect(const RECT* rect, POINT pt);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
// Both opposite edges move outwards, so the width grows by 2 * dx and the height by 2 * dy;
// negative amounts shrink the rectangle.
BOOL InflateRect(LPRECT rect, int dx, int dy);
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
// The smallest rectangle around both; an empty one does not count, wherever it lies.
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);

// number * numerator / denominator with a 64-bit intermediate, rounded to the nearest integer
// with halves away from zero; -1 when the denominator is 0 or the result does not fit in an int.
int MulDiv(int number, int numerator, int denominator);

// Named ahead because CPoint's operators return these classes, which are defined further down.
class CSize;
class CRect;

// A POINT converts to it silently, so plain records mix freely with it in the operators. Adding a
// point or a size gives a point.
class CPoint : public POINT
{
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
    CPoint(POINT pt) : POINT(pt) {}
    // Explicit, so a size becomes a point only where the caller asks for it.
    explicit CPoint(SIZE size) : POINT{size.cx, size.cy} {}
    // From a packed LPARAM-style value: x in the low word, y in the high word, both signed.
    explicit CPoint(DWORD packed) : POINT{static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed))} {}

    void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
    void Offset(POINT pt) { Offset(pt.x, pt.y); }
    void Offset(SIZE size) { Offset(size.cx, size.cy); }
    void SetPoint(int x0, int y0)
    {
        x = x0;
        y = y0;
    }

    bool operator==(POINT pt) const { return x == pt.x && y == pt.y; }
    bool operator!=(POINT pt) const { return !(*this == pt); }
    CPoint& operator+=(SIZE size)
    {
        Offset(size);
        return *this;
    }
    CPoint& operator-=(SIZE size)
    {
        Offset(-size.cx, -size.cy);
        return *this;
    }
    CPoint& operator+=(POINT pt)
    {
        Offset(pt);
        return *this;
    }
    CPoint& operator-=(POINT pt)
    {
        Offset(-pt.x, -pt.y);
        return *this;
    }
    CPoint operator+(SIZE size) const { return CPoint(x + size.cx, y + size.cy); }
    CPoint operator-(SIZE size) const { return CPoint(x - size.cx, y - size.cy); }
    CPoint operator+(POINT pt) const { return CPoint(x + pt.x, y + pt.y); }
    // The distance between two points is a size: (7, 9) - (2, 3) gives {5, 6}. Taking away a SIZE
    // gives a point instead. The body follows CSize, which must be complete there.
    CSize operator-(POINT pt) const;
    CPoint operator-() const { return CPoint(-x, -y); }
    CRect operator+(const RECT* rect) const;
    CRect operator-(const RECT* rect) const;
};

// Width and height as a pair; negative values are kept as they are. Arithmetic with a size gives a
// size, with a point a point.
class CSize : public SIZE
{
public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
    CSize(SIZE size) : SIZE(size) {}
    explicit CSize(POINT pt) : SIZE{pt.x, pt.y} {}

    void SetSize(int cx0, int cy0)
    {
        cx = cx0;
        cy = cy0;
    }
    bool operator==(SIZE size) const { return cx == size.cx && cy == size.cy; }
    bool operator!=(SIZE size) const { return !(*this == size); }
    CSize& operator+=(SIZE size)
    {
        cx += size.cx;
        cy += size.cy;
        return *this;
    }
    CSize& operator-=(SIZE size)
    {
        cx -= size.cx;
        cy -= size.cy;
        return *this;
    }
    CSize operator+(SIZE size) const { return CSize(cx + size.cx, cy + size.cy); }
    CSize operator-(SIZE size) const { return CSize(cx - size.cx, cy - size.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
    CPoint operator+(POINT pt) const { return CPoint(cx + pt.x, cy + pt.y); }
    CPoint operator-(POINT pt) const { return CPoint(cx - pt.x, cy - pt.y); }
};

inline CSize CPoint::operator-(POINT pt) const
{
    return CSize(x - pt.x, y - pt.y);
}

class CRect : public RECT
{
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& rect) : RECT(rect) {}
    // A null pointer gives {0, 0, 0, 0}.
    CRect(const RECT* rect) : RECT(rect ? *rect : RECT{0, 0, 0, 0}) {}
    CRect(POINT topLeft, SIZE size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    CRect(POINT topLeft, POINT bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    // The framework passes a CRect wherever a RECT pointer is wanted.
    operator LPRECT() { return this; }
    // A const rectangle hands out only a read-only pointer. Like the one above, it points at this
    // object itself, so it is valid only as long as the rectangle lives.
    operator LPCRECT() const { return this; }

    // Negative while right lies left of left; Height behaves likewise.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // Corners and centre are values: assigning to them does not move the rectangle (and does
    // not compile, since they are const).
    const CPoint TopLeft() const { return CPoint(left, top); }
    const CPoint BottomRight() const { return CPoint(right, bottom); }
    // The division drops the fraction towards zero: edges 0 and 5 give 2, edges -3 and 0 give -1.
    const CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // The leading :: is needed here and in the methods below: inside the class the plain name
    // finds the member, which hides the global function.
    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // Stricter than IsRectEmpty: {5, 5, 5, 5} is empty but not null.
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    BOOL PtInRect(POINT pt) const { return ::PtInRect(this, pt); }
    BOOL EqualRect(const RECT* rect) const { return ::EqualRect(this, rect); }

    void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
    void SetRect(POINT topLeft, POINT bottomRight) { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }
    void SetRectEmpty() { ::SetRectEmpty(this); }
    // A null source leaves the rectangle unchanged.
    void CopyRect(const RECT* src) { ::CopyRect(this, src); }

    void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
    void InflateRect(SIZE size) { InflateRect(size.cx, size.cy); }
    // The four fields are amounts for their own sides, not a position. The pointer is read
    // unchecked, so it must not be null.
    void InflateRect(const RECT* by) { InflateRect(by->left, by->top, by->right, by->bottom); }
    // Each side moves outwards by its own amount: {10, 10, 20, 20} by 1, 2, 3, 4 becomes {9, 8,
    // 23, 24}.
    void InflateRect(int l, int t, int r, int b)
    {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    // Nothing stops the edges from crossing: {0, 0, 10, 10} deflated by 6 becomes {6, 6, 4, 4},
    // which IsRectEmpty reports as empty.
    void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
    void DeflateRect(SIZE size) { DeflateRect(size.cx, size.cy); }
    void DeflateRect(const RECT* by) { DeflateRect(by->left, by->top, by->right, by->bottom); }
    void DeflateRect(int l, int t, int r, int b)
    {
        left += l;
        top += t;
        right -= r;
        bottom -= b;
    }
    void NormalizeRect();

    void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
    void OffsetRect(POINT pt) { OffsetRect(pt.x, pt.y); }
    void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }
    // Shifts both vertical edges by the same distance, so the width is kept: {10, 20, 30, 40}
    // moved to 5 becomes {5, 20, 25, 40}.
    void MoveToX(int x) { OffsetRect(x - left, 0); }
    void MoveToY(int y) { OffsetRect(0, y - top); }
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    void MoveToXY(POINT pt) { MoveToXY(pt.x, pt.y); }

    // The old value is overwritten and takes no part unless it is passed as an operand; &= and |=
    // combine with it.
    BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
    BOOL UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b); }

    CRect& operator=(const RECT& rect)
    {
        RECT::operator=(rect);
        return *this;
    }
    // Compares the edges, so two empty rectangles at different places are not equal.
    bool operator==(const RECT& rect) const { return ::EqualRect(this, &rect) != FALSE; }
    bool operator!=(const RECT& rect) const { return !(*this == rect); }
    CRect& operator+=(POINT pt)
    {
        OffsetRect(pt);
        return *this;
    }
    CRect& operator+=(SIZE size)
    {
        OffsetRect(size);
        return *this;
    }
    // The operand's type decides the meaning: a point or size moves the rectangle, a rectangle
    // pointer widens it side by side. That pointer must not be null.
    CRect& operator+=(const RECT* by)
    {
        InflateRect(by);
        return *this;
    }
    CRect& operator-=(POINT pt)
    {
        OffsetRect(-pt.x, -pt.y);
        return *this;
    }
    CRect& operator-=(SIZE size)
    {
        OffsetRect(-size.cx, -size.cy);
        return *this;
    }
    CRect& operator-=(const RECT* by)
    {
        DeflateRect(by);
        return *this;
    }
    // Becomes {0, 0, 0, 0} when the two share no area.
    CRect& operator&=(const RECT& rect)
    {
        const CRect a(*this);
        ::IntersectRect(this, &a, &rect);
        return *this;
    }
    // Takes over the other rectangle when this one is empty.
    CRect& operator|=(const RECT& rect)
    {
        const CRect a(*this);
        ::UnionRect(this, &a, &rect);
        return *this;
    }
    CRect operator+(POINT pt) const
    {
        CRect r(*this);
        r += pt;
        return r;
    }
    CRect operator+(SIZE size) const
    {
        CRect r(*this);
        r += size;
        return r;
    }
    CRect operator+(const RECT* by) const
    {
        CRect r(*this);
        r += by;
        return r;
    }
    CRect operator-(POINT pt) const
    {
        CRect r(*this);
        r -= pt;
        return r;
    }
    CRect operator-(SIZE size) const
    {
        CRect r(*this);
        r -= size;
        return r;
    }
    CRect operator-(const RECT* by) const
    {
        CRect r(*this);
        r -= by;
        return r;
    }
    // The function's answer is dropped, so callers learn that nothing is shared from IsRectEmpty
    // on the result.
    CRect operator&(const RECT& rect) const
    {
        CRect r;
        ::IntersectRect(&r, this, &rect);
        return r;
    }
    CRect operator|(const RECT& rect) const
    {
        CRect r;
        ::UnionRect(&r, this, &rect);
        return r;
    }
};

// Moves a copy of the rectangle by this point; a null rectangle counts as {0, 0, 0, 0}.
inline CRect CPoint::operator+(const RECT* rect) const
{
    return CRect(rect) + *this;
}

// Despite the order of the operands the point is taken from the rectangle: (2, 3) - {10, 10, 20,
// 20} gives {8, 7, 18, 17}.
inline CRect CPoint::operator-(const RECT* rect) const
{
    return CRect(rect) - *this;
}
