/*
 * Shows the reference temperature as a text box on the image and lets the user drag and edit it.
 * Only the one-pixel rectangle and the text are kept; the box size is measured from the text each
 * time it is needed. A corner changed by dragging or loading goes through PlaceOnPixel, which
 * holds it inside the image. Editing hands the new setting to the owner and leaves the text alone:
 * the text changes only in OnAppMessage, so it stays empty until the first reference-changed
 * message.
 */
#include "korvalis/analysis/AnaReferenceTempObj.h"
#include "korvalis/analysis/CaptionBoxOnView.h"

#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/Stream.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "gdi/GdiPlus.h"
#include "kalo/core/ReferenceTemperature.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaObjectPosition.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/DialogReferenceTemperature.h"
#include "korvalis/analysis/DrawObjectGraphics.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quarnet
{
namespace
{
// The margin around the text.
constexpr int kMargin = 2;

// The text's size in the font selected into the DC; nothing for an empty text.
Gdiplus::RectF MeasureString(CDC* dc, const std::u16string& text)
{
    Gdiplus::RectF box(0, 0, 0, 0);
    if (!dc || text.empty() || !dc->GetSafeHdc())
        return box;
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    // Takes whatever font is selected in the DC, so the caller has to select the object's font
    // first or the size won't match the drawn text.
    Gdiplus::Font font(dc->GetSafeHdc());
    if (graphics.MeasureString(text.c_str(), static_cast<INT>(text.size()), &font, Gdiplus::PointF(0, 0), &box) !=
        Gdiplus::Ok)
        return Gdiplus::RectF(0, 0, 0, 0);
    return box;
}
} // namespace

const AnaObjectClassInfo& AnaReferenceTempObj::GetClassInfoStatic()
{
    static const AnaObjectClassInfoImpl<AnaReferenceTempObj> info(GetObjectTypeKey(kType), kType, &IsReferenceObject);
    return info;
}

AnaReferenceTempObj::AnaReferenceTempObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaObject(info, owner, index)
{
    // One reference temperature per document: pasting a copy would make a second one.
    SetStateBit(e_StateCopyable, false);
}

AnaReferenceTempObj::AnaReferenceTempObj(AnaObjectOwner* owner) : AnaObject(owner, -1, kType, CRect(0, 0, 1, 1))
{
    // Repeated here because neither constructor delegates to the other.
    SetStateBit(e_StateCopyable, false);
}

AnaReferenceTempObj* AnaReferenceTempObj::Create(AnaObjectOwner* owner)
{
    return new AnaReferenceTempObj(owner);
}

void AnaReferenceTempObj::PlaceOnPixel(CPoint point)
{
    // The size test also protects the clamp: a width of 0 would give the range 0 to -1, for which
    // std::clamp is undefined. Without a usable image the point is kept as it is.
    if (const CThermo* thermo = GetThermo(); thermo && thermo->m_width > 0 && thermo->m_height > 0)
    {
        // With a width of 320, x = 400 becomes 319 and x = -5 becomes 0.
        point.x = std::clamp(static_cast<int>(point.x), 0, thermo->m_width - 1);
        point.y = std::clamp(static_cast<int>(point.y), 0, thermo->m_height - 1);
    }
    SetRect(CRect(point.x, point.y, point.x + 1, point.y + 1));
}

bool AnaReferenceTempObj::Move(const CRect& start, const CPoint& from, const CPoint& to)
{
    // The base moves the rectangle first; the corner it leaves is then clamped, so a drag past the
    // edge stops at the border pixel.
    if (!AnaObject::Move(start, from, to))
        return false;
    PlaceOnPixel(GetPosition());
    return true;
}

CRect AnaReferenceTempObj::GetBoxOnView() const
{
    return GetCaptionBoxOnView(*const_cast<AnaReferenceTempObj*>(this));
}

CPoint AnaReferenceTempObj::GetHandlePoint(int i) const
{
    // Handles run clockwise from the top left, each two pixels inside the box. Right and bottom
    // are exclusive, hence 3 there against 2: a box (10, 20, 110, 40) has handle 1 at (12, 22) and
    // handle 3 at (107, 37).
    const CRect box = GetBoxOnView();
    switch (i)
    {
    case 1:
        return CPoint(box.left + 2, box.top + 2);
    case 2:
        return CPoint(box.right - 3, box.top + 2);
    case 3:
        return CPoint(box.right - 3, box.bottom - 3);
    case 4:
        return CPoint(box.left + 2, box.bottom - 3);
    default:
        return CPoint(0, 0);
    }
}

HCURSOR AnaReferenceTempObj::GetHandleCursor(int i) const
{
    CWinApp* app = AfxGetApp();
    return app ? app->LoadCursor(kHandleCursor) : AnaObject::GetHandleCursor(i);
}

void AnaReferenceTempObj::SetHidden(bool)
{
    // The box stands for a document setting; it goes only when the setting is switched off.
}

CString AnaReferenceTempObj::GetName(bool) const
{
    return CString();
}

bool AnaReferenceTempObj::GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags)
{
    if (command != kCommandEdit)
        return false;
    key = "QV001278";
    text = "Reference Temperature";
    flags = 0;
    return true;
}

void AnaReferenceTempObj::ExecuteCommand(UINT command)
{
    AnaObjectOwner* owner = GetOwner();
    if (command != kCommandEdit || !owner)
        return;
    const CReferenceTemperature* current = owner->GetReferenceTemperature();
    if (!current)
        return;
    // The dialog works on a copy, so cancelling leaves the owner's setting untouched.
    CReferenceTemperature copy = *current;
    CDialogReferenceTemperature dialog(nullptr, &copy);
    if (AnaObjectView* view = owner->GetView())
        dialog.SetDialogPosition(view->GetDialogPosition(nullptr));
    if (dialog.DoModal() != IDOK)
        return;
    owner->SetReferenceTemperature(copy);
    // The reference temperature is saved with the analysis: a change must not be lost on closing.
    owner->SetModified();
}

void AnaReferenceTempObj::OnAppMessage(int code, int, void*)
{
    if (code != kMessageReferenceChanged)
        return;
    AnaObjectOwner* owner = GetOwner();
    AnaObjectView* view = owner ? owner->GetView() : nullptr;
    // Invalidated before and after the text changes, because the box's extent follows the text: a
    // shorter new text would otherwise leave the end of the old box on screen.
    if (view)
        view->InvalidateObject(this, 0);
    const CReferenceTemperature* reference = owner ? owner->GetReferenceTemperature() : nullptr;
    const double value = reference ? KelvinToCurrentUnit(reference->GetTemperature()) : 0.0;
    m_text = TranslateText("QV001773", "Ref.Temp") + ": " + T2SU(GetThermo(), value, -1, 1);
    if (view)
        view->InvalidateObject(this, 0);
}

void AnaReferenceTempObj::SaveProperties(IOStream* stream) const
{
    AnaObject::SaveProperties(stream);
    // The corner is enough: the size follows from the text, and the text from the reference
    // temperature.
    WritePositionRecord(stream, {GetPosition()});
}

bool AnaReferenceTempObj::LoadProperty(IIStream* stream, const CString& key)
{
    if (AnaObject::LoadProperty(stream, key))
        return true;
    if (key != "position")
        return false;
    const std::vector<POINT> points = ReadPositionValue(stream);
    stream->Check(points.size() == 1);
    // Clamped again, as the stored pixel may lie outside the present image.
    PlaceOnPixel(CPoint(points[0].x, points[0].y));
    return true;
}

CFont* AnaReferenceTempObj::GetFont() const
{
    return CSystemFontManager::Instance().GetFixedPitchFont();
}

CRect AnaReferenceTempObj::MeasureText(CDC* dc) const
{
    // Stays in image coordinates when there is no owner to convert it.
    CPoint corner = GetPosition();
    if (GetOwner())
        GetOwner()->ImageToViewPoint(corner, GetPosition());
    const Gdiplus::RectF size = MeasureString(dc, ToUtf16(m_text));
    // Rounded up so that a fraction of a pixel isn't cut off: 57.2 becomes 58.
    const int width = static_cast<int>(std::ceil(std::max(0.0f, size.Width)));
    const int height = static_cast<int>(std::ceil(std::max(0.0f, size.Height)));
    return CRect(corner.x, corner.y, corner.x + width, corner.y + height);
}

void AnaReferenceTempObj::GetBoundingRect(CRect& rect, CDC* dc)
{
    if (dc)
        rect = MeasureText(dc);
    else
    {
        // Measured on a screen DC in the object's own font.
        CClientDC screen(nullptr);
        CFont* font = GetFont();
        CFont* old = font ? screen.SelectObject(font) : nullptr;
        rect = MeasureText(&screen);
        // The old font goes back before the DC is released, since a DC must not be given up with a
        // foreign font still selected.
        if (old)
            screen.SelectObject(old);
    }
    // Text of 58 by 14 at (100, 50) gives (98, 48, 160, 66).
    rect.InflateRect(kMargin, kMargin);
}

void AnaReferenceTempObj::DrawShape(CDC* dc, bool, bool fast)
{
    if (fast || !dc || !dc->GetSafeHdc())
        return;
    CPoint corner = GetPosition();
    if (GetOwner())
        GetOwner()->ImageToViewPoint(corner, GetPosition());
    const std::u16string text = ToUtf16(m_text);
    const Gdiplus::RectF size = MeasureString(dc, text);
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    if (graphics.GetLastStatus() != Gdiplus::Ok)
        return;
    // Uses the unrounded size without the margin, so the painted box stays within the bounding
    // rectangle.
    const Gdiplus::RectF box(static_cast<Gdiplus::REAL>(corner.x), static_cast<Gdiplus::REAL>(corner.y), size.Width,
                             size.Height);
    Gdiplus::SolidBrush white(Gdiplus::Color(0xFF, 0xFF, 0xFF, 0xFF));
    graphics.FillRectangle(&white, box);
    if (text.empty())
        return;
    Gdiplus::Font font(dc->GetSafeHdc());
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush black(Gdiplus::Color(0xFF, 0, 0, 0));
    graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, box, &format, &black);
}
} // namespace quarnet
