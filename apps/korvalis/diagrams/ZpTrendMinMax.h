#pragma once
// The area trend: the maximum, average and minimum of one area or line over the frames, and its
// window (saved as "area_trend_window").

#include "korvalis/diagrams/TrendDataCollectorMultiObject.h"
#include "korvalis/diagrams/ZpTrendWindow.h"

#include <memory>

namespace quarnet
{
class CZpTrendMinMax : public CZpTrend
{
public:
    using CZpTrend::CZpTrend;
    ~CZpTrendMinMax() override;

    void SetObject(AnaObject* object, const std::vector<AnaObject*>& documentObjects) override;
    AnaObject* GetObject() const override { return m_shown; }
    CString GetTitle() const override;
    bool AcceptsObject(AnaObject* object) const override;
    void WriteData(CCSVBase& csv) override;
    TrendDataCollectorMultiObject* GetCollector() const { return m_collector.get(); }

private:
    std::unique_ptr<TrendDataCollectorMultiObject> m_collector;
    AnaObject* m_shown = nullptr;
};

class CZpTrendWndMinMax : public CZpTrendWindow
{
public:
    CZpTrendWndMinMax(ThermoDoc* document, AnaObject* object);
    ~CZpTrendWndMinMax() override;

    void ShowObject(AnaObject* object) override;
    void GetDescription(CString& title, AnaObject*& object, int& part) override;
    CZpDiagramWindow* CreateWindowFor(ThermoDoc* document, AnaObject* object, int part) override;
    CZpTrendMinMax& GetMinMax() { return m_trend; }
    // The factory that restores "area_trend_window" records.
    static IPersistentFactory* GetWindowFactory();

private:
    CZpTrendMinMax m_trend;
    CDiagramTable m_ownTable;
    CDiagramStyler m_ownStyler;
};
} // namespace quarnet
