#pragma once
// The profile diagram: the temperatures along a line object over the position along the line, the
// curves of up to three linked lines, a threshold line, and cursors at the line's markers.

#include "korvalis/diagrams/ZpDiagram.h"
#include "korvalis/diagrams/ZpDiagramLineCursor.h"

#include <memory>

namespace quarnet
{
class CZpDiagramSourceProf;

class CZpDiagramProfile : public CZpDiagram
{
public:
    using CZpDiagram::CZpDiagram;
    CString GetTitle() const override;
    bool AcceptsObject(AnaObject* object) const override;
    bool UsesLinkedObjects(int flag) const override { return flag == 0; }
    void SetObject(AnaObject* object, const std::vector<AnaObject*>& documentObjects) override;
    // Colour -1 draws the curve in temperature colours.
    void CreateSource(AnaObject* object, bool single, bool main, COLORREF color, CZpDiagramSourceList& list) override;
    // The profile sources of the list (threshold sources left out), in the order of adding.
    std::vector<CZpDiagramSourceProf*> GetProfileSources() const;
    CZpDiagramSourceProf* GetMainProfileSource() const;
};

class CZpDiagramSourceProf : public CZpDiagramSourceImpl
{
public:
    static constexpr COLORREF kTemperatureColors = static_cast<COLORREF>(-1);
    CZpDiagramSourceProf(AnaObject* object, bool thick, COLORREF color);

    void GetAxisInfo(int axis, int* flags, CString* unit, CString* caption) override;
    bool GetAxisRange(double& min, double& max, int axis) override;
    void GetAxisFlag(int& flag, int axis) override { flag = axis == 0 ? 1 : 0; }
    CPlotter* GetPlotter() override { return &m_plotter; }
    DiagramPointHandle BeginPoints() override;
    void NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high) override;
    bool GetInfoLine(int index, CString& caption, CString& value, COLORREF& color, int group) override;
    int OnAppMessage(const AppMessage& message) override;

    // Temperature colours (-1) or a fixed colour.
    void SetCurveColor(COLORREF color);
    // The colour shown for the curve: the text colour for temperature colours.
    COLORREF GetCurveColor() const { return m_plotter.GetColor(); }
    const std::vector<double>& GetSamples();
    // Whether the x axis is in a length unit.
    bool IsLengthUnit() const;
    double GetLineLength() const;
    // The x of sample i: length * i / (n - 1) in a length unit, else i + 1.
    double SamplePosition(int i);
    // The threshold of the line, when it has one.
    bool GetThreshold(double& threshold) const;

private:
    CPlotterLine m_plotter;
    int m_position = 0;
    std::vector<double> m_samples;
};

class DiagramSourceProfThreshold : public CZpDiagramSourceImpl
{
public:
    explicit DiagramSourceProfThreshold(CZpDiagramSourceProf* profile);
    void GetAxisInfo(int axis, int* flags, CString* unit, CString* caption) override;
    bool GetAxisRange(double& min, double& max, int axis) override;
    void GetAxisFlag(int& flag, int axis) override { m_profile->GetAxisFlag(flag, axis); }
    CPlotter* GetPlotter() override { return &m_plotter; }
    DiagramPointHandle BeginPoints() override;
    void NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high) override;
    bool GetInfoLine(int, CString&, CString&, COLORREF&, int) override { return false; }

private:
    CZpDiagramSourceProf* m_profile;
    CPlotterLine m_plotter;
};

class DiagramProfileCursor : public ZpDiagramLineCursor
{
public:
    DiagramProfileCursor(CZpDiagramProfile* diagram, AnaLineMarker* marker);
    bool GetInfoString(int index, CString& caption, CString& value, COLORREF& color) override;
    COLORREF GetColor() override;
    int Position2I(double position, const IAxis* axis) override;
    double I2Position(int pixel, const IAxis* axis) override;
    AnaObject* GetObject() override;

private:
    CZpDiagramProfile* m_diagram;
};

class DiagramProfileCursorFactory : public ZpDiagramLineCursorFactory
{
public:
    ZpDiagramLineCursor* CreateCursor(CZpDiagram* diagram, AnaLineMarker* marker) override;
};

// The sample index a pixel of the x axis stands for in a profile of n samples: in a length unit
// the nearest index to x (n - 1) / length, else x - 1, rounded half away from zero and limited to
// the samples in pixel units.
double ProfileSampleAtAxisValue(double x, int n, bool lengthUnit, double length);
} // namespace quarnet
