#pragma once
// The diagrams of one analysis object for pictures: the temperature profile along a line object
// and the temperature histogram of an area object. An object takes part by implementing
// IDiagramObject, which gives its temperatures and keeps its chart data.

#include "basalt/Diagram.h"

#include <vector>

namespace quarnet
{
class AnaObject;

// How an object's diagram is shown: "show_details" shows the diagram's value table.
struct ChartData
{
    int show_details = 0;
};

// The part of an analysis object the diagrams read.
class IDiagramObject
{
public:
    virtual ~IDiagramObject() = default;
    // The temperatures along a line object, from its start to its end; empty for other objects.
    virtual std::vector<double> GetProfileTemperatures() const { return {}; }
    // The temperatures of the pixels inside an area object; empty for other objects.
    virtual std::vector<double> GetAreaTemperatures() const { return {}; }
    // The object's chart data; created when asked to (create), else null until then.
    virtual ChartData* GetChartData(bool create) = 0;
};

// The chart data of an object (see IDiagramObject); null for objects without diagrams.
ChartData* GetChartData(AnaObject* object, bool create);

// A diagram over a colourer, which the owner of the diagram deletes.
class CZpDiagram : public IDiagramData
{
public:
    explicit CZpDiagram(CDiagramColorer* colorer) : m_colorer(colorer) {}
    CDiagramColorer* GetColorer() const { return m_colorer; }

    bool HasData() const override { return !m_values.empty(); }
    const std::vector<double>& GetValues() const override { return m_values; }
    double GetAxisStart() const override { return m_axisStart; }
    double GetAxisEnd() const override { return m_axisEnd; }
    std::vector<std::pair<CString, CString>> GetTableRows() const override;

protected:
    CDiagramColorer* m_colorer;
    std::vector<double> m_values;
    double m_axisStart = 0;
    double m_axisEnd = 0;
    // The figures of the table: minimum, maximum and mean of these temperatures.
    std::vector<double> m_samples;
};

// The profile of a line object (or none): its temperatures from the start to the end of the line.
class CZpDiagramProfile : public CZpDiagram
{
public:
    CZpDiagramProfile(CDiagramColorer* colorer, AnaObject* object, const std::vector<int>& frames);
    int GetKind() const override { return e_Curve; }
    CString GetTitle() const override { return m_title; }

private:
    CString m_title;
};

// The histogram of an area object (or none): how many of its pixels fall into each of 32 equal
// temperature classes between its minimum and maximum.
class CZpDiagramHistogram : public CZpDiagram
{
public:
    static constexpr int kClasses = 32;
    CZpDiagramHistogram(CDiagramColorer* colorer, AnaObject* object, const std::vector<int>& frames);
    int GetKind() const override { return e_Bars; }
    CString GetTitle() const override { return m_title; }

private:
    CString m_title;
};
} // namespace quarnet
