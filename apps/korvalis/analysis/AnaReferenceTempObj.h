#pragma once
// The analysis object that shows the document's reference temperature on the image (type 23): a
// small white box with "Ref.Temp: <value>" whose top-left corner stands on one pixel. The user
// drags it about and double-clicks it to edit the reference temperature. The document adds it
// when the reference temperature is switched on and removes it when it is switched off; the object
// cannot be hidden, has no number and is never copied to the clipboard.

#include "korvalis/analysis/AnalysisObjects.h"

namespace quarnet
{
class AnaReferenceTempObj : public AnaObject
{
public:
    static constexpr int kType = e_Reference;
    // The command that edits the reference temperature (the object's default command).
    static constexpr UINT kCommandEdit = kCommandProperties;
    // The cursor over the box's handles.
    static constexpr UINT kHandleCursor = 334;
    // The app message on which the text is rebuilt.
    static constexpr int kMessageReferenceChanged = 51;

    AnaReferenceTempObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    // A new object over the owner: type 23, no index yet, on pixel (0, 0).
    explicit AnaReferenceTempObj(AnaObjectOwner* owner);
    // A new object over the owner (its index given when it is added).
    static AnaReferenceTempObj* Create(AnaObjectOwner* owner);
    static const AnaObjectClassInfo& GetClassInfoStatic();

    // "Ref.Temp: <value with unit>" after the first reference change; empty before.
    const CString& GetText() const { return m_text; }
    CPoint GetPosition() const { return CPoint(m_rect.left, m_rect.top); }

    bool Move(const CRect& start, const CPoint& from, const CPoint& to) override;
    int GetHandleCount() const override { return 4; }
    CPoint GetHandlePoint(int i) const override;
    HCURSOR GetHandleCursor(int i) const override;
    void SetHidden(bool hidden) override;
    CString GetName(bool withMark) const override;
    bool GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags) override;
    void GetDefaultCommand(UINT& command) const override { command = kCommandEdit; }
    void ExecuteCommand(UINT command) override;
    void OnAppMessage(int code, int parameter, void* data) override;
    void SaveProperties(IOStream* stream) const override;
    bool LoadProperty(IIStream* stream, const CString& key) override;
    CRect GetCaptionRect(CDC*) override { return CRect(); }
    CFont* GetFont() const override;
    using AnaObject::GetBoundingRect;
    void GetBoundingRect(CRect& rect, CDC* dc) override;
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;
    void DrawCaption(CDC*) override {}

private:
    // The corner on the pixel nearest to the point inside the image (unchanged without an image).
    void PlaceOnPixel(CPoint point);
    // The box (text and 2-pixel margin) on a client DC of the owner's view, else on a screen DC.
    CRect GetBoxOnView() const;
    // The text's rectangle at the view position of the object's pixel, measured in the DC's font.
    CRect MeasureText(CDC* dc) const;

    CString m_text;
};

// Whether the object is the reference-temperature object.
inline bool IsReferenceTempObject(const AnaObject* object)
{
    return object && object->GetType() == AnaReferenceTempObj::kType;
}
} // namespace quarnet
