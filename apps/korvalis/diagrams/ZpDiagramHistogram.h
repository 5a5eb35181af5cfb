#pragma once
// The histogram diagram: the density of each temperature bin of an area object in percent over
// temperature, the histograms of up to three linked areas, and a band cursor that marks a
// temperature interval with the share of pixels inside it.

#include "korvalis/diagrams/ZpDiagram.h"

#include <memory>

namespace quarnet
{
class CHistogram;
class CThermo;

// The band cursor's settings, kept with the area object as its "histogram_cursor" child.
class CZpHistogramCursorData : public IPersistent
{
public:
    CZpHistogramCursorData();
    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // The thermogram the values are converted with (may be null).
    void SetThermo(const CThermo* thermo) { m_thermo = thermo; }

    double low = 0, high = 0;
    bool shown = false;
    int lowBin = 0, highBin = -1;

private:
    const CThermo* m_thermo = nullptr;
};

// The area's "histogram_cursor"; created with the defaults when missing and create is set.
CZpHistogramCursorData* GetHistogramCursorData(AnaObject* object, bool create);

// Operations over the bins of a histogram.
namespace HistogramBins
{
int Count(const CHistogram& h);
double Density(const CHistogram& h, int bin);
// The next bin from start in direction step whose density is not 0 (reaches threshold); n (or -1
// downwards) when there is none.
int NotEmpty(const CHistogram& h, int start, int step);
int Large(const CHistogram& h, double threshold, int start, int step);
int BinOf(const CHistogram& h, double value);
// The span of the bins whose density reaches 0.05 / n; false without such a bin.
bool SignificantSpan(const CHistogram& h, double& low, double& high);
} // namespace HistogramBins

class CZpDiagramHistogram : public CZpDiagram
{
public:
    using CZpDiagram::CZpDiagram;
    CString GetTitle() const override;
    bool AcceptsObject(AnaObject* object) const override;
    bool UsesLinkedObjects(int flag) const override { return flag == 0; }
    void SetObject(AnaObject* object, const std::vector<AnaObject*>& documentObjects) override;
    // Stores shown = false with the object, then removes the band.
    void ClearCursors() override;
    void CreateSource(AnaObject* object, bool single, bool main, COLORREF color, CZpDiagramSourceList& list) override;
    void ShowHistogramCursor(AnaObject* object, bool create);
};

class CZpDiagramSourceHist : public CZpDiagramSourceImpl
{
public:
    CZpDiagramSourceHist(AnaObject* object, bool single, bool thick, COLORREF color);
    void GetAxisInfo(int axis, int* flags, CString* unit, CString* caption) override;
    bool GetAxisRange(double& min, double& max, int axis) override;
    void GetAxisFlag(int& flag, int /*axis*/) override { flag = 0; }
    CPlotter* GetPlotter() override { return m_plotter.get(); }
    DiagramPointHandle BeginPoints() override;
    void NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high) override;
    bool GetInfoLine(int index, CString& caption, CString& value, COLORREF& color, int group) override;
    int OnAppMessage(const AppMessage& message) override;
    void GetLegend(CString& text, bool& twoValues, bool& xIsTemperature) override;
    // The area's histogram; an empty one for other objects.
    const CHistogram& GetHistogram() const;

private:
    std::unique_ptr<CPlotter> m_plotter;
    int m_position = 0;
};

// The band cursor of the histogram diagram.
class CZpHistogramCursor : public IDiagramCursor
{
public:
    explicit CZpHistogramCursor(CZpDiagramHistogram* diagram);
    void AddRef() override { ++m_refs; }
    void Release() override;
    int GetRefCount() const override { return m_refs; }
    void SetInfo(const CRect& rect, const IAxis* axis) override
    {
        m_rect = rect;
        m_axis = axis;
    }
    bool HitTest(int x, HCURSOR* icon) override;
    bool IsMovable() override;
    void BeginMove(const CPoint& point) override;
    void Move(const CPoint& point) override;
    CRect GetPaintRect() override;
    void PrePaint(CDC* dc) override;
    void PostPaint(CDC* dc) override;
    bool GetInfoString(int index, CString& caption, CString& value, COLORREF& color) override;

    // The band from the saved settings: a stored interval, else the middle half of the main
    // histogram's significant span, else bins 0 to 32.
    void InitFromData(const CZpHistogramCursorData& data);
    double GetLow() const { return m_low; }
    double GetHigh() const { return m_high; }

private:
    ~CZpHistogramCursor() override = default;
    double Clamp(double value) const;
    CZpDiagramHistogram* m_diagram;
    int m_refs = 1;
    CRect m_rect;
    const IAxis* m_axis = nullptr;
    double m_low = 0, m_high = 0;
    int m_startX = 0;
    double m_startLow = 0, m_startHigh = 0;
};
} // namespace quarnet
