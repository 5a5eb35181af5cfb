#pragma once
// Rulers: a free ruler (type 12), a horizontal (13) and a vertical ruler (14). A ruler is laid
// along a feature of known size; its length and unit calibrate the document's coordinate system
// (the ruler tool does that and gives each ruler its axis role, shown as the ruler's name). A
// ruler is drawn as a scale bar from its first to its last vertex with ticks, values, its name
// and its unit.

#include "basalt/Geo.h"
#include "korvalis/analysis/AnaBaseLineObj.h"

#include <memory>
#include <vector>

namespace quarnet
{
class AnaRulerObj : public AnaBaseLineObj
{
public:
    // Axis roles the ruler tool gives.
    enum : int
    {
        roleNone = 0,
        roleX = 1,
        roleY = 2,
        roleBoth = 3
    };
    // The length a ruler stands for when created, and when a stored one is no positive number.
    static constexpr double kDefaultLength = 100.0;

    // The registry's class of the type (12, 13 or 14; any other type: the free ruler's).
    static const AnaObjectClassInfo& GetClassInfo(int typeId);
    static const AnaObjectClassInfo& GetRulerClassInfo() { return GetClassInfo(e_Ruler); }
    static const AnaObjectClassInfo& GetHorizontalClassInfo() { return GetClassInfo(e_RulerHorizontal); }
    static const AnaObjectClassInfo& GetVerticalClassInfo() { return GetClassInfo(e_RulerVertical); }
    using AnaObject::GetClassInfo;

    AnaRulerObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    // Vertices (left, top) and (right - 1, bottom - 1), not yet numbered.
    AnaRulerObj(AnaObjectOwner* owner, int typeId, const CRect& rect);
    ~AnaRulerObj() override;

    // From the first to the last vertex, image coordinates.
    CGeoSegment GetSegment() const;
    void SetAxisRole(int role) { m_axisRole = role; }
    int GetAxisRole() const { return m_axisRole; }
    // The unit's index in the owner's coordinate system's unit list.
    void SetUnit(int unitIndex) { m_unitIndex = unitIndex; }
    int GetUnit() const { return m_unitIndex; }
    // The real length the ruler stands for, in its unit. A value that is no positive finite
    // number is refused (false, unchanged).
    double GetLength() const { return m_length; }
    bool SetLength(double length);

    // One value of the scale: its place along the ruler (view pixels from the start), the value
    // and its text.
    struct Tick
    {
        int x = 0;
        double value = 0;
        CString text;
    };
    // The decimals the values of a ruler of the length are rounded to.
    static int GetDecimals(double length);
    // The ticks of a ruler of the length drawn over viewLength pixels, from the end (the
    // length itself) back to 0; none for a length that is no positive finite number.
    static std::vector<Tick> ComputeTicks(double length, double viewLength);
    // Which ticks get their text: the last first, each further one only when it ends more than
    // 3 pixels before the text drawn last begins; widths[i] is the text width of ticks[i].
    static std::vector<bool> ChooseLabels(const std::vector<Tick>& ticks, const std::vector<int>& widths);

    // Overrides.
    int GetHitTolerance() const override { return 15; }
    bool IsVerticalConstrained() const override;
    bool IsHorizontalConstrained() const override;
    bool IsPixelCenter() const override { return false; }
    bool IsOutside(const CRect& rect) const override;
    CString GetName(bool withMark) const override;
    std::pair<int, int> GetCategory() const override { return {e_Ruler, 0}; }
    void GetPropertyIds(std::vector<CString>& ids) override;
    bool GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags) override;
    void GetDefaultCommand(UINT& command) const override;
    void ExecuteCommand(UINT command) override;
    void SaveProperties(IOStream* stream) const override;
    bool LoadProperty(IIStream* stream, const CString& key) override;
    void GetBoundingRect(CRect& rect, CDC* dc) override;
    using AnaObject::GetBoundingRect;
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;
    void DrawCaption(CDC* dc) override;

private:
    void Initialise();
    // The view frame the ruler is drawn in; false without vertices or owner.
    struct Frame;
    bool GetFrame(Frame& frame) const;
    // The arrowhead at the ruler's end, made once per ruler.
    struct ArrowCap;

    int m_axisRole = roleNone;
    double m_length = kDefaultLength;
    int m_unitIndex = 0;
    std::unique_ptr<ArrowCap> m_arrowCap;
};
} // namespace quarnet
