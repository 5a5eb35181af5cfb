#pragma once
// The drawn arrow (type 17): an open polyline of image points drawn as straight segments or as a
// smooth curve through the vertices, with an arrowhead at the start, the end, both or neither. It
// measures nothing; it scales with the zoom because it is drawn in image coordinates.

#include "korvalis/analysis/AnaBaseLineObj.h"

#include <memory>

namespace Gdiplus
{
class CustomLineCap;
class GraphicsPath;
class Matrix;
class Pen;
} // namespace Gdiplus

namespace quarnet
{
class DrawArrowObj : public AnaBaseLineObj
{
public:
    enum LineStyle : int
    {
        e_LineStraight = 0,
        e_LineCurve = 1
    };
    enum ArrowStyle : int
    {
        e_ArrowNone = 0,
        e_ArrowStart = 1,
        e_ArrowEnd = 2,
        e_ArrowBoth = 3
    };
    static constexpr int kMinWidth = 1;
    static constexpr int kMaxWidth = 20;
    static constexpr DWORD kDefaultColor = 0xFFFF0000u;

    // Filled by loading.
    DrawArrowObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    // A new arrow of two coinciding vertices at the image point, not yet numbered (index -1).
    DrawArrowObj(AnaObjectOwner* owner, CPoint imagePoint);
    ~DrawArrowObj() override;

    int GetLineStyle() const { return m_lineStyle; }
    void SetLineStyle(int style) { m_lineStyle = style == e_LineStraight ? e_LineStraight : e_LineCurve; }
    // Pen width in image pixels, kept within 1 to 20.
    int GetWidth() const { return m_width; }
    void SetWidth(int width);
    // The pen colour (0xAARRGGBB).
    DWORD GetColor() const { return m_color; }
    void SetColor(DWORD argb) { m_color = argb; }
    int GetArrowStyle() const { return m_arrowStyle; }
    // Values outside 0 to 3 are taken as the default (the head at the end).
    void SetArrowStyle(int style);

    // Which heads an arrow shows: a head needs its segment (the first or the last) to be at least
    // six times the width long; a two-vertex arrow with both heads shorter than twelve widths keeps
    // only the end head.
    struct Heads
    {
        bool start = false;
        bool end = false;
    };
    static Heads DecideHeads(const std::vector<POINT>& vertices, int width, int arrowStyle);
    Heads GetHeads() const { return DecideHeads(m_points, m_width, m_arrowStyle); }

    static const AnaObjectClassInfo& GetClassInfoStatic();

    // Overrides of the bases.
    bool HitTest(const CPoint& viewPoint, int& distance) override;
    CString GetName(bool withMark) const override;
    bool GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags) override;
    void GetDefaultCommand(UINT& command) const override;
    void ExecuteCommand(UINT command) override;
    void SaveProperties(IOStream* stream) const override;
    bool LoadProperty(IIStream* stream, const CString& key) override;
    CRect GetCaptionRect(CDC* dc) override;
    bool IsOutside(const CRect& rect) const override;
    void GetBoundingRect(CRect& rect, CDC* dc) override;
    using AnaObject::GetBoundingRect;
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;

    static const char* const key_line_style;
    static const char* const key_arrow_style;
    static const char* const key_width;
    static const char* const key_color;

private:
    // The world transform: image points to view coordinates at the pixel centres.
    void GetWorldMatrix(Gdiplus::Matrix& matrix) const;
    // The vertices as a curve or as lines.
    void BuildPath(Gdiplus::GraphicsPath& path) const;
    // The pen of the colour and width with round joins and the heads that apply.
    void SetUpPen(Gdiplus::Pen& pen) const;

    int m_lineStyle = e_LineCurve;
    int m_width = 2;
    DWORD m_color = kDefaultColor;
    int m_arrowStyle = e_ArrowEnd;
    struct HeadDeleter
    {
        void operator()(Gdiplus::CustomLineCap* head) const;
    };
    // The head shape shared by both ends; null when it could not be made (no heads then).
    std::unique_ptr<Gdiplus::CustomLineCap, HeadDeleter> m_head;
};
} // namespace quarnet
