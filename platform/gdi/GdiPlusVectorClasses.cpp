// The classes of the GDI+ vector subset over its flat functions.
#include "gdi/GdiPlus.h"

#include <vector>

namespace Gdiplus
{

// ---- Matrix ----

Matrix::Matrix()
{
    lastResult = GdipCreateMatrix(&nativeMatrix);
}

// The six values keep the element order used throughout: m11, m12, m21, m22, dx, dy. Points are
// row vectors, so x' = x*m11 + y*m21 + dx and y' = x*m12 + y*m22 + dy.
Matrix::Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy)
{
    lastResult = GdipCreateMatrix2(m11, m12, m21, m22, dx, dy, &nativeMatrix);
}

// The object owns its native handle. The null test covers a construction that produced no handle.
Matrix::~Matrix()
{
    if (nativeMatrix)
        GdipDeleteMatrix(nativeMatrix);
}

// Copies by value: a fresh matrix is created and the six elements are written into it. If the
// elements can't be read, the caller still gets a non-null object whose lastResult is
// InvalidParameter, whatever the flat call reported. The caller owns the result and deletes it.
Matrix* Matrix::Clone() const
{
    auto* m = new Matrix();
    REAL e[6];
    if (GdipGetMatrixElements(nativeMatrix, e) == Ok)
        m->SetElements(e[0], e[1], e[2], e[3], e[4], e[5]);
    else
        m->lastResult = InvalidParameter;
    return m;
}

Status Matrix::GetElements(REAL* m) const
{
    return SetStatus(GdipGetMatrixElements(nativeMatrix, m));
}

Status Matrix::SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy)
{
    return SetStatus(GdipSetMatrixElements(nativeMatrix, m11, m12, m21, m22, dx, dy));
}

REAL Matrix::OffsetX() const
{
    // Zeroed first so that a failed read gives an offset of 0 instead of an indeterminate value.
    REAL e[6] = {0, 0, 0, 0, 0, 0};
    GetElements(e);
    // Elements 4 and 5 are dx and dy: a matrix built from (1, 0, 0, 1, 10, 20) returns 10 here and
    // 20 from OffsetY.
    return e[4];
}

REAL Matrix::OffsetY() const
{
    REAL e[6] = {0, 0, 0, 0, 0, 0};
    GetElements(e);
    return e[5];
}

// A null argument is handed on as a null handle, so the flat function decides the status; the
// wrapper itself must not dereference it.
Status Matrix::Multiply(const Matrix* matrix, MatrixOrder order)
{
    return SetStatus(GdipMultiplyMatrix(nativeMatrix, matrix ? matrix->nativeMatrix : nullptr, order));
}

// The order decides whether the new step acts before or after the existing transform. With an
// existing scale of 2, Translate(10, 0) prepended maps x = 1 to (1 + 10) * 2 = 22, while appended
// it maps it to 1 * 2 + 10 = 12.
Status Matrix::Translate(REAL dx, REAL dy, MatrixOrder order)
{
    return SetStatus(GdipTranslateMatrix(nativeMatrix, dx, dy, order));
}

Status Matrix::Scale(REAL sx, REAL sy, MatrixOrder order)
{
    return SetStatus(GdipScaleMatrix(nativeMatrix, sx, sy, order));
}

// The angle is in degrees, not radians, and the rotation is about the origin of the coordinate
// system.
Status Matrix::Rotate(REAL degrees, MatrixOrder order)
{
    return SetStatus(GdipRotateMatrix(nativeMatrix, degrees, order));
}

// Inverts in place, so the former transform is lost on success. A singular matrix has no inverse
// and yields an error status; IsInvertible tests for that beforehand.
Status Matrix::Invert()
{
    return SetStatus(GdipInvertMatrix(nativeMatrix));
}

BOOL Matrix::IsInvertible() const
{
    // FALSE is also what the caller sees when the query itself fails, so the stored status is
    // needed to tell the two cases apart.
    BOOL r = FALSE;
    SetStatus(GdipIsMatrixInvertible(nativeMatrix, &r));
    return r;
}

BOOL Matrix::IsIdentity() const
{
    BOOL r = FALSE;
    SetStatus(GdipIsMatrixIdentity(nativeMatrix, &r));
    return r;
}

// Overwrites the caller's array with the transformed points. The matrix itself stays unchanged,
// hence const.
Status Matrix::TransformPoints(PointF* points, INT count) const
{
    return SetStatus(GdipTransformMatrixPoints(nativeMatrix, points, count));
}

Status Matrix::TransformPoints(Point* points, INT count) const
{
    return SetStatus(GdipTransformMatrixPointsI(nativeMatrix, points, count));
}

// ---- GraphicsPath ----

GraphicsPath::GraphicsPath(FillMode fillMode)
{
    lastResult = GdipCreatePath(fillMode, &nativePath);
}

GraphicsPath::~GraphicsPath()
{
    if (nativePath)
        GdipDeletePath(nativePath);
}

GraphicsPath* GraphicsPath::Clone() const
{
    // The new path may already own a native path from its constructor. That one is deleted before
    // its pointer is replaced, or it would leak.
    auto* p = new GraphicsPath();
    if (p->nativePath)
        GdipDeletePath(p->nativePath);
    // Cleared so that a failed clone call can't leave the pointer to the deleted path behind,
    // which the destructor would then delete a second time.
    p->nativePath = nullptr;
    p->lastResult = GdipClonePath(nativePath, &p->nativePath);
    return p;
}

// Empties the path and puts the fill mode back to alternate, so a caller that needs winding mode
// must set it again.
Status GraphicsPath::Reset()
{
    return SetStatus(GdipResetPath(nativePath));
}

FillMode GraphicsPath::GetFillMode() const
{
    // This default is returned if the query fails, so a failure looks like alternate mode unless
    // the status is checked.
    FillMode m = FillModeAlternate;
    SetStatus(GdipGetPathFillMode(nativePath, &m));
    return m;
}

Status GraphicsPath::SetFillMode(FillMode fillMode)
{
    return SetStatus(GdipSetPathFillMode(nativePath, fillMode));
}

INT GraphicsPath::GetPointCount() const
{
    INT n = 0;
    SetStatus(GdipGetPointCount(nativePath, &n));
    return n;
}

// The caller supplies the array and its size; GetPointCount gives the number of entries needed for
// the whole path.
Status GraphicsPath::GetPathPoints(PointF* points, INT count) const
{
    return SetStatus(GdipGetPathPoints(nativePath, points, count));
}

// If a figure is already open, GDI+ joins its last point to the start of this line. Call
// StartFigure first to keep the two apart.
Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2)
{
    return SetStatus(GdipAddPathLine(nativePath, x1, y1, x2, y2));
}

Status GraphicsPath::AddLine(INT x1, INT y1, INT x2, INT y2)
{
    return SetStatus(GdipAddPathLineI(nativePath, x1, y1, x2, y2));
}

Status GraphicsPath::AddLines(const PointF* points, INT count)
{
    return SetStatus(GdipAddPathLine2(nativePath, points, count));
}

Status GraphicsPath::AddLines(const Point* points, INT count)
{
    return SetStatus(GdipAddPathLine2I(nativePath, points, count));
}

// The curve runs from a to d; b and c are control points that shape it and in general don't lie on
// it.
Status GraphicsPath::AddBezier(const PointF& a, const PointF& b, const PointF& c, const PointF& d)
{
    return SetStatus(GdipAddPathBezier(nativePath, a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y));
}

// Adds a cardinal spline that passes through the given points. A tension of 0 gives straight
// segments, and larger values bend the curve more.
Status GraphicsPath::AddCurve(const PointF* points, INT count, REAL tension)
{
    return SetStatus(GdipAddPathCurve2(nativePath, points, count, tension));
}

Status GraphicsPath::AddCurve(const Point* points, INT count, REAL tension)
{
    return SetStatus(GdipAddPathCurve2I(nativePath, points, count, tension));
}

Status GraphicsPath::AddRectangle(const RectF& r)
{
    return SetStatus(GdipAddPathRectangle(nativePath, r.X, r.Y, r.Width, r.Height));
}

Status GraphicsPath::AddRectangle(const Rect& r)
{
    return SetStatus(GdipAddPathRectangleI(nativePath, r.X, r.Y, r.Width, r.Height));
}

Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL width, REAL height)
{
    return SetStatus(GdipAddPathEllipse(nativePath, x, y, width, height));
}

Status GraphicsPath::AddEllipse(INT x, INT y, INT width, INT height)
{
    return SetStatus(GdipAddPathEllipseI(nativePath, x, y, width, height));
}

// A polygon is a closed figure, so the last point needn't repeat the first, unlike AddLines, which
// leaves the figure open.
Status GraphicsPath::AddPolygon(const PointF* points, INT count)
{
    return SetStatus(GdipAddPathPolygon(nativePath, points, count));
}

Status GraphicsPath::AddPolygon(const Point* points, INT count)
{
    return SetStatus(GdipAddPathPolygonI(nativePath, points, count));
}

// With connect set, the first figure of the added path is joined to the last figure of this one,
// provided both are open.
Status GraphicsPath::AddPath(const GraphicsPath* path, BOOL connect)
{
    return SetStatus(GdipAddPathPath(nativePath, path ? path->nativePath : nullptr, connect));
}

// Begins a new figure without closing the current one, which stays open. CloseFigure, by contrast,
// draws a line back to the start of the figure and then begins a new one.
Status GraphicsPath::StartFigure()
{
    return SetStatus(GdipStartPathFigure(nativePath));
}

Status GraphicsPath::CloseFigure()
{
    return SetStatus(GdipClosePathFigure(nativePath));
}

// Rewrites the stored points, so repeated calls accumulate: scaling by 2 twice enlarges the path
// by 4.
Status GraphicsPath::Transform(const Matrix* matrix)
{
    return SetStatus(GdipTransformPath(nativePath, matrix ? matrix->nativeMatrix : nullptr));
}

// Both matrix and pen are optional. A matrix gives the bounds of the transformed path, and a pen
// widens them to make room for its stroke; neither alters the path itself.
Status GraphicsPath::GetBounds(RectF* bounds, const Matrix* matrix, const Pen* pen) const
{
    return SetStatus(GdipGetPathWorldBounds(nativePath, bounds, matrix ? matrix->nativeMatrix : nullptr,
                                            pen ? pen->nativePen : nullptr));
}

Status GraphicsPath::GetBounds(Rect* bounds, const Matrix* matrix, const Pen* pen) const
{
    return SetStatus(GdipGetPathWorldBoundsI(nativePath, bounds, matrix ? matrix->nativeMatrix : nullptr,
                                             pen ? pen->nativePen : nullptr));
}

// Tests whether the point lies on the stroke that the pen would draw along the path, whereas
// IsVisible tests the filled interior. A failed call also returns FALSE.
BOOL GraphicsPath::IsOutlineVisible(REAL x, REAL y, const Pen* pen, const Graphics* g) const
{
    BOOL r = FALSE;
    SetStatus(GdipIsOutlineVisiblePathPoint(nativePath, x, y, pen ? pen->nativePen : nullptr,
                                            g ? g->nativeGraphics : nullptr, &r));
    return r;
}

BOOL GraphicsPath::IsOutlineVisible(INT x, INT y, const Pen* pen, const Graphics* g) const
{
    BOOL r = FALSE;
    SetStatus(GdipIsOutlineVisiblePathPointI(nativePath, x, y, pen ? pen->nativePen : nullptr,
                                             g ? g->nativeGraphics : nullptr, &r));
    return r;
}

// The interior depends on the path's fill mode, so SetFillMode can change the answer for
// self-crossing or overlapping figures.
BOOL GraphicsPath::IsVisible(REAL x, REAL y, const Graphics* g) const
{
    BOOL r = FALSE;
    SetStatus(GdipIsVisiblePathPoint(nativePath, x, y, g ? g->nativeGraphics : nullptr, &r));
    return r;
}

BOOL GraphicsPath::IsVisible(INT x, INT y, const Graphics* g) const
{
    BOOL r = FALSE;
    SetStatus(GdipIsVisiblePathPointI(nativePath, x, y, g ? g->nativeGraphics : nullptr, &r));
    return r;
}

// ---- CustomLineCap ----

CustomLineCap::CustomLineCap(const GraphicsPath* fillPath, const GraphicsPath* strokePath, LineCap baseCap,
                             REAL baseInset)
{
    lastResult = GdipCreateCustomLineCap(fillPath ? fillPath->nativePath : nullptr,
                                         strokePath ? strokePath->nativePath : nullptr, baseCap, baseInset, &nativeCap);
}

CustomLineCap::~CustomLineCap()
{
    if (nativeCap)
        GdipDeleteCustomLineCap(nativeCap);
}

// Returns a non-null object even if the native clone fails; lastResult on the copy carries the
// outcome. The caller deletes the copy.
CustomLineCap* CustomLineCap::Clone() const
{
    auto* c = new CustomLineCap();
    c->lastResult = GdipCloneCustomLineCap(nativeCap, &c->nativeCap);
    return c;
}

// The inset is the distance between the end of the line and the base cap.
Status CustomLineCap::SetBaseInset(REAL inset)
{
    return SetStatus(GdipSetCustomLineCapBaseInset(nativeCap, inset));
}

REAL CustomLineCap::GetBaseInset() const
{
    REAL v = 0;
    SetStatus(GdipGetCustomLineCapBaseInset(nativeCap, &v));
    return v;
}

Status CustomLineCap::SetBaseCap(LineCap baseCap)
{
    return SetStatus(GdipSetCustomLineCapBaseCap(nativeCap, baseCap));
}

LineCap CustomLineCap::GetBaseCap() const
{
    LineCap c = LineCapFlat;
    SetStatus(GdipGetCustomLineCapBaseCap(nativeCap, &c));
    return c;
}

// The cap's size is scaled relative to the width of the pen that uses it.
Status CustomLineCap::SetWidthScale(REAL scale)
{
    return SetStatus(GdipSetCustomLineCapWidthScale(nativeCap, scale));
}

REAL CustomLineCap::GetWidthScale() const
{
    REAL v = 0;
    SetStatus(GdipGetCustomLineCapWidthScale(nativeCap, &v));
    return v;
}

// ---- Pen ----

Pen::Pen(const Color& color, REAL width)
{
    // UnitWorld makes the width subject to the world transform: a width of 2 under a scale of 3 is
    // drawn 6 units thick.
    lastResult = GdipCreatePen1(color.GetValue(), width, UnitWorld, &nativePen);
}

Pen::~Pen()
{
    if (nativePen)
        GdipDeletePen(nativePen);
}

// The copy gets its own native pen, so later changes to width, colour or caps on one don't reach
// the other. A failed clone is reported through the copy's lastResult, not by a null return.
Pen* Pen::Clone() const
{
    auto* p = new Pen();
    p->lastResult = GdipClonePen(nativePen, &p->nativePen);
    return p;
}

Status Pen::SetWidth(REAL width)
{
    return SetStatus(GdipSetPenWidth(nativePen, width));
}

REAL Pen::GetWidth() const
{
    REAL w = 0;
    SetStatus(GdipGetPenWidth(nativePen, &w));
    return w;
}

Status Pen::SetColor(const Color& color)
{
    return SetStatus(GdipSetPenColor(nativePen, color.GetValue()));
}

// Reads into a local first, so the caller's colour is left untouched unless the native call
// succeeds. A null pointer is refused before the native pen is queried.
Status Pen::GetColor(Color* color) const
{
    if (!color)
        return SetStatus(InvalidParameter);
    ARGB c = 0;
    const Status s = GdipGetPenColor(nativePen, &c);
    if (s == Ok)
        color->SetValue(c);
    return SetStatus(s);
}

Status Pen::SetLineJoin(LineJoin join)
{
    return SetStatus(GdipSetPenLineJoin(nativePen, join));
}

LineJoin Pen::GetLineJoin() const
{
    LineJoin j = LineJoinMiter;
    SetStatus(GdipGetPenLineJoin(nativePen, &j));
    return j;
}

Status Pen::SetStartCap(LineCap cap)
{
    return SetStatus(GdipSetPenStartCap(nativePen, cap));
}

Status Pen::SetEndCap(LineCap cap)
{
    return SetStatus(GdipSetPenEndCap(nativePen, cap));
}

LineCap Pen::GetStartCap() const
{
    LineCap c = LineCapFlat;
    SetStatus(GdipGetPenStartCap(nativePen, &c));
    return c;
}

LineCap Pen::GetEndCap() const
{
    LineCap c = LineCapFlat;
    SetStatus(GdipGetPenEndCap(nativePen, &c));
    return c;
}

// A null cap becomes a null handle, and the flat function decides what status that gives.
Status Pen::SetCustomStartCap(const CustomLineCap* cap)
{
    return SetStatus(GdipSetPenCustomStartCap(nativePen, cap ? cap->nativeCap : nullptr));
}

Status Pen::SetCustomEndCap(const CustomLineCap* cap)
{
    return SetStatus(GdipSetPenCustomEndCap(nativePen, cap ? cap->nativeCap : nullptr));
}

// ---- brushes ----

Brush::~Brush()
{
    if (nativeBrush)
        GdipDeleteBrush(nativeBrush);
}

// The native brush keeps its kind, for example a solid fill, but the C++ object returned is a
// plain Brush. Colour accessors of the derived classes are therefore not reachable through it.
Brush* Brush::Clone() const
{
    auto* b = new Brush();
    b->lastResult = GdipCloneBrush(nativeBrush, &b->nativeBrush);
    return b;
}

SolidBrush::SolidBrush(const Color& color)
{
    // The flat function wants a pointer to its own solid fill type, so a typed local receives the
    // handle before it is stored as the general brush type. Starting at null keeps the base
    // destructor from deleting garbage if creation fails.
    GpSolidFill* fill = nullptr;
    lastResult = GdipCreateSolidFill(color.GetValue(), &fill);
    nativeBrush = reinterpret_cast<GpBrush*>(fill);
}

Status SolidBrush::GetColor(Color* color) const
{
    if (!color)
        return SetStatus(InvalidParameter);
    ARGB c = 0;
    // The cast back is valid because this class's constructor stored a solid fill in nativeBrush.
    const Status s = GdipGetSolidFillColor(reinterpret_cast<const GpSolidFill*>(nativeBrush), &c);
    if (s == Ok)
        color->SetValue(c);
    return SetStatus(s);
}

Status SolidBrush::SetColor(const Color& color)
{
    return SetStatus(GdipSetSolidFillColor(reinterpret_cast<GpSolidFill*>(nativeBrush), color.GetValue()));
}

// ---- PathGradientBrush ----

PathGradientBrush::PathGradientBrush(const GraphicsPath* path)
{
    GpPathGradient* gradient = nullptr;
    lastResult = GdipCreatePathGradientFromPath(path ? path->nativePath : nullptr, &gradient);
    nativeBrush = reinterpret_cast<GpBrush*>(gradient);
}

Status PathGradientBrush::SetCenterColor(const Color& color)
{
    return SetStatus(GdipSetPathGradientCenterColor(reinterpret_cast<GpPathGradient*>(nativeBrush), color.GetValue()));
}

Status PathGradientBrush::GetCenterColor(Color* color) const
{
    if (!color)
        return SetStatus(InvalidParameter);
    ARGB c = 0;
    const Status s = GdipGetPathGradientCenterColor(reinterpret_cast<const GpPathGradient*>(nativeBrush), &c);
    if (s == Ok)
        color->SetValue(c);
    return SetStatus(s);
}

// Count is both input and output: it gives the number of colours supplied, and GDI+ writes back
// the number it used. It must therefore point to a writable variable.
Status PathGradientBrush::SetSurroundColors(const Color* colors, INT* count)
{
    // The pointers are tested before count is read. Accepted counts run from 1 to 1 << 16 = 65536,
    // so 0, negative values and 65537 are refused before the loop touches the array.
    if (!colors || !count || *count < 1 || *count > (1 << 16))
        return SetStatus(InvalidParameter);
    // The flat function takes packed ARGB values, not Color objects, so each colour is converted
    // into a temporary array that lives until the call returns.
    std::vector<ARGB> argb;
    for (INT i = 0; i < *count; ++i)
        argb.push_back(colors[i].GetValue());
    return SetStatus(
        GdipSetPathGradientSurroundColorsWithCount(reinterpret_cast<GpPathGradient*>(nativeBrush), argb.data(), count));
}

// The two arrays run in parallel and must each hold count entries. Positions go from 0 at the
// boundary to 1 at the centre, and each factor sets the share of the centre colour there.
Status PathGradientBrush::SetBlend(const REAL* blendFactors, const REAL* blendPositions, INT count)
{
    return SetStatus(
        GdipSetPathGradientBlend(reinterpret_cast<GpPathGradient*>(nativeBrush), blendFactors, blendPositions, count));
}

// ---- FontFamily ----

FontFamily::FontFamily(const WCHAR* name, const void*)
{
    lastResult = GdipCreateFontFamilyFromName(name, nullptr, &nativeFamily);
}

FontFamily::~FontFamily()
{
    if (nativeFamily)
        GdipDeleteFontFamily(nativeFamily);
}

// Returns one shared object, built on the first call and never deleted here; callers must not
// delete it. The result of that first call is kept, failure included, so GDI+ has to be started
// before anyone asks for the family.
const FontFamily* FontFamily::GenericSansSerif()
{
    // Initialising a local static runs once, even if several threads arrive together; the lambda
    // lets the creation and the status assignment happen inside that single step.
    static FontFamily* const family = []
    {
        auto* f = new FontFamily();
        f->lastResult = GdipGetGenericFontFamilySansSerif(&f->nativeFamily);
        return f;
    }();
    return family;
}

// ---- Font ----

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit)
{
    lastResult = GdipCreateFont(family ? family->nativeFamily : nullptr, emSize, style, unit, &nativeFont);
}

// Builds the font from the one currently selected into the device context, so the caller must
// select it first.
Font::Font(HDC hdc)
{
    lastResult = GdipCreateFontFromDC(hdc, &nativeFont);
}

Font::Font(HDC hdc, HFONT font)
{
    LOGFONTA lf{};
    // The null test comes first, so a null font is refused without querying it. On this branch no
    // native font is created and lastResult holds InvalidParameter.
    if (!font || GetObject(font, sizeof(lf), &lf) == 0)
        lastResult = InvalidParameter;
    else
        lastResult = GdipCreateFontFromLogfontA(hdc, &lf, &nativeFont);
}

Font::Font(HDC hdc, const LOGFONTA* logFont)
{
    lastResult = GdipCreateFontFromLogfontA(hdc, logFont, &nativeFont);
}

Font::~Font()
{
    if (nativeFont)
        GdipDeleteFont(nativeFont);
}

Font* Font::Clone() const
{
    auto* f = new Font();
    f->lastResult = GdipCloneFont(nativeFont, &f->nativeFont);
    return f;
}

// Gives the em size in the unit the font was created with, not necessarily pixels. A return of 0
// signals a failed query.
REAL Font::GetSize() const
{
    REAL s = 0;
    SetStatus(GdipGetFontSize(nativeFont, &s));
    return s;
}

// ---- StringFormat ----

StringFormat::StringFormat(INT formatFlags, WORD language)
{
    lastResult = GdipCreateStringFormat(formatFlags, language, &nativeFormat);
}

StringFormat::~StringFormat()
{
    if (nativeFormat)
        GdipDeleteStringFormat(nativeFormat);
}

StringFormat* StringFormat::Clone() const
{
    // As with GraphicsPath::Clone, the format made by the constructor is released and its pointer
    // cleared before the clone takes its place, which avoids both a leak and a double delete.
    auto* f = new StringFormat();
    if (f->nativeFormat)
        GdipDeleteStringFormat(f->nativeFormat);
    f->nativeFormat = nullptr;
    f->lastResult = GdipCloneStringFormat(nativeFormat, &f->nativeFormat);
    return f;
}

// Alignment works along the reading direction, so near means left for left-to-right text.
// SetLineAlignment handles the other axis, where near means the top for horizontal text.
Status StringFormat::SetAlignment(StringAlignment align)
{
    return SetStatus(GdipSetStringFormatAlign(nativeFormat, align));
}

StringAlignment StringFormat::GetAlignment() const
{
    StringAlignment a = StringAlignmentNear;
    SetStatus(GdipGetStringFormatAlign(nativeFormat, &a));
    return a;
}

Status StringFormat::SetLineAlignment(StringAlignment align)
{
    return SetStatus(GdipSetStringFormatLineAlign(nativeFormat, align));
}

StringAlignment StringFormat::GetLineAlignment() const
{
    StringAlignment a = StringAlignmentNear;
    SetStatus(GdipGetStringFormatLineAlign(nativeFormat, &a));
    return a;
}

// ---- Graphics ----

SmoothingMode Graphics::GetSmoothingMode() const
{
    // The invalid mode serves as the failure value, so unlike in the alignment getters a failed
    // query can't be mistaken for a real setting.
    SmoothingMode m = SmoothingModeInvalid;
    SetStatus(GdipGetSmoothingMode(nativeGraphics, &m));
    return m;
}

// Replaces the whole world transform, whereas MultiplyTransform combines the new matrix with the
// current one.
Status Graphics::SetTransform(const Matrix* matrix)
{
    return SetStatus(GdipSetWorldTransform(nativeGraphics, matrix ? matrix->nativeMatrix : nullptr));
}

// Writes into the caller's existing matrix instead of allocating one, so the argument must already
// hold a valid native matrix. Pairing it with SetTransform saves and restores the state around a
// drawing step.
Status Graphics::GetTransform(Matrix* matrix) const
{
    return SetStatus(GdipGetWorldTransform(nativeGraphics, matrix ? matrix->nativeMatrix : nullptr));
}

Status Graphics::MultiplyTransform(const Matrix* matrix, MatrixOrder order)
{
    return SetStatus(GdipMultiplyWorldTransform(nativeGraphics, matrix ? matrix->nativeMatrix : nullptr, order));
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    return SetStatus(GdipDrawLine(nativeGraphics, pen ? pen->nativePen : nullptr, x1, y1, x2, y2));
}

Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2)
{
    return SetStatus(GdipDrawLineI(nativeGraphics, pen ? pen->nativePen : nullptr, x1, y1, x2, y2));
}

// Joins consecutive points and leaves the shape open: 4 points give 3 segments, while DrawPolygon
// adds a fourth back to the start.
Status Graphics::DrawLines(const Pen* pen, const PointF* points, INT count)
{
    return SetStatus(GdipDrawLines(nativeGraphics, pen ? pen->nativePen : nullptr, points, count));
}

Status Graphics::DrawLines(const Pen* pen, const Point* points, INT count)
{
    return SetStatus(GdipDrawLinesI(nativeGraphics, pen ? pen->nativePen : nullptr, points, count));
}

Status Graphics::DrawCurve(const Pen* pen, const PointF* points, INT count, REAL tension)
{
    return SetStatus(GdipDrawCurve2(nativeGraphics, pen ? pen->nativePen : nullptr, points, count, tension));
}

Status Graphics::DrawCurve(const Pen* pen, const Point* points, INT count, REAL tension)
{
    return SetStatus(GdipDrawCurve2I(nativeGraphics, pen ? pen->nativePen : nullptr, points, count, tension));
}

// Strokes the outline with a pen; FillPath paints the interior with a brush and follows the path's
// own fill mode. A null pen or path is passed on as a null handle.
Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path)
{
    return SetStatus(GdipDrawPath(nativeGraphics, pen ? pen->nativePen : nullptr, path ? path->nativePath : nullptr));
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path)
{
    return SetStatus(
        GdipFillPath(nativeGraphics, brush ? brush->nativeBrush : nullptr, path ? path->nativePath : nullptr));
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height)
{
    return SetStatus(GdipDrawRectangle(nativeGraphics, pen ? pen->nativePen : nullptr, x, y, width, height));
}

Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height)
{
    return SetStatus(GdipDrawRectangleI(nativeGraphics, pen ? pen->nativePen : nullptr, x, y, width, height));
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height)
{
    return SetStatus(GdipFillRectangle(nativeGraphics, brush ? brush->nativeBrush : nullptr, x, y, width, height));
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height)
{
    return SetStatus(GdipFillRectangleI(nativeGraphics, brush ? brush->nativeBrush : nullptr, x, y, width, height));
}

// The four numbers describe the bounding rectangle, not a centre and radii: (10, 10, 20, 20) is a
// circle of radius 10 centred on (20, 20).
Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height)
{
    return SetStatus(GdipDrawEllipse(nativeGraphics, pen ? pen->nativePen : nullptr, x, y, width, height));
}

Status Graphics::DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height)
{
    return SetStatus(GdipDrawEllipseI(nativeGraphics, pen ? pen->nativePen : nullptr, x, y, width, height));
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height)
{
    return SetStatus(GdipFillEllipse(nativeGraphics, brush ? brush->nativeBrush : nullptr, x, y, width, height));
}

Status Graphics::FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height)
{
    return SetStatus(GdipFillEllipseI(nativeGraphics, brush ? brush->nativeBrush : nullptr, x, y, width, height));
}

Status Graphics::DrawPolygon(const Pen* pen, const PointF* points, INT count)
{
    return SetStatus(GdipDrawPolygon(nativeGraphics, pen ? pen->nativePen : nullptr, points, count));
}

Status Graphics::DrawPolygon(const Pen* pen, const Point* points, INT count)
{
    return SetStatus(GdipDrawPolygonI(nativeGraphics, pen ? pen->nativePen : nullptr, points, count));
}

// The fill mode matters where edges cross. In a five-pointed star drawn in one stroke, alternate
// mode leaves the middle empty and winding mode fills it.
Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode fillMode)
{
    return SetStatus(GdipFillPolygon(nativeGraphics, brush ? brush->nativeBrush : nullptr, points, count, fillMode));
}

Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count, FillMode fillMode)
{
    return SetStatus(GdipFillPolygonI(nativeGraphics, brush ? brush->nativeBrush : nullptr, points, count, fillMode));
}

// The other DrawString overloads end here, so the status is recorded once per call. A length of -1
// means the text is null-terminated, and a null format selects the default layout.
Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, const Brush* brush)
{
    return SetStatus(GdipDrawString(nativeGraphics, text, length, font ? font->nativeFont : nullptr, &layout,
                                    format ? format->nativeFormat : nullptr, brush ? brush->nativeBrush : nullptr));
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush)
{
    return DrawString(text, length, font, origin, nullptr, brush);
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush)
{
    // A rectangle of zero width and height sets a position without limits, so the text is neither
    // wrapped nor clipped to a box. The alignment in the format is then taken relative to this
    // point.
    const RectF at(origin.X, origin.Y, 0, 0);
    return DrawString(text, length, font, at, format, brush);
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin, RectF* box) const
{
    // Uses the same zero-sized layout as DrawString at a point, so the measured box matches
    // unwrapped text drawn from that origin with no format.
    const RectF at(origin.X, origin.Y, 0, 0);
    return MeasureString(text, length, font, at, nullptr, box);
}

// Nothing is drawn; box receives the bounding rectangle. The last two outputs report how many
// characters and lines fitted the layout, and may be null if the caller doesn't need them.
Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                               const StringFormat* format, RectF* box, INT* codepointsFitted, INT* linesFilled) const
{
    return SetStatus(GdipMeasureString(nativeGraphics, text, length, font ? font->nativeFont : nullptr, &layout,
                                       format ? format->nativeFormat : nullptr, box, codepointsFitted, linesFilled));
}

} // namespace Gdiplus
