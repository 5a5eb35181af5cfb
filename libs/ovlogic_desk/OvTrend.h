#pragma once
// The trend chart of a measurement list: one line per trend object over the list's images in
// order, with the image names along the x axis. The prognosis extends each shown line by the
// straight line that fits it best over half as many images again (at least one), dashed. The
// trend objects dialog lets the user choose which objects are drawn.

#include "basalt/GraphDiagram.h"

#include <memory>

class CWnd;

namespace quarnet
{
class COvTrendShapes;
class MeasurementList;

class COvTrend : public GraphDiagram
{
public:
    // flags 1: tooltips and the image names along the x axis.
    explicit COvTrend(int flags);
    ~COvTrend();

    // The data of a list (the chart owns it; null clears the chart).
    void SetTrendData(MeasurementList* list, std::unique_ptr<COvTrendShapes> shapes);
    COvTrendShapes* GetTrendData() const { return m_shapes.get(); }
    MeasurementList* GetTrendList() const { return m_list; }
    // The list is going away; the chart keeps its data (it holds its images itself).
    void ForgetList() { m_list = nullptr; }
    // The data changed (values read, objects come or gone): the chart's lines are made anew.
    void DataChanged() { Rebuild(); }

    void SetExtrapolation(bool on);
    bool GetExtrapolation() const { return m_extrapolate; }
    // How many images the prognosis reaches beyond the last one.
    int GetPrognosisLength() const;
    // The prognosis value of an object at an image position (the fitted line); false without one.
    bool GetPrognosis(int object, double position, double& value) const;

    // The trend objects dialog (modal); true when the user changed the choice.
    bool TrendObjectsUI(CWnd* parent);
    // Shows or hides an object's line (the dialog's choice, also for tests).
    void ShowObject(int object, bool shown);

private:
    void Rebuild();
    // How many places the axis reaches past the last image for the prognosis (none without it).
    int PrognosisReach() const;

    int m_flags;
    MeasurementList* m_list = nullptr;
    std::unique_ptr<COvTrendShapes> m_shapes;
    bool m_extrapolate = false;
};
} // namespace quarnet
