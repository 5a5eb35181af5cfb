#pragma once
// The envelope diagram of a rectangle: for every row (vertical scan) or column (horizontal scan)
// the lowest and the highest temperature, as a band over the position across the rectangle, with
// cursors at the rectangle's markers.

#include "korvalis/diagrams/ZpDiagram.h"
#include "korvalis/diagrams/ZpDiagramLineCursor.h"

#include <utility>

namespace quarnet
{
class CZpDiagramSourceEnvelope;

class CZpDiagramEnvelope : public CZpDiagram
{
public:
    using CZpDiagram::CZpDiagram;
    CString GetTitle() const override;
    bool AcceptsObject(AnaObject* object) const override;
    void SetObject(AnaObject* object, const std::vector<AnaObject*>& documentObjects) override;
    void CreateSource(AnaObject* object, bool single, bool main, COLORREF color, CZpDiagramSourceList& list) override;
    CZpDiagramSourceEnvelope* GetMainEnvelopeSource() const;
};

class CZpDiagramSourceEnvelope : public CZpDiagramSourceImpl
{
public:
    explicit CZpDiagramSourceEnvelope(AnaObject* object);
    void GetAxisInfo(int axis, int* flags, CString* unit, CString* caption) override;
    bool GetAxisRange(double& min, double& max, int axis) override;
    void GetAxisFlag(int& flag, int axis) override { flag = axis == 0 ? 1 : 0; }
    CPlotter* GetPlotter() override { return &m_plotter; }
    DiagramPointHandle BeginPoints() override;
    void NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high) override;
    bool GetInfoLine(int index, CString& caption, CString& value, COLORREF& color, int group) override;
    int OnAppMessage(const AppMessage& message) override;
    void GetLegend(CString& text, bool& twoValues, bool& xIsTemperature) override;

    // The (lowest, highest) pairs, computed when needed.
    const std::vector<std::pair<double, double>>& GetEnvelope();
    bool IsVerticalScan() const;
    bool IsPixelUnit() const;
    // Rows (vertical scan) or columns of the normalised, not clipped rectangle.
    int GetExtent() const;
    // The extent in the current unit.
    double GetExtentInUnits() const;
    // i + 1 in pixels; i s / (e - 1) in a length unit (0 for an extent of one).
    double PairPosition(int i) const;
    void Invalidate() { m_computed = false; }

private:
    void Compute();
    CPlotterRange m_plotter;
    std::vector<std::pair<double, double>> m_envelope;
    bool m_computed = false;
    int m_position = 0;
};

class DiagramEnvelopeCursor : public ZpDiagramLineCursor
{
public:
    DiagramEnvelopeCursor(CZpDiagramEnvelope* diagram, AnaLineMarker* marker);
    double GetPosition() override;
    bool GetInfoString(int index, CString& caption, CString& value, COLORREF& color) override;
    int Position2I(double position, const IAxis* axis) override;
    double I2Position(int pixel, const IAxis* axis) override;
    AnaObject* GetObject() override;

private:
    CZpDiagramEnvelope* m_diagram;
};

class DiagramEnvelopeCursorFactory : public ZpDiagramLineCursorFactory
{
public:
    ZpDiagramLineCursor* CreateCursor(CZpDiagram* diagram, AnaLineMarker* marker) override;
};

// The pair index a value of the x axis stands for: in pixel units x - 1, else x limited to the
// extent in units and scaled to extent - 1; the integer part, limited to the pairs.
double EnvelopePairAtAxisValue(double x, int pairs, bool pixelUnit, int extent, double extentInUnits);
} // namespace quarnet
