/*
 * Switches a property grid between three kinds of root: a shape's properties, the image's
 * information and a measurement list's properties. SetMeasurement and the events of the shape
 * collection choose the root, and SetRoot hands it to the grid along with the pane's title. The
 * grid gets plain pointers to roots that are owned elsewhere, so a new root is installed before
 * the old one is freed, and Leave empties the grid before it releases anything.
 */
#include "olvex/AnaPropertyInspector.h"

#include "afx/Menu.h"
#include "afx/Messages.h"
#include "afx/SysParams.h"
#include "basalt/ControlStyler.h"
#include "basalt/SharedControlStylers.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/UndoSuperviser.h"
#include "olvex/AnaControlCaption.h"
#include "ovlogic/MeasurementListProperties.h"
#include "ovlogic/OvKaloImageInfo.h"
#include "ovlogic/OvShapeProperties.h"
#include "ovlogic_desk/MeasurementPropInspectorUndoProvider.h"

namespace quarnet
{
namespace
{
constexpr UINT kInspectorPane = 3;

} // namespace

BEGIN_MESSAGE_MAP(CAnaPropertyInspector, CPropertyInspector)
ON_WM_CONTEXTMENU()
ON_WM_NCPAINT()
ON_WM_DESTROY()
ON_COMMAND(CAnaPropertyInspector::kCmdCopy, OnCopy)
ON_COMMAND(CAnaPropertyInspector::kCmdCopyPicture, OnCopyPicture)
ON_UPDATE_COMMAND_UI(CAnaPropertyInspector::kCmdCopy, OnUpdateCopy)
ON_UPDATE_COMMAND_UI(CAnaPropertyInspector::kCmdCopyPicture, OnUpdateCopyPicture)
END_MESSAGE_MAP()

CAnaPropertyInspector::CAnaPropertyInspector() = default;

CAnaPropertyInspector::~CAnaPropertyInspector()
{
    // After OnDestroy this second call finds m_measurement null, so the sink is not removed twice.
    Leave();
    if (m_splitter)
        m_splitter->Release();
}

BOOL CAnaPropertyInspector::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CPropertyInspector::Create(style, rect, parent, id))
        return FALSE;
    SetStyler(this);
    // The title sink hears this empty caption only if SetCaptionSink was called before Create.
    SetRoot(nullptr, CString());
    return TRUE;
}

int CAnaPropertyInspector::GetSize(int index)
{
    switch (index)
    {
    case 1:
    case 2:
    case 4:
        return 3;
    case 3:
        return 2;
    case 5:
        return 50;
    case 6:
        return 40;
    default:
        return 0;
    }
}

long CAnaPropertyInspector::GetLong(int index)
{
    return index == 0 ? 0 : CPropertyInspector::Styler::GetLong(index);
}

ISplitterStyler* CAnaPropertyInspector::GetSplitterStyler()
{
    if (!m_splitter)
    {
        // The pane holds this one reference until its destructor; callers get the pointer without
        // a reference of their own.
        m_splitter = new CSplitterStylerNoborder(1);
        m_splitter->AddRef();
    }
    return m_splitter;
}

void CAnaPropertyInspector::Leave()
{
    if (m_measurement)
        m_measurement->ShapeCollection().RemoveSink(this);
    // The inspector must not show properties that are about to go.
    if (GetSafeHwnd())
        SetRootProperty(nullptr, nullptr);
    // The undo provider was built on the bare measurement pointer, so it goes before m_measurement
    // is released.
    SetUndoProvider(nullptr);
    m_shapeProperties.reset();
    m_listProperties.reset();
    m_measurement.reset();
}

void CAnaPropertyInspector::SetMeasurement(const CMeasurementPtr& measurement)
{
    // Setting the same measurement again leaves the sink registered once, but still rebuilds the
    // undo provider, the colorer and the root.
    if (m_measurement != measurement)
    {
        if (m_measurement)
            m_measurement->ShapeCollection().RemoveSink(this);
        if (measurement)
            measurement->ShapeCollection().AddSink(this);
    }
    // The old roots go only after the inspector has let go of them.
    CMeasurementPtr keep = m_measurement;
    // Assigned before the root is chosen, because ShowShape and ShowImage both read m_measurement.
    m_measurement = measurement;
    SetUndoProvider(measurement ? std::make_unique<CMeasurementInspectorUndo>(measurement.get()) : nullptr);
    m_colorer = std::make_unique<CMeasurementPropertyColorer>(
        measurement && measurement->KaloImageInfo() ? measurement->KaloImageInfo()->GetPropertyColorer() : nullptr);
    if (measurement && measurement->ShapeCollection().GetFocused())
        ShowShape(measurement->ShapeCollection().GetFocused());
    else
        ShowImage();
    // The list may have been the root until the branch above replaced it, so it is freed only
    // here.
    m_listProperties.reset();
}

void CAnaPropertyInspector::SetMeasurementListProperties(std::unique_ptr<MeasurementListProperties> properties)
{
    // Null properties give a null root and an empty title. A list named "Series 4" gives
    // "Properties: Series 4" when the text is untranslated.
    CString caption;
    if (properties)
        caption.Format(static_cast<const char*>(TranslateText("OV0292", "Properties: %s")),
                       static_cast<const char*>(properties->GetDisplayName()));
    IPropComposite* root = properties.get();
    SetRoot(root, caption);
    // After the inspector moved to the new root: the old one may go now.
    m_listProperties = std::move(properties);
}

void CAnaPropertyInspector::SetRoot(IPropComposite* root, const CString& caption)
{
    m_captionText = caption;
    if (m_caption)
        m_caption->SetCaption(kInspectorPane, caption);
    // Colours need both a root and a measurement, so a list shown without a measurement has no
    // colorer. Before the window exists only the title is stored and sent.
    if (GetSafeHwnd())
        SetRootProperty(root, root && m_measurement ? m_colorer.get() : nullptr);
}

// Without a measurement or image information the root is null, yet the title still reads
// "Properties: Image". The shape's properties are dropped after SetRoot, since they may have been
// the root until then.
void CAnaPropertyInspector::ShowImage()
{
    COvKaloImageInfo* info = m_measurement ? m_measurement->KaloImageInfo() : nullptr;
    if (info)
        info->Refresh();
    SetRoot(info, TranslateText("OV0187", "Properties: Image"));
    m_shapeProperties.reset();
}

// Needs a measurement, which is dereferenced unchecked; the callers test for one first. The final
// move frees the previous shape's properties, by then no longer the grid's root.
void CAnaPropertyInspector::ShowShape(const COvShapePtr& shape)
{
    auto properties = std::make_unique<COvShapeProperties>(*m_measurement, shape);
    SetRoot(properties.get(), properties->GetCaption());
    m_shapeProperties = std::move(properties);
}

void CAnaPropertyInspector::RefreshShown()
{
    if (!GetSafeHwnd() || !m_measurement)
        return;
    if (const COvShapePtr shape = GetShownShape())
        ShowShape(shape);
    else if (!m_listProperties)
        ShowImage();
}

COvShapePtr CAnaPropertyInspector::GetShownShape() const
{
    return m_shapeProperties ? m_shapeProperties->GetShape() : nullptr;
}

void CAnaPropertyInspector::OnShapeCollectEvent(COvShapeCollection*, const OvShapeCollectEvent& event)
{
    if (!GetSafeHwnd() || !m_measurement)
        return;
    switch (event.kind)
    {
    // Only the first shape of the event is compared, by id, with the shown one; changes to other
    // shapes leave the grid alone.
    case OvShapeCollectEvent::kindChanged:
        if (m_shapeProperties && !event.shapes.empty() && event.shapes[0] &&
            event.shapes[0]->GetId().Value() == m_shapeProperties->GetShapeId())
        {
            m_shapeProperties->Refresh();
            // SetRoot also sends the title, so it is used only when the change affects the
            // caption; otherwise the same root is set again just to rebuild the rows.
            if (event.shapes[0]->GetChangeCaption(event.detail))
                SetRoot(m_shapeProperties.get(), m_shapeProperties->GetCaption());
            else
                // The rows again: a shape's values, and which of them it has, follow its change.
                SetRootProperty(GetRootProperty(), GetColorer());
        }
        break;
    case OvShapeCollectEvent::kindFocus:
        if (!event.shapes.empty() && event.shapes[0])
            ShowShape(event.shapes[0]);
        else
            ShowImage();
        break;
    case OvShapeCollectEvent::kindRemoved:
        if (m_shapeProperties)
            for (const COvShapePtr& shape : event.shapes)
                if (shape && shape->GetId().Value() == m_shapeProperties->GetShapeId())
                {
                    // ShowImage frees m_shapeProperties, which the loop's condition reads, so the
                    // loop must end right after it.
                    ShowImage();
                    break;
                }
        break;
    default:
        break;
    }
}

void CAnaPropertyInspector::OnCopy()
{
    Copy(0, 0);
}

void CAnaPropertyInspector::OnCopyPicture()
{
    Copy(0, 1);
}

void CAnaPropertyInspector::OnUpdateCopy(CCmdUI* cmdUI)
{
    // The first argument is 1 in the update handlers, which use only the result, and 0 in the
    // commands; the second tells text (0) from picture (1).
    cmdUI->Enable(Copy(1, 0) != 0);
}

void CAnaPropertyInspector::OnUpdateCopyPicture(CCmdUI* cmdUI)
{
    cmdUI->Enable(Copy(1, 1) != 0);
}

void CAnaPropertyInspector::OnContextMenu(CWnd*, POINT point)
{
    CMenu menu;
    if (!menu.LoadMenu(kAnalysisContextMenus))
        return;
    CMenu* popup = menu.GetSubMenu(kMenuPopup);
    if (!popup)
        return;
    RunPanePopup(this, *popup, point);
}

void CAnaPropertyInspector::OnNcPaint()
{
    // The default painting comes first, as it would otherwise draw over the styled border.
    Default();
    if (IControlStyler* styler = CSharedControlStylers::Instance().GetControlStyler())
        styler->DrawControlBorder(this);
}

void CAnaPropertyInspector::OnDestroy()
{
    // Runs while the window handle is still valid, so that Leave can take the root off the grid.
    Leave();
    CPropertyInspector::OnDestroy();
}
} // namespace quarnet
