#pragma once
// Profiles: straight lines (type 3), polylines (4), horizontal (5) and vertical (6) lines along
// whose pixels temperatures are read. A profile gives its temperature list, minimum, maximum,
// average and deviation, its length in world units and, with a threshold, the peaks and valleys
// that cross it; it can draw its values as a curve beside itself (on-image profile).

#include "kalo/core/OnImageProfileDrawer.h"
#include "korvalis/analysis/AnaLineObj.h"

#include <vector>

namespace quarnet
{
class AnaProfObj : public AnaLineObj
{
public:
    static constexpr UINT kCommandOnImageProfile = 1016;
    static constexpr UINT kCommandThreshold = 1017;

    // The registry's classes of the four line types.
    static const AnaObjectClassInfo& GetLineClassInfo();
    static const AnaObjectClassInfo& GetPolylineClassInfo();
    static const AnaObjectClassInfo& GetHorizontalClassInfo();
    static const AnaObjectClassInfo& GetVerticalClassInfo();
    // The numbering family of lines: objects of base type 3.
    static bool IsLineFamily(const AnaObject* object);

    AnaProfObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index);
    AnaProfObj(AnaObjectOwner* owner, int index, int typeId, const CRect& rect);
    ~AnaProfObj() override;

    // Length along the vertices in the owner's world units (0 with fewer than 2 vertices).
    double GetLength() const;
    // Sets (enabled) or removes the threshold; peaks and valleys are counted anew, message 27
    // with parameter 4.
    void SetThreshold(bool enabled, double value);
    bool HasThreshold() const;
    double GetThreshold() const { return m_threshold; }
    void GetPeaksValleys(int* peaks, int* valleys) const;
    bool GetShowOnImageProfile() const { return m_showOnImageProfile != 0; }
    // Stores the flag, message 27 with parameter 6.
    void SetShowOnImageProfile(bool show);
    // The pixels along the segments as last computed, and their temperatures.
    const std::vector<POINT>& GetProfilePixels() const { return m_pixels; }
    const std::vector<double>& GetValues() const { return m_values; }
    double GetMinimum() const { return m_minimum; }
    double GetMaximum() const { return m_maximum; }
    double GetAverage() const { return m_average; }
    // Opens the threshold entry (command 1017).
    void EditThreshold();

    // Counts the excursions of the values above (peaks) and below (valleys) the threshold, with a
    // band of (maximum - minimum) / 100 (at least 0.00001) around it that changes no side.
    static void CountPeaksValleys(const std::vector<double>& values, double threshold, double minimum,
                                  double maximum, int& peaks, int& valleys);

    // Overrides.
    void SetEndPoints(const POINT& first, const POINT& second) override;
    int AddPoint(const POINT& viewPoint) override;
    bool Move(const CRect& startRect, const CPoint& from, const CPoint& to) override;
    bool MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown, const CPoint& mouseNow) override;
    void DrawHandles(CDC* dc, COLORREF color) override;
    void UpdateGeometry(const CRect& imageRect) override;
    void Calculate(CThermo* thermo) override;
    bool Link(AnaObject* object, bool add) override;
    void GetMinMaxAvg(double& minimum, double& maximum, double& average) override;
    void CopyPixels(double* target, const double* source, int targetRowLength, int sourceRowLength,
                    const CRect& rect) override;
    bool TestState(int state) const override;
    std::pair<int, int> GetCategory() const override { return {e_ProfLine, 0}; }
    void GetPropertyIds(std::vector<CString>& ids) override;
    bool GetPropertyInfo(const CString& id, AnaObjectPropertyInfo& info) override;
    bool GetCommandInfo(UINT command, CString& key, CString& text, UINT& flags) override;
    void ExecuteCommand(UINT command) override;
    void SaveProperties(IOStream* stream) const override;
    bool LoadProperty(IIStream* stream, const CString& key) override;
    void BeginLoad(IIStream* stream) override;
    void GetBoundingRect(CRect& rect, CDC* dc) override;
    using AnaObject::GetBoundingRect;
    void DrawShape(CDC* dc, bool highlighted, bool fast) override;
    bool IsVerticalConstrained() const override;
    bool IsHorizontalConstrained() const override;
    // The values of the last calculation; before any, read from the thermogram along the line.
    std::vector<double> GetProfileTemperatures() const override;

protected:
    // The next geometry update recomputes the pixels.
    void InvalidatePixels() { m_pixelsRect.SetRectEmpty(); }
    // Replaces the pixel list as computed for the clip rectangle.
    void SetPixels(std::vector<POINT> pixels, const CRect& clip)
    {
        m_pixels = std::move(pixels);
        m_pixelsRect = clip;
    }
    void DrawOnImageProfile(CDC* dc);
    void DrawStartMark(CDC* dc, bool withHandles);
    void CountPeaksValleys();

private:
    int m_showOnImageProfile = 0;
    double m_threshold;
    CRect m_pixelsRect;
    std::vector<POINT> m_pixels;
    std::vector<double> m_values;
    double m_minimum;
    double m_maximum;
    double m_average;
    int m_peaks = 0;
    int m_valleys = 0;
    COnImageProfileDrawer m_drawer;
};
} // namespace quarnet
