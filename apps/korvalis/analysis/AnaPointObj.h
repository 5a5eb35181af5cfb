#pragma once
// The spot: the temperature of one pixel. Manual spots are numbered 0 .. 0x3FFFFFFE and named
// A .. Z, A0, A1 ...; spots placed by hot and cold seeking are automatic, numbered from 0x3FFFFFFF
// (hot) and 0x5FFFFFFE (cold) and named with a trailing "!" (cold ones in small letters).
// The rectangle is always the 1x1 rectangle of the pixel; "position" stores it as 8 bytes.

#include "korvalis/analysis/AnaObject.h"

#include <utility>
#include <vector>

namespace quarnet
{
class AnaPointObj : public AnaObject
{
public:
    static constexpr int kFirstHotIndex = 0x3FFFFFFF;
    static constexpr int kFirstColdIndex = 0x5FFFFFFE;
    // The spot's temperature entry (its properties command); 1016 converts automatic spots.
    static constexpr UINT kCommandTemperature = kCommandProperties;

    AnaPointObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    AnaPointObj(AnaObjectOwner* owner, int index, const POINT& imagePoint);
    // The program's spot class ("point", numbered among the manual spots).
    static const AnaObjectClassInfo& GetClassInfoStatic();

    // The temperature of the last calculation, or the no-value marker (the smallest positive
    // double) before one and while the spot lies outside the image.
    double GetValue() const { return m_value; }
    static double UnsetValue();
    static bool IsUnset(double value);

    bool IsAutomatic() const { return GetIndex() >= kFirstHotIndex; }
    bool IsHotSpot() const { return GetIndex() >= kFirstHotIndex && GetIndex() < kFirstColdIndex; }
    bool IsColdSpot() const { return GetIndex() >= kFirstColdIndex; }

    CPoint GetPosition() const;
    void SetPosition(const POINT& imagePoint);
    // The view square around the spot's pixel centre (4 pixels at 96 DPI each way).
    CRect GetMarkerRect() const;

    int HitTestHandle(const CPoint& viewPoint, bool enabled) override;
    bool Move(const CRect& startRect, const CPoint& from, const CPoint& to) override;
    void Calculate(CThermo* thermo) override;
    bool Link(AnaObject* object, bool add) override;
    void GetNearestPoint(const CGeoPoint& imagePoint, AnaObjectAnchor& anchor) override;
    void PlaceLabelRect(CRect& rect) override;
    int GetHandleCount() const override;
    CPoint GetHandlePoint(int handle) const override;
    void GetMinMaxAvg(double& minimum, double& maximum, double& average) override;
    void CopyPixels(double* target, const double* source, int targetRowLength, int sourceRowLength,
                    const CRect& rect) override;
    bool TestState(int state) const override;
    CString GetName(bool withMark) const override;
    bool HasName(const CString& text) const override;
    CPoint GetCenter() const override;
    std::pair<int, int> GetCategory() const override;
    void GetPropertyIds(std::vector<CString>& ids) override;
    bool GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info) override;
    bool GetCommandInfo(UINT command, CString& textKey, CString& defaultText, UINT& flags) override;
    void ExecuteCommand(UINT command) override;
    void SaveProperties(IOStream* stream) const override;
    bool LoadProperty(IIStream* stream, const CString& key) override;
    CRect GetCaptionRect(CDC* dc) override;
    void GetBoundingRect(CRect& rect, CDC* dc) override;
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;

    // The emissivity at which the spot's pixel reads `wanted` (current unit) under the correction
    // set, up to the largest emissivity the image accepts; false when none gives it.
    bool FindEmissivityFor(CThermo* thermo, const CCorrectParameterSet& set, double wanted, double& emissivity) const;

private:
    // The temperature entry of command 1015.
    void EnterTemperature();
    // The caption box on a client DC of the owner's view (a screen DC without a view).
    CRect GetCaptionBoxOnView() const;

    double m_value;
};
} // namespace quarnet
