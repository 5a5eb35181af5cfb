#pragma once
// The diagram of one analysis object and what every diagram kind shares: its data sources, the
// source list with its value-axis scaling, and the per-object diagram settings ("chart_data").

#include "basalt/Diagram.h"
#include "basalt/Persistent.h"
#include "kalo/core/Palette.h"
#include "korvalis/shell/AppMessage.h"

#include <vector>

namespace quarnet
{
class CCoordinateSystem;
class AnaObject;
class CThermo;

// Update kinds a source answers an event with.
enum e_DiagramUpdate : int
{
    e_UpdateNothing = 0,
    e_UpdateData = 1,       // values and ranges must be taken again
    e_UpdateAppearance = 2, // repaint only
    e_UpdateRemove = 3      // the source's object is about to be removed
};

// Value-axis scaling: the range follows the data, or is the palette range of the image.
enum e_DiagramBound : int
{
    e_BoundImageScale = 0,
    e_BoundAutoScale = 1
};

// The fixed curve colours: the main curve and up to three linked curves.
constexpr COLORREF kDiagramMainColor = 0x5050C0;
constexpr COLORREF kDiagramLinkedColors[3] = {0x808080, 0x008000, 0xCC3232};
// The statistics rows of every diagram.
constexpr COLORREF kDiagramMaxColor = 0x5050C0, kDiagramMinColor = 0xC05050, kDiagramAvgColor = 0x38A038;

namespace CZpChart
{
// The diagram settings of one analysis object, kept with it as its "chart_data" child.
class ChartData : public IPersistent
{
public:
    ChartData();
    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    int bound_type = e_BoundAutoScale;
    bool show_details = false;
    bool temperature_colors = true;
};
} // namespace CZpChart

// The object's "chart_data"; created with the defaults when missing and create is set; none for
// no object.
CZpChart::ChartData* GetChartData(AnaObject* object, bool create);

// Whether the program runs live (plotters then draw without smoothing).
bool IsDiagramRealtimeMode();
// The translated text of a key, or its default.
CString DiagramText(const char* key, const char* defaultText);
// The description rows of a trend's overall extremes: 0 "Max", 1 "Min", 2 "Avg", each in the
// thermogram's unit with its curve colour; false past them.
bool DescribeOverallExtreme(int index, const CThermo* thermo, double lo, double hi, double avg, CString& caption,
                            CString& value, COLORREF& color);
// A pixel size for 96 dots per inch at the screen's.
int DiagramScaled(int pixels);
// The coordinate system of the object's owner, or null.
CCoordinateSystem* DiagramCoordinates(AnaObject* object);
// The length unit positions along the object are given in (the coordinate system's, else pixels).
CString DiagramLengthUnit(AnaObject* object);

// A source of one analysis object's values.
class CZpDiagramSource : public IDiagramDataSource
{
public:
    explicit CZpDiagramSource(AnaObject* object) : m_object(object) {}
    AnaObject* GetObject() const { return m_object; }

    void GetAxisFlag(int& flag, int /*axis*/) override { flag = 1; }
    virtual int OnAppMessage(const AppMessage& /*message*/) { return e_UpdateNothing; }
    virtual int GetPaletteUpdateKind(bool /*first*/, bool /*second*/) { return e_UpdateNothing; }
    // Legend text; whether a point has a lower and an upper value; whether x is the temperature.
    virtual void GetLegend(CString& text, bool& twoValues, bool& xIsTemperature);
    virtual void SetBoundType(int type) { m_bound = type; }
    virtual int GetBoundType() const { return m_bound; }
    virtual void GetColorRange(double& min, double& max);

protected:
    AnaObject* m_object;
    int m_bound = e_BoundAutoScale;
};

// The common behaviour of the single-image sources: application messages, palette events, the
// temperature colours of the object's palette.
class CZpDiagramSourceImpl : public CZpDiagramSource, public IValueToColor
{
public:
    explicit CZpDiagramSourceImpl(AnaObject* object) : CZpDiagramSource(object) {}
    int OnAppMessage(const AppMessage& message) override;
    int GetPaletteUpdateKind(bool first, bool second) override;
    void GetColorRange(double& min, double& max) override;

    void RefreshRange() override;
    COLORREF ColorOf(double value) override;

protected:
    // The smoothing rule: smooth curves except while the program runs live.
    void ApplySmoothing();
    // The axes of values along the object: x the position in its length unit, y the thermogram's
    // value with its name and unit.
    void GetPositionAxisInfo(int axis, int* flags, CString* unit, CString* caption);
    // The details lines 0 to 2 of the object's summary: maximum, minimum and average with their
    // colours; false for any other index.
    bool GetSummaryInfoLine(int index, CString& caption, CString& value, COLORREF& color);
    // The object's minimum and maximum widened by 5 % of their span on each side (Auto Scale), or
    // the colour range.
    void GetTemperatureRange(double& min, double& max);

private:
    double m_rangeMin = 0, m_rangeMax = -1;
    KaloPalette m_palette;
    bool m_hasPalette = false;
};

class CZpDiagramSourceList : public CDiagramDataSourceList
{
public:
    void AddDataSource(IDiagramDataSource* source, bool main) override;
    void SetBoundType(int type);
    int GetBoundType() const { return m_bound; }
    // Destroys every source and empties the list.
    void DestroyAll();

private:
    int m_bound = e_BoundAutoScale;
};

class AnaLineMarker;
class CZpDiagram;
class ZpDiagramLineCursor;

// Creates the cursor of a marker for a diagram.
class ZpDiagramLineCursorFactory
{
public:
    virtual ~ZpDiagramLineCursorFactory() = default;
    virtual ZpDiagramLineCursor* CreateCursor(CZpDiagram* diagram, AnaLineMarker* marker) = 0;
};

// The diagram of one analysis object.
class CZpDiagram : public CDiagram
{
public:
    explicit CZpDiagram(CDiagramColorer* colorer);
    ~CZpDiagram() override;

    // Also written to the registry.
    void SetGridStyle(int style) override;

    virtual void SetObject(AnaObject* object, const std::vector<AnaObject*>& documentObjects);
    virtual AnaObject* GetObject() const { return m_object; }
    virtual CString GetTitle() const { return "Diagram"; }
    virtual CString GetCaption() const;
    virtual bool AcceptsObject(AnaObject* /*object*/) const { return false; }
    virtual bool UsesLinkedObjects(int /*flag*/) const { return false; }
    virtual void ApplyChartData(AnaObject* object);
    virtual void CreateSource(AnaObject* /*object*/, bool /*single*/, bool /*main*/, COLORREF /*color*/,
                              CZpDiagramSourceList& /*list*/)
    {
    }

    CZpDiagramSourceList& GetSourceList() { return m_sources; }
    const CZpDiagramSourceList& GetSourceList() const { return m_sources; }
    CZpDiagramSource* GetMainZpSource() const;
    // Clears every cursor and creates one per marker of a line object.
    void CreateMarkerCursors(AnaObject* object, ZpDiagramLineCursorFactory& factory);

protected:
    AnaObject* m_object = nullptr;

private:
    CZpDiagramSourceList m_sources;
};
} // namespace quarnet
