#pragma once
// The cross profile (type 2): a full-width horizontal profile and a full-height vertical profile
// crossing at one image pixel. It holds its two lines as complete profiles and forwards most work
// to them; diagrams and value tables see them as the cross's two parts.

#include "korvalis/analysis/AnaProfObj.h"

namespace quarnet
{
class CProfCrossObj : public AnaProfObj
{
public:
    static const AnaObjectClassInfo& GetClassInfoStatic();

    // From the registry: crossing at (0, 0).
    CProfCrossObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    // A new cross (not yet numbered) at the image point, clamped into the image.
    CProfCrossObj(AnaObjectOwner* owner, const POINT& imagePoint);
    ~CProfCrossObj() override;

    // Clamps the point into the image (0 on an axis shorter than 2 pixels) and moves both lines
    // to it: the horizontal one from (0, y) to (width, y), the vertical one from (x, 0) to
    // (x, height).
    void SetCross(const POINT& imagePoint);
    CPoint GetCrossPoint() const { return m_crossPoint; }
    AnaProfObj& GetHorizontalProfile() { return m_horizontal; }
    AnaProfObj& GetVerticalProfile() { return m_vertical; }

    // Overrides.
    void SetIndex(int index) override;
    int GetPartCount() const override { return 2; }
    AnaObject* GetPart(int i) override;
    bool HitTest(const CPoint& viewPoint, int& distance) override;
    bool Move(const CRect& startRect, const CPoint& from, const CPoint& to) override;
    bool MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown, const CPoint& mouseNow) override;
    void OnAdded() override;
    void UpdateGeometry(const CRect& imageRect) override;
    void PrepareCalculation(CThermo* thermo) override;
    void Calculate(CThermo* thermo) override;
    void CopyPixels(double* target, const double* source, int targetRowLength, int sourceRowLength,
                    const CRect& rect) override;
    void GetNearestPoint(const CGeoPoint& imagePoint, AnaObjectAnchor& anchor) override;
    void PlaceLabelRect(CRect& rect) override;
    int GetHandleCount() const override { return 5; }
    CPoint GetHandlePoint(int handle) const override;
    HCURSOR GetHandleCursor(int handle) const override;
    void GetMinMaxAvg(double& minimum, double& maximum, double& average) override;
    bool TestState(int state) const override;
    CRect GetRect() const override;
    CPoint GetCenter() const override;
    void GetPropertyIds(std::vector<CString>& ids) override;
    bool GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info) override;
    bool GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags) override;
    void ExecuteCommand(UINT command) override;
    void SaveProperties(IOStream* stream) const override;
    bool LoadProperty(IIStream* stream, const CString& key) override;
    CRect GetCaptionRect(CDC* dc) override;
    bool IsOutside(const CRect& rect) const override;
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;
    std::vector<double> GetProfileTemperatures() const override;

private:
    // The image size (0 x 0 without a thermogram).
    CSize ImageSize() const;
    // The crossing in view coordinates (pixel centre).
    CPoint ViewCross() const;

    CPoint m_crossPoint;
    AnaProfObj m_horizontal;
    AnaProfObj m_vertical;
};
} // namespace quarnet
