#pragma once
// The mixed trend (chosen values of spots, areas and lines) and the point trend (spots only) over
// the frames, with their windows (saved as "mixed_trend_window" and "point_trend_window").

#include "korvalis/diagrams/TrendDataCollectorMultiObject.h"
#include "korvalis/diagrams/ZpTrendSelectedObjects.h"
#include "korvalis/diagrams/ZpTrendWindow.h"

#include <memory>

namespace quarnet
{
class CZpTrendMixed : public CZpTrend
{
public:
    CZpTrendMixed(ThermoDoc* document, CDiagramColorer* colorer, int pointFlag)
        : CZpTrend(document, colorer), m_pointFlag(pointFlag)
    {
    }
    ~CZpTrendMixed() override;

    void SetObject(AnaObject* object, const std::vector<AnaObject*>& documentObjects) override;
    AnaObject* GetObject() const override;
    CString GetTitle() const override;
    CString GetCaption() const override;
    bool AcceptsObject(AnaObject* object) const override;
    void WriteData(CCSVBase& csv) override;

    // Rebuilds collector and sources from the selection; an empty one only removes the sources.
    void ApplySelection(const CZpTrendSelectedObjects& selection);
    void GetSelection(CZpTrendSelectedObjects& selection) const;
    int GetPointFlag() const { return m_pointFlag; }
    TrendDataCollectorMultiObject* GetCollector() const { return m_collector.get(); }

private:
    int m_pointFlag;
    std::unique_ptr<TrendDataCollectorMultiObject> m_collector;
};

class CZpTrendWndMixed : public CZpTrendWindow
{
public:
    static constexpr UINT kCmdSelectObjects = 1027;

    CZpTrendWndMixed(ThermoDoc* document, int pointFlag);
    // The window factory's form: a mixed trend of the document being loaded.
    CZpTrendWndMixed(ThermoDoc* document, AnaObject* object);
    ~CZpTrendWndMixed() override;

    bool HasCapability(int kind) const override { return kind == CapSaved; }
    bool CreateAndShow(UINT flags) override;
    bool AttachSavedObject(UINT flags) override;
    void ShowObject(AnaObject* object) override;
    void GetDescription(CString& title, AnaObject*& object, int& part) override;
    CZpDiagramWindow* CreateWindowFor(ThermoDoc* document, AnaObject* object, int part) override;
    void BuildContextMenu(CMenu& menu) override;

    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    void ApplySelection(const CZpTrendSelectedObjects& selection);
    // The Trend Objects dialog over the current selection; true when the user chose OK.
    bool SelectObjects();
    CZpTrendMixed& GetMixed() { return m_trend; }
    const CZpTrendSelectedObjects& GetLoadedSelection() const { return m_loaded; }

protected:
    bool RunKindCommand(UINT id) override;
    bool QueryKindCommand(UINT id, bool& enabled, bool& checked) override;

    CZpTrendMixed m_trend;
    CDiagramTable m_ownTable;
    CDiagramStyler m_ownStyler;
    CZpTrendSelectedObjects m_loaded;
};

class CZpTrendWndPoints : public CZpTrendWndMixed
{
public:
    CZpTrendWndPoints(ThermoDoc* document, AnaObject* object);
    int LoadImpl(IIStream* stream, const CString& name) override;
};

// Keeps the trend windows' factories in a program that links them from a static library, so that
// their records are restored.
void KeepTrendWindowFactories();
} // namespace quarnet
