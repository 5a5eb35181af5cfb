#pragma once
// The drawn boxes: a rectangle (type 18), an ellipse (type 19) and a note (type 20), each with an
// optional frame, an optional background and a text centred inside. They measure nothing; frame
// and background scale with the zoom, the text with the zoom and its own scale.

#include "korvalis/analysis/AnaRectObj.h"

namespace quarnet
{
class DrawBoxObj : public AnaRectObj
{
public:
    static constexpr double kMinTextScale = 0.1;
    static constexpr double kMaxTextScale = 5.0;
    static constexpr int kMaxLineWidth = 20;
    static constexpr DWORD kDefaultTextColor = 0xFF000000u;
    static constexpr DWORD kDefaultLineColor = 0xFFFF0000u;
    static constexpr DWORD kDefaultFillColor = 0x00FFFFFFu;
    static constexpr DWORD kNoteFillColor = 0x80FFFFFFu;

    // Filled by loading.
    DrawBoxObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    // A new box of the type (18, 19 or 20) covering the image pixel, not yet numbered (index -1).
    DrawBoxObj(AnaObjectOwner* owner, int typeId, CPoint imagePoint);
    ~DrawBoxObj() override;

    const CString& GetText() const { return m_text; }
    void SetText(const CString& text) { m_text = text; }
    // Factor on the font size, kept within 0.1 to 5.
    double GetTextScale() const { return m_textScale; }
    void SetTextScale(double scale);
    // Frame width in image pixels, kept within 0 to 20; 0 draws no frame.
    int GetLineWidth() const { return m_lineWidth; }
    void SetLineWidth(int width);
    // Colours as 0xAARRGGBB.
    DWORD GetTextColor() const { return m_textColor; }
    void SetTextColor(DWORD argb) { m_textColor = argb; }
    DWORD GetLineColor() const { return m_lineColor; }
    void SetLineColor(DWORD argb) { m_lineColor = argb; }
    // The background is painted only while its alpha is not 0.
    DWORD GetFillColor() const { return m_fillColor; }
    void SetFillColor(DWORD argb) { m_fillColor = argb; }

    // The box in image coordinates through the pixel centres (the ellipse one pixel smaller).
    void GetBoxGeometry(float& x, float& y, float& width, float& height) const;
    // The rectangle the text is laid out in, image coordinates: the box less the frame, for the
    // ellipse the largest rectangle of the box's aspect inside it.
    void GetTextRect(float& x, float& y, float& width, float& height) const;

    static const AnaObjectClassInfo& GetRectClassInfo();
    static const AnaObjectClassInfo& GetEllipseClassInfo();
    static const AnaObjectClassInfo& GetTextClassInfo();

    // Overrides of the bases.
    CString GetName(bool withMark) const override;
    bool GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags) override;
    void GetDefaultCommand(UINT& command) const override;
    void ExecuteCommand(UINT command) override;
    void SaveProperties(IOStream* stream) const override;
    bool LoadProperty(IIStream* stream, const CString& key) override;
    void BeginLoad(IIStream* stream) override;
    CRect GetCaptionRect(CDC* dc) override;
    bool IsOutside(const CRect& rect) const override;
    CFont* GetFont() const override;
    void GetBoundingRect(CRect& rect, CDC* dc) override;
    using AnaObject::GetBoundingRect;
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;
    void DrawCaption(CDC* dc) override;

    static const char* const key_text;
    static const char* const key_text_scale;
    static const char* const key_line_width;
    static const char* const key_text_color;
    static const char* const key_line_color;
    static const char* const key_fill_color;

private:
    void SetDefaults();
    bool IsEllipse() const { return GetType() == e_DrawEllipse; }

    CString m_text;
    double m_textScale = 1.0;
    int m_lineWidth = 1;
    DWORD m_textColor = kDefaultTextColor;
    DWORD m_lineColor = kDefaultLineColor;
    DWORD m_fillColor = kDefaultFillColor;
};
} // namespace quarnet
