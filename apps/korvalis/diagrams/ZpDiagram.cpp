/*
 * Holds what the diagrams of a single analysis object share: stored settings, the answers of a
 * data source to application messages, value and colour ranges, and the source list a diagram
 * owns. SetObject rebuilds that list, linked curves first and the main curve last, then applies
 * the stored scaling and announces new data. The scaling type passes from the settings through the
 * list to its sources, including those added later. Colours come from the palette scale of the
 * object's owner, and where there is none the range falls back to 0 to 100.
 */
#include "korvalis/diagrams/ZpDiagram.h"

#include "afx/WinApp.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueTexts.h"
#include "korvalis/analysis/AnaLineObj.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectChildRecords.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/diagrams/ZpDiagramLineCursor.h"
#include "korvalis/shell/KorvalisApp.h"

#include <algorithm>

namespace quarnet
{
namespace
{
constexpr const char* kGridSection = "CONFIG\\Diagrams";
constexpr const char* kGridEntry = "GridStyle";

// Keeps the record name registered as an object child for as long as the single instance below
// lives.
class ChartDataFactory : public CPersistentFactoryT<CZpChart::ChartData>
{
public:
    ChartDataFactory() : CPersistentFactoryT<CZpChart::ChartData>("chart_data")
    {
        RegisterObjectChildRecord("chart_data");
    }
    ~ChartDataFactory() override { UnregisterObjectChildRecord("chart_data"); }
};
ChartDataFactory g_chartDataFactory;

// Null for a missing object, an object without an owner or an owner without a scale, so callers
// need a fallback range.
PalScale* OwnerPalScale(AnaObject* object)
{
    AnaObjectOwner* owner = object ? object->GetOwner() : nullptr;
    return owner ? owner->GetPalScale() : nullptr;
}
} // namespace

CZpChart::ChartData::ChartData()
{
    m_factory = &g_chartDataFactory;
}

// The record names must stay equal to those LoadImpl compares, or a saved setting is no longer
// recognised on loading.
void CZpChart::ChartData::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("bound_type");
    stream->WriteInt(bound_type);
    stream->BeginRecordOut("show_details");
    stream->WriteBool(show_details);
    stream->BeginRecordOut("temperature_colors");
    stream->WriteBool(temperature_colors);
}

// Handles one named record per call. An unknown name answers 0 with nothing read from the stream,
// and a setting whose record is absent keeps its default.
int CZpChart::ChartData::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "bound_type")
        bound_type = stream->ReadInt();
    else if (name == "show_details")
        show_details = stream->ReadBool() != 0;
    else if (name == "temperature_colors")
        temperature_colors = stream->ReadBool() != 0;
    else
        return 0;
    return 1;
}

CZpChart::ChartData* GetChartData(AnaObject* object, bool create)
{
    if (!object)
        return nullptr;
    if (auto* data = dynamic_cast<CZpChart::ChartData*>(object->FindPersistent("chart_data")))
        return data;
    if (!create)
        return nullptr;
    // From here on the object holds the new settings; the caller gets a pointer it must not
    // delete.
    auto* data = new CZpChart::ChartData;
    object->AttachPersistent(data);
    return data;
}

bool IsDiagramRealtimeMode()
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app && app->GetApplicationMode().GetMode() == CApplicationMode::Realtime;
}

CString DiagramText(const char* key, const char* defaultText)
{
    return CTranslatorCSV::Instance().Translate(CString(key), CString(defaultText));
}

// Past index 2 the caption, value and colour are left as the caller set them, so the result has to
// be checked first.
bool DescribeOverallExtreme(int index, const CThermo* thermo, double lo, double hi, double avg, CString& caption,
                            CString& value, COLORREF& color)
{
    switch (index)
    {
    case 0:
        caption = DiagramText("S0055", "Max");
        value = T2SU(thermo, hi, -1, 1);
        color = kDiagramMaxColor;
        return true;
    case 1:
        caption = DiagramText("S0053", "Min");
        value = T2SU(thermo, lo, -1, 1);
        color = kDiagramMinColor;
        return true;
    case 2:
        caption = DiagramText("S0054", "Avg");
        value = T2SU(thermo, avg, -1, 1);
        color = kDiagramAvgColor;
        return true;
    default:
        return false;
    }
}

int DiagramScaled(int pixels)
{
    return CScreenDPIInfo::Instance().ToScreenDPI(pixels);
}

void CZpDiagramSource::GetLegend(CString& text, bool& twoValues, bool& xIsTemperature)
{
    text = GetObjectCaption(m_object, true);
    twoValues = false;
    xIsTemperature = false;
}

void CZpDiagramSource::GetColorRange(double& min, double& max)
{
    if (PalScale* scale = OwnerPalScale(m_object))
        scale->GetRangeMinMax(min, max);
    else
    {
        min = 0;
        max = 100;
    }
}

int CZpDiagramSourceImpl::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::FramePresented:
    case AppMsg::CoordinateSystemChanged:
        return e_UpdateData;
    case AppMsg::ModeChanged:
        return e_UpdateAppearance;
    case AppMsg::ObjectChanged:
        // A message without an object concerns every source, one with an object only the source
        // showing it. Param 6 is ignored in either case.
        if ((message.data && message.data != m_object) || message.param == 6)
            return e_UpdateNothing;
        return e_UpdateData;
    case AppMsg::ObjectRemoving:
        // A removal has to name this very object: unlike the change messages, one without an
        // object does not count as meant for every source.
        return message.data == m_object ? e_UpdateRemove : e_UpdateNothing;
    case AppMsg::CompositeOrMaskChanged:
        return !message.data || message.data == m_object ? e_UpdateData : e_UpdateNothing;
    default:
        return e_UpdateNothing;
    }
}

// The second flag outranks the first: when it is set, the scaling alone decides and the first is
// not looked at.
int CZpDiagramSourceImpl::GetPaletteUpdateKind(bool first, bool second)
{
    if (!second)
        return first ? e_UpdateAppearance : e_UpdateNothing;
    // In Auto Scale only the colours change; in Image Scale the value axis follows the palette.
    return GetBoundType() == e_BoundAutoScale ? e_UpdateAppearance : e_UpdateData;
}

void CZpDiagramSourceImpl::GetColorRange(double& min, double& max)
{
    CZpDiagramSource::GetColorRange(min, max);
}

// Takes a copy of the range and palette, so ColorOf keeps using the old colours until this runs
// again. The fallback range also marks the copy as filled, which spares an object without a scale
// a new lookup for each value.
void CZpDiagramSourceImpl::RefreshRange()
{
    PalScale* scale = OwnerPalScale(m_object);
    m_hasPalette = scale != nullptr;
    if (scale)
    {
        scale->GetRangeMinMax(m_rangeMin, m_rangeMax);
        scale->GetPalette(m_palette);
    }
    else
    {
        m_rangeMin = 0;
        m_rangeMax = 100;
    }
}

COLORREF CZpDiagramSourceImpl::ColorOf(double value)
{
    // The members start as 0 and -1, an inverted range that means nothing has been fetched yet.
    if (m_rangeMin > m_rangeMax)
        RefreshRange();
    if (!m_hasPalette)
        return 0;
    const double span = m_rangeMax - m_rangeMin;
    // The palette is addressed by the fraction of the range: with 20 to 40, the value 25 gives
    // 0.25. A range without width would divide by zero and uses 0 instead. Values outside the
    // range give fractions below 0 or above 1, which are passed on as they are.
    return m_palette.GetColor(span > 0 ? (value - m_rangeMin) / span : 0.0);
}

CCoordinateSystem* DiagramCoordinates(AnaObject* object)
{
    AnaObjectOwner* owner = object ? object->GetOwner() : nullptr;
    return owner ? owner->GetCoordinateSystem() : nullptr;
}

CString DiagramLengthUnit(AnaObject* object)
{
    CCoordinateSystem* system = DiagramCoordinates(object);
    return system ? system->GetUnit().GetText() : CUnit().GetText();
}

// Each output pointer may be null and is then skipped. Any axis other than 0 is described as the
// value axis.
void CZpDiagramSourceImpl::GetPositionAxisInfo(int axis, int* flags, CString* unit, CString* caption)
{
    if (flags)
        *flags = 0;
    if (axis == 0)
    {
        if (flags)
            *flags |= 0x40000;
        if (unit)
            *unit = DiagramLengthUnit(m_object);
        if (caption)
            caption->Empty();
        return;
    }
    CThermo* thermo = m_object ? m_object->GetThermo() : nullptr;
    if (unit)
        *unit = ValueUnit(thermo);
    if (caption)
        *caption = ValueName(thermo, 0);
}

bool CZpDiagramSourceImpl::GetSummaryInfoLine(int index, CString& caption, CString& value, COLORREF& color)
{
    CThermo* thermo = m_object ? m_object->GetThermo() : nullptr;
    // Without an object these zeros are what the three rows are made from.
    double lo = 0, hi = 0, avg = 0;
    if (m_object)
        m_object->GetMinMaxAvg(lo, hi, avg);
    return DescribeOverallExtreme(index, thermo, lo, hi, avg, caption, value, color);
}

// The plotter stores the setting, so this has to be called again whenever the application mode
// changes.
void CZpDiagramSourceImpl::ApplySmoothing()
{
    if (CPlotter* plotter = GetPlotter())
        plotter->SetDrawSmooth(!IsDiagramRealtimeMode());
}

void CZpDiagramSourceImpl::GetTemperatureRange(double& min, double& max)
{
    if (GetBoundType() != e_BoundAutoScale)
    {
        GetColorRange(min, max);
        return;
    }
    double avg = 0;
    min = max = 0;
    if (m_object)
        m_object->GetMinMaxAvg(min, max, avg);
    // With 20 to 40 the margin is 1 and the axis runs from 19 to 41. Equal minimum and maximum
    // give no margin.
    const double d = (max - min) * 0.05;
    min -= d;
    max += d;
}

void CZpDiagramSourceList::AddDataSource(IDiagramDataSource* source, bool main)
{
    CDiagramDataSourceList::AddDataSource(source, main);
    // A source added after SetBoundType still gets the scaling of the list. Sources of other
    // classes are kept but have no scaling to set.
    if (auto* zp = dynamic_cast<CZpDiagramSource*>(source))
        zp->SetBoundType(m_bound);
}

void CZpDiagramSourceList::SetBoundType(int type)
{
    // Remembered for sources that AddDataSource receives later.
    m_bound = type;
    for (IDiagramDataSource* source : GetSourcesList())
        if (auto* zp = dynamic_cast<CZpDiagramSource*>(source))
            zp->SetBoundType(type);
}

void CZpDiagramSourceList::DestroyAll()
{
    // Works on a copy because RemoveAll empties the list. Emptying comes before deleting, so the
    // list never holds pointers to destroyed sources.
    const std::vector<IDiagramDataSource*> sources = GetSourcesList();
    RemoveAll();
    for (IDiagramDataSource* source : sources)
        delete source;
}

CZpDiagram::CZpDiagram(CDiagramColorer* colorer) : CDiagram(colorer)
{
    // Done in the body because the member list does not exist yet while the base class is being
    // constructed.
    SetDataSourceList(&m_sources);
    int style = 2;
    if (CWinApp* app = AfxGetApp())
        style = static_cast<int>(app->GetProfileInt(kGridSection, kGridEntry, 2));
    // Taken as unsigned: anything outside 0..4 falls back to the default.
    if (static_cast<unsigned>(style) > 4u)
        style = 2;
    // The base version is called by name, since the override would write the value just read back
    // to the registry.
    CDiagram::SetGridStyle(style);
}

CZpDiagram::~CZpDiagram()
{
    // Cursors go first because they may look up their object through the main source, which the
    // next call deletes.
    ClearCursors();
    m_sources.DestroyAll();
}

void CZpDiagram::SetGridStyle(int style)
{
    CDiagram::SetGridStyle(style);
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(kGridSection, kGridEntry, style);
}

// An object that is not accepted leaves the present diagram untouched. Otherwise all sources are
// replaced, even if the object is the same.
void CZpDiagram::SetObject(AnaObject* object, const std::vector<AnaObject*>& documentObjects)
{
    if (!AcceptsObject(object))
        return;
    m_object = object;
    m_sources.DestroyAll();
    bool single = true;
    if (UsesLinkedObjects(0))
    {
        std::vector<AnaObject*> linked;
        CollectLinkedObjects(object, documentObjects, linked);
        size_t taken = 0;
        for (AnaObject* other : linked)
        {
            // There is one colour per linked curve, so the fourth acceptable object and those
            // after it get none. Skipped objects use up no colour.
            if (taken == std::size(kDiagramLinkedColors))
                break;
            if (other == object || !AcceptsObject(other))
                continue;
            CreateSource(other, false, false, kDiagramLinkedColors[taken++], m_sources);
            single = false;
        }
    }
    // Comes after the loop because only then is it known whether the main curve stands alone.
    CreateSource(object, single, true, kDiagramMainColor, m_sources);
    ApplyChartData(object);
    OnDataSourceChange(e_UpdateData, true);
}

CString CZpDiagram::GetCaption() const
{
    CString caption = GetTitle();
    if (!m_object)
        return caption;
    caption = FormatObjectTitle(caption, m_object);
    const IDiagramDataSource* main = m_sources.GetMainSource();
    int names = 0;
    for (IDiagramDataSource* source : m_sources.GetSourcesList())
    {
        auto* zp = dynamic_cast<CZpDiagramSource*>(source);
        if (source == main || !zp || !zp->GetObject() || zp->GetObject() == m_object)
            continue;
        // The counter picks the separator: two linked objects A and B add " (A, B)", and without
        // linked objects no bracket is opened or closed.
        caption += names++ == 0 ? " (" : ", ";
        caption += zp->GetObject()->GetName(false);
    }
    if (names > 0)
        caption += ")";
    return caption;
}

// Looks settings up without creating them. An object that has none leaves the scaling already set
// in the list.
void CZpDiagram::ApplyChartData(AnaObject* object)
{
    if (const CZpChart::ChartData* data = GetChartData(object, false))
        m_sources.SetBoundType(data->bound_type);
}

CZpDiagramSource* CZpDiagram::GetMainZpSource() const
{
    return dynamic_cast<CZpDiagramSource*>(m_sources.GetMainSource());
}

void CZpDiagram::CreateMarkerCursors(AnaObject* object, ZpDiagramLineCursorFactory& factory)
{
    // Old cursors are cleared even when the new object is null or not a line, so none stay behind
    // from the previous object.
    ClearCursors();
    auto* line = dynamic_cast<AnaLineObj*>(object);
    if (!line)
        return;
    for (int i = 0; i < line->GetMarkerCount(); ++i)
        if (AnaLineObj::MarkerRef marker = line->GetMarker(i))
            if (ZpDiagramLineCursor* cursor = factory.CreateCursor(this, marker))
            {
                AddCursor(cursor);
                // Gives up the reference held since creation, and only after the diagram has been
                // handed the cursor.
                cursor->Release();
            }
}
} // namespace quarnet
