#pragma once
// A label: a text box tied to another analysis object (its labeled object) that shows a caption
// line and the chosen properties of that object, with an optional arrow from the box to the
// object. The container keeps the tie as the label's "labeled_object" record. Also the text of a
// property value as labels and value tables show it, and the process-wide label defaults.

#include "basalt/Geo.h"
#include "korvalis/analysis/AnaObject.h"
#include "win/String.h"
#include "win/Types.h"

#include <memory>
#include <utility>
#include <vector>

namespace Gdiplus
{
class CustomLineCap;
}

namespace quarnet
{
class CReferenceTemperature;
class CThermo;

// How a label looks. In the defaults, show means: label every new object automatically.
struct LabelAppearance
{
    bool show = true;
    bool showArrow = true;
    double scale = 1.0; // 1.0 = 100 %
    // ARGB, alpha in the top byte; a fill whose alpha is 0 is not painted.
    DWORD arrowColor = 0xFFFF0000;
    DWORD fillColor = 0;
    DWORD textColor = 0xFFFFFFFF;
    bool operator==(const LabelAppearance& o) const = default;
};

// The process-wide defaults, read once from the "CONFIG\Labels" section of the program's profile.
const LabelAppearance& GetLabelDefaults();
// The profile's values as they are now (absent values take their defaults).
LabelAppearance ReadLabelDefaults();
// Copies the record into the defaults and writes all six values to the profile.
void SaveLabelDefaults(const LabelAppearance& appearance);

class AnaLabelObj : public AnaObject
{
public:
    // Range of the scale in percent, as the label dialog offers it.
    static constexpr int kMinScalePercent = 20;
    static constexpr int kMaxScalePercent = 500;

    AnaLabelObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    // A new label for the object: its labelable properties, placed where the object wants it.
    AnaLabelObj(AnaObjectOwner* owner, AnaObject* labeled);
    ~AnaLabelObj() override;

    static const AnaObjectClassInfo& GetClassInfoStatic();

    void SetCaption(const CString& caption);
    const CString& GetCaption() const { return m_caption; }
    void GetDisplayedProperties(std::vector<CString>& ids) const { ids = m_displayedProperties; }
    void SetDisplayedProperties(const std::vector<CString>& ids);
    const LabelAppearance& GetAppearance() const { return m_appearance; }
    void SetAppearance(const LabelAppearance& appearance);
    int GetScalePercent() const;
    void SetScale(int percent);
    // Redraws the label with fresh values.
    void Refresh();
    // Hangs the arrow on the point of the object nearest to the box, the box staying in place.
    void Reanchor(AnaObject* labeled);
    // Goes with the object whose rectangle (image coordinates) changed from `before` to `after`,
    // moved or resized: the anchor goes where the change takes its point of the object, the box keeps
    // its offset from it, and the arrow then hangs on the nearest point of the object.
    void FollowObject(AnaObject* labeled, const CRect& before, const CRect& after);
    AnaObject* GetLabeledObject() const;
    // The box in view coordinates, measured with the DC (or a client DC of the view).
    CRect GetBoxRect(CDC* dc = nullptr);
    // The arrow in view coordinates: (start, end); equal ends mean no arrow.
    std::pair<CPoint, CPoint> GetArrow(CDC* dc = nullptr);
    // Forgets where the labels of the fixed-size picture being drawn stand (at its start and end).
    static void ForgetPicturePlacements();
    const AnaObjectAnchor& GetAnchor() const { return m_anchor; }
    const CGeoPoint& GetBoxOffset() const { return m_boxOffset; }

    // --- AnaObject ---
    bool HitTest(const CPoint& viewPoint, int& distance) override;
    int HitTestHandle(const CPoint& viewPoint, bool enabled) override;
    bool Move(const CRect& start, const CPoint& from, const CPoint& to) override;
    bool MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown, const CPoint& mouseNow) override;
    int GetHandleCount() const override { return 5; }
    bool IsHandleVisible(int i) const override { return i >= 1 && i <= 4; }
    CPoint GetHandlePoint(int i) const override;
    CRect GetHandleRect(int i) const override;
    HCURSOR GetHandleCursor(int i) const override;
    bool TestState(int n) const override;
    CString GetName(bool withMark) const override;
    bool GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags) override;
    void GetDefaultCommand(UINT& command) const override { command = kCommandProperties; }
    void ExecuteCommand(UINT command) override;
    void OnAppMessage(int code, int parameter, void* data) override;
    void Load(IIStream* stream) override;
    void SaveProperties(IOStream* stream) const override;
    bool LoadProperty(IIStream* stream, const CString& key) override;
    bool IsOutside(const CRect& rect) const override;
    CFont* GetFont() const override;
    void GetBoundingRect(CRect& rect, CDC* dc) override;
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;
    void DrawCaption(CDC* dc) override;
    using AnaObject::GetBoundingRect;

private:
    struct Line
    {
        CString caption;
        CString value;
    };
    void Init();
    void InvalidateLayout() { m_layoutZoom = -1; }
    void InvalidateView();
    void FollowAnchor();
    double CurrentZoomRatio() const;
    void UpdateLayout(CDC* dc);
    void UpdateLayoutFor(AnaObject* labeled, CDC* dc);
    void BuildLines(AnaObject* labeled);
    void Measure(CDC* dc);
    CSize GetBoxSize() const;
    // The box of the measured size centred at the view point.
    CRect BoxAt(const CPoint& centre) const;
    CRect BoxRectFromLayout() const;
    // A label that cannot be seen is no label: a box that does not lie in the picture goes to its place
    // inside (LabelBoxInsidePicture), the arrow to the object's point nearest to it.
    void KeepBoxInPicture(AnaObject* labeled);
    // The image's rectangle in view coordinates; empty without an image.
    CRect PictureInView() const;
    // The object's shape and caption in view coordinates.
    CRect ObjectExtentInView(AnaObject* labeled, CDC* dc) const;
    // The box's centre in view coordinates: anchor + offset, its distance from the anchor grown as
    // much as a fixed-size picture's floor grows the text.
    CGeoPoint BoxCentreInView() const;
    // In a fixed-size picture: the box's place inside the image, apart from the labels placed
    // before it and from the spots' marks: where it stands, else on the other side of its object,
    // else moved back in.
    CRect PlaceBoxInPicture(const CRect& natural) const;
    struct PicturePlacement;
    static std::vector<PicturePlacement>& PicturePlacements();
    CGeoPoint AnchorToView(const CGeoPoint& offset) const;
    CGeoPoint AnchorToView(const AnaObjectAnchor& anchor, const CGeoPoint& offset) const;
    CGeoPoint ViewToImage(const CGeoPoint& view) const;
    void PlaceAt(AnaObject* labeled, const CGeoPoint& viewCentre);
    std::pair<CPoint, CPoint> ArrowEnds(const CRect& box) const;
    void GetDrawColours(AnaObject* labeled, DWORD& fill, DWORD& text) const;
    void OnAlarmRangeSet(AnaObject* labeled);

    LabelAppearance m_appearance;
    AnaObjectAnchor m_anchor;
    CGeoPoint m_boxOffset;
    bool m_anchorPending = false;
    std::vector<CString> m_displayedProperties;
    CString m_caption;
    std::vector<Line> m_lines;
    int m_titleWidth = 0;
    int m_titleHeight = 0;
    int m_valueWidth = 0;
    int m_linesHeight = 0;
    int m_captionWidth = 0;
    double m_lineHeight = 0;
    double m_layoutZoom = -1;
    std::shared_ptr<Gdiplus::CustomLineCap> m_arrowCap;
};

// A label for the object attached through its owner; null when the object cannot be labeled.
AnaLabelObj* CreateLabel(AnaObject* object);
// CreateLabel when the defaults ask for automatic labels, else null.
AnaLabelObj* CreateLabelIfEnabled(AnaObject* object);
// Removes the owner's labels that are not shown, as one undoable deletion.
void DeleteHiddenLabels(AnaObjectOwner* owner);
// The text of a property value: temperatures in the display unit (as a difference to an enabled
// reference temperature), ambient numbers, emissivities, other numbers, else the value as text;
// with unit, the property's unit is appended.
CString FormatPropertyValue(const CThermo* thermo, const CReferenceTemperature* reference,
                            const AnaObjectPropertyInfo& info, bool withUnit);
} // namespace quarnet
