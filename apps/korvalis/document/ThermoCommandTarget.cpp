/*
 * Carries out the menu commands of a thermogram view and keeps their menu items enabled, greyed or
 * checked. Handlers look up the document and the active object through the view at the time of the
 * call, then hand the work to the document, a dialog or an exporter. The last commands chosen for
 * an object and for the image are held in two members, loaded from the profile at construction and
 * written back at destruction, and serve as default commands. The message map at the end ties
 * command ids to handlers, and several handlers tell their variants apart by the id they receive.
 */
#include "korvalis/document/ThermoCommandTarget.h"
#include "korvalis/document/TemperatureOffsetCommand.h"

#include "korvalis/document/DialogFilterList.h"
#include "korvalis/document/FilterCommands.h"

#include "kalo/core/DialogKaloAlarmRange.h"
#include "korvalis/document/AggregateSequenceDialog.h"
#include "korvalis/document/AnalysisObjectDialogPosition.h"
#include "korvalis/document/ImageSequenceDialog.h"
#include "korvalis/document/SuperFrameDialog.h"
#include "korvalis/document/UnhideObjectsDialog.h"
#include "korvalis/reports/SequenceSaver.h"

#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/PaintDC.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "basalt/ImageTransform.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/KaloSoundManager.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "kalo_desk/DialogKaloVisualLayer.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/DialogRangeOI.h"
#include "korvalis/analysis/DialogReferenceTemperature.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/diagrams/EStatisticsWindow.h"
#include "korvalis/document/DialogEmissivity.h"
#include "korvalis/document/ExtremaDialog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/NotationsBriefcase.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocFileCommands.h"
#include "korvalis/document/ThermoFusion.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/ViewTransform.h"
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/EmisMap.h"
#include "korvalis/probes/ObjectMeasurement.h"
#include "korvalis/reports/AviExportSource.h"
#include "korvalis/reports/ExportAllImages.h"
#include "korvalis/reports/ExportDrawing.h"
#include "korvalis/reports/ImageExporter.h"
#include "korvalis/reports/ReportPictureSettings.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/FileFilters.h"
#include "korvalis/shell/KaloImage3DWindow.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "korvalis/shell/SoundRecordDialog.h"
#include "korvalis/shell/ToolsPanel.h"
#include "korvalis/shell/Wave.h"
#include "matfile_export/MatlabExporter.h"

#include <memory>
#include <vector>

namespace quarnet
{
namespace
{
constexpr const char* kLastObjectKey = "LastObjectMenuCommand";
constexpr const char* kLastImageKey = "LastImageMenuCommand";

// The averaging popup of the context-menu resource.
constexpr int kAveragingPopup = 20;

// Without a KorvalisApp the answer is analysis mode and not live, so the commands that need
// analysis mode stay available in that case.
int ApplicationMode(bool* live = nullptr)
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    if (live)
        *live = app && app->GetApplicationMode().IsLive() != 0;
    return app ? app->GetApplicationMode().GetMode() : CApplicationMode::Analysis;
}

bool IsAnalysisMode()
{
    return ApplicationMode() == CApplicationMode::Analysis;
}

bool IsLiveMode()
{
    bool live = false;
    // The left operand has to come first, because the call fills live before the right operand
    // reads it.
    return ApplicationMode(&live) == CApplicationMode::Realtime && live;
}

// The pixel kinds the image type offers for the thermogram (1 temperature, 2 object signal, 4
// digital counts); none without a thermogram of a registered type.
int PixelValueKinds(const CThermo* thermo)
{
    if (!thermo || !thermo->IsValidImage())
        return 0;
    // A type id that is not registered gives no kinds at all, which greys the temperature commands
    // just as a missing image does.
    CKaloType* type = CKalo::GetType(thermo->m_typeId);
    return type ? type->GetPixelValueType(thermo) : 0;
}

// The image's values can be temperatures.
bool IsTemperatureSupported(const CThermo* thermo)
{
    return (PixelValueKinds(thermo) & 1) != 0;
}

// Calibrated temperatures, not differences or plain values.
bool IsRadiometricThermogram(const CThermo* thermo)
{
    // IsTemperatureSupported goes first because it also rejects a null thermogram, and the fields
    // after it are read without another test.
    return IsTemperatureSupported(thermo) && thermo->m_valueKind == CThermo::vkTemperature &&
           (thermo->m_valueFlags & CThermo::vfValueDifference) == 0;
}

// The image type lets the correction parameters of the thermogram be changed, which adaptive
// emissivity needs.
bool IsWithTemperatureCompensation(const CThermo* thermo)
{
    if (!IsRadiometricThermogram(thermo))
        return false;
    CKaloType* type = CKalo::GetType(thermo->m_typeId);
    return type && type->GetEditableParameters() != 0;
}

// Appends the rotation or flip r (row-vector matrix) to the transform, keeping the image's top-left
// corner at the view's origin.
void AppendMatrix(ImageTransform& t, int r11, int r12, int r21, int r22)
{
    // All four products are formed before any is stored, since each row needs both of its old
    // values. Starting from the identity, the right rotation (0, 1, -1, 0) gives m11 = 0, m12 = 1,
    // m21 = -1, m22 = 0. Applying it again gives -1, 0, 0, -1, a half turn, so repeated commands
    // add up.
    const int m11 = t.m_m11 * r11 + t.m_m12 * r21;
    const int m12 = t.m_m11 * r12 + t.m_m12 * r22;
    const int m21 = t.m_m21 * r11 + t.m_m22 * r21;
    const int m22 = t.m_m21 * r12 + t.m_m22 * r22;
    t.m_m11 = m11;
    t.m_m12 = m12;
    t.m_m21 = m21;
    t.m_m22 = m22;
    t.m_transform = TRUE;
    // The offset is cleared before the mapping so that the mapped rectangle shows where the matrix
    // alone puts the image. Its top-left corner then becomes the new offset; an old offset left in
    // place would enter the result.
    t.m_offset = CPoint(0, 0);
    const CSize size = t.GetImageSize();
    t.m_offset = t.ImageToView(CRect(CPoint(0, 0), size), ImageTransform::kMapRotate).TopLeft();
}

void ResetMatrix(ImageTransform& t)
{
    t.m_m11 = t.m_m22 = 1;
    t.m_m12 = t.m_m21 = 0;
    t.m_offset = CPoint(0, 0);
}

// The target of the filter commands: the active object, or the image (null).
AnaObject* ActiveObject(ThermoDoc* doc)
{
    // The list of analysis objects is used without a null test, so a document is expected to have
    // one whenever it exists.
    return doc ? doc->GetAnalysisObjects()->GetActiveObject() : nullptr;
}

// The filter chain of the target: the object's own (null when it has none) or the image's.
AnaFilterList* TargetChain(ThermoDoc* doc, AnaObject* object)
{
    if (!doc)
        return nullptr;
    return object ? object->GetFilterList() : doc->GetFilterList();
}

void EnableByPosition(CCmdUI* ui, bool enable)
{
    // CCmdUI::Enable leaves an item that opens a submenu unchanged, so such an item is switched
    // through its menu by position. Ordinary items and toolbar buttons take the usual way.
    if (ui->m_pSubMenu && ui->m_pMenu)
        ui->m_pMenu->EnableMenuItem(ui->m_nIndex, MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
    else
        ui->Enable(enable);
}

// Inserts a translated item at the position.
void InsertItem(CMenu* menu, int position, UINT id, const char* caption)
{
    menu->InsertMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_STRING, id, TranslateText(CString(caption)));
}

void InsertSeparator(CMenu* menu, int position)
{
    menu->InsertMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

// A popup holding copies of the items of the source popup (a menu owns its popups, so the
// resource's own popup is not shared).
HMENU CopyPopup(CMenu* source)
{
    CMenu copy;
    copy.CreatePopupMenu();
    // A null source counts as zero items, so the result is then an empty popup and not a null
    // handle.
    const int count = source ? static_cast<int>(source->GetMenuItemCount()) : 0;
    for (int i = 0; i < count; ++i)
    {
        const UINT id = source->GetMenuItemID(i);
        // GetMenuItemID answers 0 for a separator and -1 for an item that opens a submenu.
        // Separators are copied, nested popups are left out.
        if (id == 0)
        {
            copy.AppendMenu(MF_SEPARATOR);
            continue;
        }
        if (id == static_cast<UINT>(-1))
            continue;
        CString text;
        // The text is fetched by position and translated here, so the copy carries translated
        // captions whatever the source popup shows.
        source->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        copy.AppendMenu(MF_STRING, id, TranslateText(text));
    }
    // Detach keeps the destructor of the local CMenu from destroying the popup. The caller now
    // owns the handle and must put it into a menu or destroy it.
    return copy.Detach();
}
} // namespace

ThermoCommandTarget::ThermoCommandTarget(CView* view) : m_view(view)
{
    if (CWinApp* app = AfxGetApp())
    {
        // A profile without the entry yields kDefaultMenuCommand, so a first start has a default
        // command for objects and for the image too.
        m_lastObjectMenuCommand = app->GetProfileInt("", kLastObjectKey, static_cast<int>(kDefaultMenuCommand));
        m_lastImageMenuCommand = app->GetProfileInt("", kLastImageKey, static_cast<int>(kDefaultMenuCommand));
    }
}

ThermoCommandTarget::~ThermoCommandTarget()
{
    if (CWinApp* app = AfxGetApp())
    {
        // The profile is written only here. When several targets live side by side, each writes
        // its own pair and the one destroyed last decides what the next start reads.
        app->WriteProfileInt("", kLastObjectKey, static_cast<int>(m_lastObjectMenuCommand));
        app->WriteProfileInt("", kLastImageKey, static_cast<int>(m_lastImageMenuCommand));
    }
}

ThermoDoc* ThermoCommandTarget::GetDocument() const
{
    // Gives null for a missing view and also for a view whose document is of another class, so one
    // test in the callers covers both.
    return m_view ? dynamic_cast<ThermoDoc*>(m_view->GetDocument()) : nullptr;
}

ThermoView* ThermoCommandTarget::GetThermoView() const
{
    return dynamic_cast<ThermoView*>(m_view);
}

CThermo* ThermoCommandTarget::GetThermo() const
{
    ThermoDoc* doc = GetDocument();
    return doc ? doc->GetThermo() : nullptr;
}

AnaObject* ThermoCommandTarget::GetActiveObject() const
{
    return ActiveObject(GetDocument());
}

// For commands that apply to an object and to the image alike: the choice becomes the default of
// both context menus. Commands meant for only one of them set the matching member directly.
void ThermoCommandTarget::RememberBoth(UINT id)
{
    m_lastObjectMenuCommand = id;
    m_lastImageMenuCommand = id;
}

UINT ThermoCommandTarget::GetDefaultCommand(AnaObject* object) const
{
    if (!object)
        return m_lastImageMenuCommand;
    // The remembered object command is only the starting value; it goes through the object before
    // being returned. The image branch above has nothing to consult and returns its member as it
    // is.
    UINT command = m_lastObjectMenuCommand;
    object->GetDefaultCommand(command);
    return command;
}

bool ThermoCommandTarget::PostDefaultCommand(AnaObject* object) const
{
    const UINT command = GetDefaultCommand(object);
    // The command is posted, not sent, so it runs after the current message has been handled. The
    // result is false when there is no command, no window or no room in the queue; true says only
    // that it was queued, not that it was carried out.
    return command != 0 && m_view && m_view->GetSafeHwnd() &&
           m_view->PostMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0) != FALSE;
}

// ---------------------------------------------------------------------------------------------------
// Context menus

void ThermoCommandTarget::AddContextMenuCommands(ThermoDoc* document, CMenu* menu, CMenu* menuResource, UINT idAfter,
                                                 AnaObject* object)
{
    if (!document || !menu)
        return;
    int position = 0;
    // With idAfter 0 the commands go to the top of the menu. Otherwise they follow the item with
    // that id, or go to the end when the menu has no such item.
    if (idAfter != 0)
    {
        const int count = static_cast<int>(menu->GetMenuItemCount());
        position = -1;
        // The loop stops at the first match because position is no longer negative. If the id is
        // found at index 3, the commands start at position 4.
        for (int i = 0; i < count && position < 0; ++i)
            if (menu->GetMenuItemID(i) == idAfter)
                position = i + 1;
        if (position < 0)
            position = count;
    }
    // The position stays fixed from here on. Each insertion at P pushes the earlier ones down, so
    // the code adds the lowest item first and the topmost last. Moving a call further down in the
    // code moves its item up in the menu.
    const int P = position;
    const bool measurable = IsMeasurableObject(object);
    bool inserted = false;

    if (!object)
        InsertItem(menu, P, ID_THERMO_REFERENCE_TEMPERATURE, "**(QV001278_Reference Temperature) ...");
    // The range of interest belongs to the image and to areas. Spots, lines and labels do not get
    // the item, which matches the condition in OnUpdateRangeOfInterest.
    if (!object || IsAreaObject(object))
    {
        InsertItem(menu, P, ID_THERMO_RANGE_OF_INTEREST, "**(S0025_Range of Interest) ...");
        inserted = true;
    }
    if (measurable || IsLabelObject(object))
    {
        InsertItem(menu, P, ID_THERMO_ALARM_RANGE, "**(QV000097_Alarm Range) ...");
        inserted = true;
    }
    // The dew point needs real temperatures. Both branches add a separator above the group, and
    // the second does so only if the group holds something, so an object without any of these
    // commands gets no stray line.
    if (!object && IsTemperatureSupported(document->GetThermo()))
    {
        InsertItem(menu, P, ID_THERMO_DEW_POINT, "**(QV000322_Dew Point) ...");
        InsertSeparator(menu, P);
    }
    else if (inserted)
        InsertSeparator(menu, P);
    // Only the image has these two items. AddPixelValueMenu brings its own separator, and the
    // subtraction item added afterwards stands above it.
    if (!object)
    {
        AddPixelValueMenu(document, object, menu, P);
        InsertItem(menu, P, ID_THERMO_SUBTRACTION, "**(QV002213_Image Subtraction) ...");
    }
    // A label or another object that cannot be measured ends here with at most its alarm range,
    // since the commands below work on a filter chain. The image, a null object, goes on.
    if (object && !measurable)
        return;

    // Filters, Averaging, Temperature Offset and Compensate enter at P in this order, so from the
    // top they read Compensate, Temperature Offset, Averaging, Filters, under the closing
    // separator.
    InsertItem(menu, P, ID_THERMO_FILTERS, "**(S0024_Filters) ...");
    CMenu* averagingSource = menuResource ? menuResource->GetSubMenu(kAveragingPopup) : nullptr;
    if (HMENU averaging = CopyPopup(averagingSource))
    {
        AnaFilterList* chain = TargetChain(document, object);
        // A chain without an averaging filter counts as rate 1, which checks the first item. A
        // rate other than 1, 3 or 5 leaves checked at 0, and no item gets a mark.
        const AnaFilter* filter = chain ? chain->FindByType(CFilterAverageConst::kTypeId) : nullptr;
        const int rate = filter ? GetConstAveragingRate(*chain) : 1;
        const UINT checked = rate == 1   ? UINT(ID_THERMO_AVERAGING_1)
                             : rate == 3 ? UINT(ID_THERMO_AVERAGING_3)
                             : rate == 5 ? UINT(ID_THERMO_AVERAGING_5)
                                         : 0u;
        if (checked)
            ::CheckMenuItem(averaging, checked, MF_BYCOMMAND | MF_CHECKED);
        // Once inserted, the popup belongs to the menu and is destroyed with it, so the handle is
        // not released here.
        menu->InsertMenu(static_cast<UINT>(P), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(averaging),
                         TranslateText("S0157", "Averaging"));
    }
    InsertItem(menu, P, ID_THERMO_TEMPERATURE_OFFSET, "**(S0158_Temperature Offset) ...");
    InsertItem(menu, P, ID_THERMO_COMPENSATE, "**(S0023_Compensate Temperature) ...");
    InsertSeparator(menu, P);
}

// Adds the pixel-value popup for the image only; a call with an object returns at once. The popup
// and its separator are added together or not at all.
void ThermoCommandTarget::AddPixelValueMenu(ThermoDoc* document, AnaObject* object, CMenu* menu, int position)
{
    if (!document || object || !menu)
        return;
    const CThermo* thermo = document->GetThermo();
    // The mask keeps the three kinds that have menu items. Kinds 1 and 4 together arrive as 5, and
    // higher bits from the image type are dropped.
    const int kinds = PixelValueKinds(thermo) & 7;
    CMenu popup;
    // The document's choice, else the kind the thermogram shows.
    const int current = document->GetSelectedImageIndex() > 0 ? document->GetSelectedImageIndex() : thermo->m_valueKind;
    // On failure the local CMenu still owns its handle and destroys it on return. On success
    // Detach hands the handle to the menu.
    if (!ThermoView::BuildPixelValueMenu(kinds, current, popup))
        return;
    menu->InsertMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()),
                     TranslateText("QV001165", "Pixel Value"));
    // Inserted at the same position after the popup, the separator ends up above it.
    InsertSeparator(menu, position);
}

// ---------------------------------------------------------------------------------------------------
// File and edit commands

void ThermoCommandTarget::OnSaveChanges()
{
    if (ThermoDoc* doc = GetDocument())
        doc->GetWorkflow()->SaveChanges(doc, m_view, 0);
}

void ThermoCommandTarget::OnUpdateSaveChanges(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    ui->Enable(doc && doc->GetWorkflow()->IsModified(doc));
}

void ThermoCommandTarget::OnSaveImageAs()
{
    if (ThermoDoc* doc = GetDocument())
        ThermoDocFileCommands(doc, m_view ? m_view->GetParentFrame() : nullptr).SaveAs();
}

void ThermoCommandTarget::OnUpdateSaveImageAs(CCmdUI* ui)
{
    // The test is made on the thermogram, not the document, so a document without a savable image
    // has the command greyed too.
    ui->Enable(CanSaveThermogram(GetThermo()));
}

void ThermoCommandTarget::OnUpdateAnalysisMode(CCmdUI* ui)
{
    ui->Enable(IsAnalysisMode());
}

void ThermoCommandTarget::OnCopyWithDetails()
{
    ThermoDoc* doc = GetDocument();
    if (!doc || !m_view)
        return;
    // The device context belongs to the view's client area and is released when the handler
    // returns, so the picture has to be finished within this call.
    CClientDC dc(m_view);
    CopyDocumentPicture(doc, &dc, IsReportPictureMetafile() ? 1 : 0);
}

BOOL ThermoCommandTarget::OnExport(UINT)
{
    if (!m_view)
        return FALSE;
    CWnd* focus = CWnd::GetFocus();
    CFrameWnd* frame = m_view->GetParentFrame();
    // Only the view or its frame having the focus makes this target answer. FALSE from an
    // ON_COMMAND_EX handler lets MFC go on looking for another handler, so a different focused
    // window can still get the export command.
    if (!focus || (focus != m_view && focus != static_cast<CWnd*>(frame)))
        return FALSE;
    ExportDrawing(frame);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------
// View commands

void ThermoCommandTarget::OnZoom(UINT id)
{
    ThermoView* view = GetThermoView();
    ThermoDoc* doc = GetDocument();
    if (!view || !doc)
        return;
    // Any explicit zoom ends the fitting to the window first; otherwise the view would keep that
    // mode alongside the new zoom. The fit command itself switches it on inside the bracket below.
    if (id != ID_THERMO_FIT_TO_WINDOW)
        view->SetFitToWindow(false);
    ZoomAnchor anchor(view);
    // The zoom change has to lie between Begin and End, because the anchor takes the state before
    // it and completes the change after it.
    anchor.Begin(CPoint(-1, -1));
    ThermoDocDisplay display = doc->GetDisplay();
    switch (id)
    {
    case ID_THERMO_ZOOM_IN:
        display.ZoomIn();
        break;
    case ID_THERMO_ZOOM_OUT:
        display.ZoomOut();
        break;
    case ID_THERMO_FIT_TO_WINDOW:
        view->SetFitToWindow(true);
        break;
    // Within the range given in the message map, this takes the standard zoom and any id not named
    // above.
    default:
        display.ZoomStandard();
        break;
    }
    anchor.End();
    doc->SetModifiedFlag(TRUE);
}

void ThermoCommandTarget::OnUpdateZoom(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    ThermoView* view = GetThermoView();
    if (!doc)
    {
        ui->Enable(FALSE);
        return;
    }
    const ThermoDocDisplay display = doc->GetDisplay();
    switch (ui->m_nID)
    {
    case ID_THERMO_ZOOM_IN:
        ui->Enable(display.CanZoomIn());
        break;
    case ID_THERMO_ZOOM_OUT:
        ui->Enable(display.CanZoomOut());
        break;
    case ID_THERMO_FIT_TO_WINDOW:
        ui->Enable(TRUE);
        ui->SetCheck(view && view->IsFitToWindow() ? 1 : 0);
        break;
    // The standard zoom is offered only while a zoom is in effect, since without one it would
    // change nothing.
    default:
        ui->Enable(display.HasZoom());
        break;
    }
}

void ThermoCommandTarget::OnAutoScroll()
{
    ThermoView* view = GetThermoView();
    ThermoDoc* doc = GetDocument();
    if (!view || !doc)
        return;
    // Toggles the following of composite parts: the new state is the opposite of what the view
    // reports now.
    ThermoView::SetFollowCompositeParts(view, !view->IsFollowingCompositeParts(), true);
    doc->SetModifiedFlag(TRUE);
}

void ThermoCommandTarget::OnUpdateAutoScroll(CCmdUI* ui)
{
    ThermoView* view = GetThermoView();
    const bool enabled = ThermoView::HasActiveParts(GetThermo());
    ui->Enable(enabled);
    // The mark needs active parts as well as the setting, so a view that still follows parts shows
    // no check while the thermogram has none.
    ui->SetCheck(enabled && view && view->IsFollowingCompositeParts() ? 1 : 0);
}

void ThermoCommandTarget::OnTransform(UINT id)
{
    ThermoDoc* doc = GetDocument();
    if (!doc)
        return;
    // The change object is created before the matrix is touched and finished afterwards, also when
    // there is no transform to edit.
    TransformChange change(doc);
    ImageTransform* t = change.GetTransform();
    if (t)
    {
        switch (id)
        {
        case ID_THERMO_ROTATE_RIGHT:
            // With row vectors (1, 0) becomes (0, 1): what pointed right points down, a clockwise
            // turn on a screen whose y axis grows downwards. The left rotation gives (0, -1),
            // which points up.
            AppendMatrix(*t, 0, 1, -1, 0);
            break;
        case ID_THERMO_ROTATE_LEFT:
            AppendMatrix(*t, 0, -1, 1, 0);
            break;
        case ID_THERMO_FLIP_HORIZONTAL:
            AppendMatrix(*t, -1, 0, 0, 1);
            break;
        case ID_THERMO_FLIP_VERTICAL:
            AppendMatrix(*t, 1, 0, 0, -1);
            break;
        // Ids in the range that are neither a rotation nor a flip restore the identity matrix.
        default:
            ResetMatrix(*t);
            break;
        }
    }
    change.Finish(0);
}

void ThermoCommandTarget::OnUpdateOriginalOrientation(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    const ImageTransform* t = doc ? doc->GetTransform() : nullptr;
    ui->Enable(t && !t->IsIdentityMatrix());
}

void ThermoCommandTarget::OnFusion()
{
    // Remembered before the document is looked up, so the choice becomes the image's default
    // command even if the dialog is cancelled later. Only the image member is set, as the fusion
    // has no object as target.
    m_lastImageMenuCommand = ID_THERMO_FUSION;
    ThermoDoc* doc = GetDocument();
    if (!doc)
        return;
    CRefcountPtr<ThermoFusionLayerProvider> provider(new ThermoFusionLayerProvider(doc));
    // The layer's state is read before the dialog opens, because the undo step needs the values
    // the dialog replaces. It is added only after OK.
    CKaloVisualLayerInfo before;
    provider->GetLayerInfo(before);
    const ImageTransform* t = doc->GetTransform();
    CDialogKaloVisualLayer dialog(provider, t ? RotateFlipCode(*t) : 0, m_view);
    if (dialog.DoModal() != IDOK)
        return;
    AddVisualLayerUndo(doc, before);
    doc->SetModifiedFlag(TRUE);
}

void ThermoCommandTarget::OnUpdateFusion(CCmdUI* ui)
{
    PreviewPictureWindow* window = FindVisualPictureWindow();
    // The preview window has to hold a picture; the document plays no part in this test.
    ui->Enable(window && window->GetPicture());
}

void ThermoCommandTarget::OnImageInfo()
{
    PopupToolsPanelPage(0);
}

void ThermoCommandTarget::On3DView()
{
    if (ThermoDoc* doc = GetDocument())
    {
        ShowImage3DWindow(doc);
        doc->SetModifiedFlag(TRUE);
    }
}

void ThermoCommandTarget::OnUpdate3DView(CCmdUI* ui)
{
    ui->Enable(CanShowImage3D(GetDocument()));
}

void ThermoCommandTarget::OnPlaySound()
{
    ThermoDoc* doc = GetDocument();
    // A running sound stops first, even when there turns out to be nothing to play. Using the
    // command during playback therefore starts the sound from the beginning.
    KaloSoundManager::StopAll();
    CString error;
    // The order of the conditions matters: PlayAsync is reached only with a document and a path,
    // and the message box only when playing fails. A document without a sound ends silently.
    if (doc && !doc->GetSoundPath().IsEmpty() && !KaloSoundManager::PlayAsync(doc->GetSoundPath(), &error))
        AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
}

void ThermoCommandTarget::OnUpdatePlaySound(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    ui->Enable(doc && IsAnalysisMode() && !doc->GetSoundPath().IsEmpty());
}

CString ThermoCommandTarget::GetSoundTargetPath(ThermoDoc* doc)
{
    CString path = doc->GetSoundPath();
    const CString image = doc->GetImagePath();
    // A document with its own sound file keeps that path. Without one, or when the sound path is
    // the image file itself, a name beside the image is formed, because saving a recording to the
    // image's path would write over the image.
    if (path.IsEmpty() || path.CompareNoCase(image) == 0)
    {
        path = image;
        const int slash = path.ReverseFind('/');
        const int dot = path.ReverseFind('.');
        // Only a dot after the last slash starts an extension. "/data/shot.ext" becomes
        // "/data/shot.wav", while "/data/run.1/shot" has its dot in the folder name and becomes
        // "/data/run.1/shot.wav". With neither character both searches give -1 and nothing is cut.
        if (dot > slash)
            path = path.Left(dot);
        path += ".wav";
    }
    return path;
}

void ThermoCommandTarget::OnRecordSound()
{
    // Playback ends before the recording dialog opens, so an earlier comment does not sound into
    // the new one.
    KaloSoundManager::StopAll();
    ThermoDoc* doc = GetDocument();
    if (!doc)
        return;
    const CString path = GetSoundTargetPath(doc);
    std::unique_ptr<CWave> recording;
    // OK without a recording is treated like a cancel: no file is written and the sound path
    // stays.
    if (RunSoundRecordDialog(m_view, path, recording) != IDOK || !recording)
        return;
    BeginWaitCursor();
    const int error = recording->Save(path);
    EndWaitCursor();
    recording.reset();
    // The document keeps pointing at the earlier sound unless the new one was written whole.
    if (error != 0)
    {
        CString text;
        text.Format("%s\n%s (%d)", TranslateText("QV002520", "The voice comment could not be saved:").GetString(),
                    path.GetString(), error);
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        return;
    }
    // Reached only after Save has returned 0. If the document had a sound of its own, the path is
    // the same as before and the file now holds the new recording.
    doc->SetSoundPath(path);
}

// ---------------------------------------------------------------------------------------------------
// Sequence commands

int ThermoCommandTarget::GetFrameCount() const
{
    ThermoDoc* doc = GetDocument();
    return doc ? doc->GetImageSequence()->GetFrameCount() : 0;
}

void ThermoCommandTarget::OnNextFrame()
{
    // The next index is passed on without a check here; the update handler greys the command at
    // the last frame. With 10 frames it is enabled for indices 0 to 8.
    if (ThermoDoc* doc = GetDocument())
        doc->SelectFrame(doc->GetCurrentFrameIndex() + 1);
}

void ThermoCommandTarget::OnUpdateNextFrame(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    ui->Enable(doc && !IsLiveMode() && doc->GetCurrentFrameIndex() < GetFrameCount() - 1);
}

void ThermoCommandTarget::OnPreviousFrame()
{
    if (ThermoDoc* doc = GetDocument())
        doc->SelectFrame(doc->GetCurrentFrameIndex() - 1);
}

void ThermoCommandTarget::OnUpdatePreviousFrame(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    // The first frame has index 0 and nothing before it. As with the next frame, stepping is
    // barred during a live image.
    ui->Enable(doc && !IsLiveMode() && doc->GetCurrentFrameIndex() > 0);
}

void ThermoCommandTarget::OnEditSequence()
{
    if (ThermoDoc* doc = GetDocument())
        ShowSequenceEditor(doc);
}

void ThermoCommandTarget::OnAggregate()
{
    if (ThermoDoc* doc = GetDocument())
        RunAggregateSequenceDialog(doc, AfxGetMainWnd());
}

void ThermoCommandTarget::OnUpdateAggregate(CCmdUI* ui)
{
    // A single frame leaves nothing to combine, so at least two are required.
    ui->Enable(GetFrameCount() > 1 && IsAnalysisMode());
}

void ThermoCommandTarget::OnExportNative()
{
    ThermoDoc* doc = GetDocument();
    if (!doc)
        return;
    const int count = GetFrameCount();
    // One frame takes the ordinary Save As way. Otherwise all indices from 0 to count - 1 are
    // listed for the sequence saver; 3 frames give 0, 1, 2.
    if (count == 1)
    {
        OnSaveImageAs();
        return;
    }
    std::vector<int> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(i);
    SequenceSaver(doc, frames).Run(AfxGetMainWnd());
}

void ThermoCommandTarget::OnUpdateExportNative(CCmdUI* ui)
{
    // The item may open a submenu, which the usual Enable would pass over, hence the helper that
    // works by position.
    EnableByPosition(ui, IsAnalysisMode());
}

void ThermoCommandTarget::OnExportImages(UINT id)
{
    // Each id stands for one format value, a different power of two. An id outside the list
    // returns before the document is asked, so widening a range in the message map alone exports
    // nothing new.
    int format = 0;
    switch (id)
    {
    case ID_THERMO_EXPORT_PNG:
        format = 1;
        break;
    case ID_THERMO_EXPORT_JPEG:
        format = 2;
        break;
    case ID_THERMO_EXPORT_ASCII:
        format = 4;
        break;
    case ID_THERMO_EXPORT_CSV:
        format = 8;
        break;
    case ID_THERMO_EXPORT_BINARY:
        format = 16;
        break;
    case ID_THERMO_EXPORT_MATLAB:
        format = 128;
        break;
    default:
        return;
    }
    if (ThermoDoc* doc = GetDocument())
        ExportAllImages(doc, format);
}

void ThermoCommandTarget::OnUpdateExportMatlab(CCmdUI* ui)
{
    // Besides analysis mode the Matlab export itself must be available, which is why this format
    // has its own update handler and does not share the common one.
    ui->Enable(IsAnalysisMode() && IsMatlabExportAvailable() != 0);
}

void ThermoCommandTarget::OnExportAvi()
{
    if (ThermoDoc* doc = GetDocument())
        AviExportSource(doc).ExportThermogram();
}

void ThermoCommandTarget::OnSequenceStatistics()
{
    if (ThermoDoc* doc = GetDocument())
        OpenEnhancedStatistics(doc, AfxGetMainWnd());
}

void ThermoCommandTarget::OnUpdateSequenceStatistics(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    bool enable = doc && IsAnalysisMode() && doc->GetWorkflow()->GetType() == 1;
    if (enable)
    {
        const AnalysisObjects& objects = *doc->GetAnalysisObjects();
        // Any ordinary point, line or area in the document is enough. The searches run one after
        // the other and stop at the first hit, and they are skipped altogether when the mode or
        // the workflow type already rules the command out.
        enable = FindActiveOrFirst(objects, [](const AnaObject* o) { return IsOrdinaryPointObject(o); }) ||
                 FindActiveOrFirst(objects, [](const AnaObject* o) { return IsLineObject(o); }) ||
                 FindActiveOrFirst(objects, [](const AnaObject* o) { return IsAreaObject(o); });
    }
    ui->Enable(enable);
}

// ---------------------------------------------------------------------------------------------------
// Temperature commands

bool ThermoCommandTarget::IsNoneOrMeasurable() const
{
    AnaObject* object = GetActiveObject();
    // No active object counts as a yes, since the command then applies to the image. A label or
    // another object that cannot be measured gives no.
    return !object || IsMeasurableObject(object);
}

void ThermoCommandTarget::OnCompensate()
{
    // The choice is stored before the document is checked and before the dialog runs, so a
    // cancelled dialog still makes this the default for object and image.
    RememberBoth(ID_THERMO_COMPENSATE);
    if (ThermoDoc* doc = GetDocument())
        ShowEmissivityDialog(doc, m_view, GetActiveObject(), 1);
}

void ThermoCommandTarget::OnUpdateCompensate(CCmdUI* ui)
{
    // The object test alone would let the command through without an image; the temperature test
    // also covers a missing document or thermogram.
    ui->Enable(IsNoneOrMeasurable() && IsTemperatureSupported(GetThermo()));
}

void ThermoCommandTarget::OnTemperatureOffset()
{
    RememberBoth(ID_THERMO_TEMPERATURE_OFFSET);
    if (ThermoDoc* doc = GetDocument())
        EditTemperatureOffsetFilter(doc, m_view, GetActiveObject());
}

void ThermoCommandTarget::OnUpdateNoneOrMeasurable(CCmdUI* ui)
{
    ui->Enable(GetDocument() && IsNoneOrMeasurable());
}

void ThermoCommandTarget::OnAveraging(UINT id)
{
    // Ids other than those for 5 and 3 mean rate 1. OnUpdateAveraging uses the same mapping, and
    // the two must agree, or the check mark would show a rate different from the one the item
    // sets.
    SetConstAveraging(GetDocument(), id == ID_THERMO_AVERAGING_5 ? 5 : id == ID_THERMO_AVERAGING_3 ? 3 : 1);
}

void ThermoCommandTarget::OnUpdateAveraging(CCmdUI* ui)
{
    const int rate = ui->m_nID == ID_THERMO_AVERAGING_5 ? 5 : ui->m_nID == ID_THERMO_AVERAGING_3 ? 3 : 1;
    UpdateConstAveragingCommand(GetDocument(), rate, ui);
}

void ThermoCommandTarget::OnFilters()
{
    RememberBoth(ID_THERMO_FILTERS);
    if (ThermoDoc* doc = GetDocument())
        RunFilterListDialog(doc, GetActiveObject(), m_view);
}

void ThermoCommandTarget::OnSubtraction()
{
    if (ThermoDoc* doc = GetDocument())
        EditSubtractionFilter(doc, m_view);
}

void ThermoCommandTarget::OnChangeCalibration()
{
    if (ThermoDoc* doc = GetDocument())
        ChangeFrameCalibration(doc, m_view);
}

void ThermoCommandTarget::OnUpdateChangeCalibration(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    ui->Enable(doc && CanChangeFrameCalibration(doc));
}

void ThermoCommandTarget::OnReferenceTemperature()
{
    m_lastImageMenuCommand = ID_THERMO_REFERENCE_TEMPERATURE;
    ThermoDoc* doc = GetDocument();
    if (!doc)
        return;
    // The dialog works on a local copy. The document takes it, and counts as modified, only after
    // OK; a cancel simply drops the copy.
    CReferenceTemperature copy = doc->GetReferenceTemperature();
    CDialogReferenceTemperature dialog(m_view, &copy);
    // The null object places the dialog for the image, as no single object is concerned. The
    // position helper is a local that the dialog refers to by pointer, so it has to stay alive
    // until DoModal has returned.
    AnalysisObjectDialogPosition besideView(doc, nullptr);
    dialog.SetDialogPosition(&besideView);
    if (dialog.DoModal() != IDOK)
        return;
    doc->SetReferenceTemperature(copy);
    doc->SetModifiedFlag(TRUE);
}

void ThermoCommandTarget::OnDewPoint()
{
    // Only the image member is set, because the context menu offers the dew point for the image
    // alone.
    m_lastImageMenuCommand = ID_THERMO_DEW_POINT;
    if (ThermoDoc* doc = GetDocument())
        EditDewPoint(doc);
}

void ThermoCommandTarget::OnUpdateTemperatureSupported(CCmdUI* ui)
{
    ui->Enable(IsTemperatureSupported(GetThermo()));
}

void ThermoCommandTarget::OnRangeOfInterest()
{
    RememberBoth(ID_THERMO_RANGE_OF_INTEREST);
    ThermoDoc* doc = GetDocument();
    if (!doc)
        return;
    AnaObject* object = GetActiveObject();
    // An active object that is not an area is passed as null, just like no object at all. The cast
    // adds a second guard: an area that is no AnaHistObj also arrives as null.
    RunDialogRangeOI(doc->GetAnaObjectOwner(), IsAreaObject(object) ? dynamic_cast<AnaHistObj*>(object) : nullptr,
                     m_view);
}

void ThermoCommandTarget::OnUpdateRangeOfInterest(CCmdUI* ui)
{
    AnaObject* object = GetActiveObject();
    ui->Enable(GetDocument() && (!object || IsAreaObject(object)));
}

void ThermoCommandTarget::OnAlarmRange()
{
    // Only the object member is set here, as the handler needs an active object and does nothing
    // for the image.
    m_lastObjectMenuCommand = ID_THERMO_ALARM_RANGE;
    ThermoDoc* doc = GetDocument();
    AnaObject* object = GetActiveObject();
    if (!doc || !object)
        return;
    // A label has no range of its own to edit, so the object it belongs to takes its place for the
    // range, the caption and the dialog position. A label without such an object ends the command.
    if (IsLabelObject(object))
    {
        object = GetLabeledObject(*doc->GetAnalysisObjects(), object);
        if (!object)
            return;
    }
    // The object takes the edited copy only on OK (and tells its owner).
    CAlarmRange range = object->GetAlarmRange();
    AnalysisObjectDialogPosition position(doc, object);
    CDialogKaloAlarmRange dialog(m_view, doc->GetThermo(), range, GetObjectCaption(object, true), &position);
    if (dialog.DoModal() == IDOK)
        object->SetAlarmRange(range);
}

void ThermoCommandTarget::OnUpdateAlarmRange(CCmdUI* ui)
{
    AnaObject* object = GetActiveObject();
    // Unlike the commands that also accept the image, this one is greyed when no object is active
    // and offered for labels, which the handler resolves to their object.
    ui->Enable(IsMeasurableObject(object) || IsLabelObject(object));
}

void ThermoCommandTarget::OnAdaptiveEmissivity()
{
    ThermoDoc* doc = GetDocument();
    if (!doc)
        return;
    EditDynamicEmissivity(doc, GetActiveObject());
}

void ThermoCommandTarget::OnUpdateAdaptiveEmissivity(CCmdUI* ui)
{
    AnaObject* object = GetActiveObject();
    // Four conditions meet here: a document, a target that is the image or measurable, an analysis
    // that is not locked, and an image type with editable correction parameters. The last also
    // fails for difference images, since these are not radiometric.
    ui->Enable(GetDocument() && IsNoneOrMeasurable() && !IsAnalysisLocked(object) &&
               IsWithTemperatureCompensation(GetThermo()));
}

void ThermoCommandTarget::OnLoadEmissivityMap()
{
    if (ThermoDoc* doc = GetDocument())
        EmisMap(doc).Load();
}

void ThermoCommandTarget::OnUpdateLoadEmissivityMap(CCmdUI* ui)
{
    // Loading is barred only while automation is active, whereas saving, below, asks for analysis
    // mode. Both need calibrated temperatures, so a difference image offers neither.
    ui->Enable(!IsAutomationModeActive() && IsRadiometricThermogram(GetThermo()));
}

void ThermoCommandTarget::OnSaveEmissivityMap()
{
    if (ThermoDoc* doc = GetDocument())
        EmisMap(doc).Save();
}

void ThermoCommandTarget::OnUpdateSaveEmissivityMap(CCmdUI* ui)
{
    ui->Enable(IsAnalysisMode() && IsRadiometricThermogram(GetThermo()));
}

// ---------------------------------------------------------------------------------------------------
// Analysis and tools commands

void ThermoCommandTarget::OnHotColdSpots()
{
    m_lastImageMenuCommand = ID_THERMO_HOT_COLD_SPOTS;
    if (ThermoDoc* doc = GetDocument())
        ExtremaDialog(doc, m_view).DoModal();
}

void ThermoCommandTarget::OnHideShowObjects()
{
    if (ThermoDoc* doc = GetDocument())
        UnhideObjectsDialog(doc, m_view).DoModal();
}

void ThermoCommandTarget::OnOpenCollection()
{
    // The view's frame is handed over for the file commands, or null when there is no view. The
    // helper exists only for the length of this statement, as in the save command below.
    if (ThermoDoc* doc = GetDocument())
        ThermoDocFileCommands(doc, m_view ? m_view->GetParentFrame() : nullptr).OpenCollection();
}

void ThermoCommandTarget::OnSaveCollection()
{
    if (ThermoDoc* doc = GetDocument())
        ThermoDocFileCommands(doc, m_view ? m_view->GetParentFrame() : nullptr).SaveCollectionAs();
}

void ThermoCommandTarget::OnNotationsSet()
{
    ThermoDoc* doc = GetDocument();
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    // The briefcase belongs to the main frame, so a main window of another class leaves it null
    // and the command does nothing.
    NotationsBriefcase* briefcase = main ? main->GetNotationsBriefcase() : nullptr;
    if (doc && briefcase)
        ShowNotationsSetDialog(briefcase, doc->GetImagePath());
}

void ThermoCommandTarget::OnUpdateNotationsSet(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    // The set is offered for workflow type 0 only, while the sequence statistics above ask for
    // type 1; the two commands are never enabled together.
    ui->Enable(doc && doc->GetWorkflow()->GetType() == 0);
}

void ThermoCommandTarget::OnObjectCommand(UINT id)
{
    ThermoDoc* doc = GetDocument();
    AnaObject* object = GetActiveObject();
    if (!doc || !object)
        return;
    ThermoView* view = GetThermoView();
    // Type and index are noted before the command runs, because the object pointer may no longer
    // be valid afterwards and must not be used after ExecuteCommand.
    const int type = object->GetType();
    const int index = object->GetIndex();
    // The object is redrawn once in its old state and once in its new one, so that a command that
    // moves or reshapes it refreshes both places. If the command removed it, the second redraw is
    // left out.
    ThermoView::RedrawObject(view, object, false);
    object->ExecuteCommand(id);
    // The command may have replaced the object.
    if (AnaObject* again = FindObjectById(*doc->GetAnalysisObjects(), type, index))
        ThermoView::RedrawObject(view, again, true);
}

// The range entries send every id between their two ends to one handler, so the ids have to be
// numbered consecutively and in this order. Where a range names the same id twice, as for the
// binary and Matlab exports, it serves to reach a handler that takes the id as argument, which a
// plain ON_COMMAND does not pass. Commands without an update entry, such as the image info, are by
// default enabled by MFC because a handler exists.
BEGIN_MESSAGE_MAP(ThermoCommandTarget, CCmdTarget)
// File and edit
ON_COMMAND(ID_THERMO_SAVE_CHANGES, OnSaveChanges)
ON_UPDATE_COMMAND_UI(ID_THERMO_SAVE_CHANGES, OnUpdateSaveChanges)
ON_COMMAND(ID_THERMO_SAVE_IMAGE_AS, OnSaveImageAs)
ON_UPDATE_COMMAND_UI(ID_THERMO_SAVE_IMAGE_AS, OnUpdateSaveImageAs)
ON_UPDATE_COMMAND_UI(ID_THERMO_PRINT_DIRECT, OnUpdateAnalysisMode)
ON_UPDATE_COMMAND_UI(ID_THERMO_PRINT, OnUpdateAnalysisMode)
ON_COMMAND(ID_THERMO_UNDO, OnUndo)
ON_UPDATE_COMMAND_UI(ID_THERMO_UNDO, OnUpdateUndo)
ON_COMMAND(ID_THERMO_REDO, OnRedo)
ON_UPDATE_COMMAND_UI(ID_THERMO_REDO, OnUpdateRedo)
ON_COMMAND(ID_THERMO_COPY_WITH_DETAILS, OnCopyWithDetails)
ON_COMMAND_EX(ID_THERMO_EXPORT, OnExport)
// View
ON_COMMAND_RANGE(ID_THERMO_ZOOM_IN, ID_THERMO_STANDARD_ZOOM, OnZoom)
ON_UPDATE_COMMAND_UI_RANGE(ID_THERMO_ZOOM_IN, ID_THERMO_STANDARD_ZOOM, OnUpdateZoom)
ON_COMMAND(ID_THERMO_AUTO_SCROLL, OnAutoScroll)
ON_UPDATE_COMMAND_UI(ID_THERMO_AUTO_SCROLL, OnUpdateAutoScroll)
ON_COMMAND_RANGE(ID_THERMO_ROTATE_RIGHT, ID_THERMO_FLIP_VERTICAL, OnTransform)
ON_UPDATE_COMMAND_UI(ID_THERMO_ORIGINAL_ORIENTATION, OnUpdateOriginalOrientation)
ON_COMMAND(ID_THERMO_FUSION, OnFusion)
ON_UPDATE_COMMAND_UI(ID_THERMO_FUSION, OnUpdateFusion)
ON_COMMAND(ID_THERMO_IMAGE_INFO, OnImageInfo)
ON_COMMAND(ID_THERMO_3D_VIEW, On3DView)
ON_UPDATE_COMMAND_UI(ID_THERMO_3D_VIEW, OnUpdate3DView)
ON_COMMAND(ID_THERMO_PLAY_SOUND, OnPlaySound)
ON_UPDATE_COMMAND_UI(ID_THERMO_PLAY_SOUND, OnUpdatePlaySound)
ON_COMMAND(ID_THERMO_RECORD_SOUND, OnRecordSound)
ON_UPDATE_COMMAND_UI(ID_THERMO_RECORD_SOUND, OnUpdateAnalysisMode)
// Sequence
ON_COMMAND(ID_THERMO_NEXT_FRAME, OnNextFrame)
ON_UPDATE_COMMAND_UI(ID_THERMO_NEXT_FRAME, OnUpdateNextFrame)
ON_COMMAND(ID_THERMO_PREVIOUS_FRAME, OnPreviousFrame)
ON_UPDATE_COMMAND_UI(ID_THERMO_PREVIOUS_FRAME, OnUpdatePreviousFrame)
ON_COMMAND(ID_THERMO_EDIT_SEQUENCE, OnEditSequence)
ON_UPDATE_COMMAND_UI(ID_THERMO_EDIT_SEQUENCE, OnUpdateAnalysisMode)
ON_COMMAND(ID_THERMO_AGGREGATE, OnAggregate)
ON_UPDATE_COMMAND_UI(ID_THERMO_AGGREGATE, OnUpdateAggregate)
ON_COMMAND(ID_THERMO_EXPORT_NATIVE, OnExportNative)
ON_UPDATE_COMMAND_UI(ID_THERMO_EXPORT_NATIVE, OnUpdateExportNative)
ON_COMMAND_RANGE(ID_THERMO_EXPORT_PNG, ID_THERMO_EXPORT_JPEG, OnExportImages)
ON_UPDATE_COMMAND_UI_RANGE(ID_THERMO_EXPORT_PNG, ID_THERMO_EXPORT_JPEG, OnUpdateAnalysisMode)
ON_COMMAND(ID_THERMO_EXPORT_AVI, OnExportAvi)
ON_UPDATE_COMMAND_UI(ID_THERMO_EXPORT_AVI, OnUpdateAnalysisMode)
ON_COMMAND_RANGE(ID_THERMO_EXPORT_ASCII, ID_THERMO_EXPORT_CSV, OnExportImages)
ON_UPDATE_COMMAND_UI_RANGE(ID_THERMO_EXPORT_ASCII, ID_THERMO_EXPORT_CSV, OnUpdateAnalysisMode)
ON_COMMAND_RANGE(ID_THERMO_EXPORT_BINARY, ID_THERMO_EXPORT_BINARY, OnExportImages)
ON_UPDATE_COMMAND_UI(ID_THERMO_EXPORT_BINARY, OnUpdateAnalysisMode)
ON_COMMAND_RANGE(ID_THERMO_EXPORT_MATLAB, ID_THERMO_EXPORT_MATLAB, OnExportImages)
ON_UPDATE_COMMAND_UI(ID_THERMO_EXPORT_MATLAB, OnUpdateExportMatlab)
ON_COMMAND(ID_THERMO_SEQUENCE_STATISTICS, OnSequenceStatistics)
ON_UPDATE_COMMAND_UI(ID_THERMO_SEQUENCE_STATISTICS, OnUpdateSequenceStatistics)
// Temperature
ON_COMMAND(ID_THERMO_COMPENSATE, OnCompensate)
ON_UPDATE_COMMAND_UI(ID_THERMO_COMPENSATE, OnUpdateCompensate)
ON_COMMAND(ID_THERMO_TEMPERATURE_OFFSET, OnTemperatureOffset)
ON_UPDATE_COMMAND_UI(ID_THERMO_TEMPERATURE_OFFSET, OnUpdateNoneOrMeasurable)
ON_COMMAND_RANGE(ID_THERMO_AVERAGING_1, ID_THERMO_AVERAGING_5, OnAveraging)
ON_UPDATE_COMMAND_UI_RANGE(ID_THERMO_AVERAGING_1, ID_THERMO_AVERAGING_5, OnUpdateAveraging)
ON_COMMAND(ID_THERMO_FILTERS, OnFilters)
ON_UPDATE_COMMAND_UI(ID_THERMO_FILTERS, OnUpdateNoneOrMeasurable)
ON_COMMAND(ID_THERMO_SUBTRACTION, OnSubtraction)
ON_UPDATE_COMMAND_UI(ID_THERMO_SUBTRACTION, OnUpdateNoneOrMeasurable)
ON_COMMAND(ID_THERMO_CHANGE_CALIBRATION, OnChangeCalibration)
ON_UPDATE_COMMAND_UI(ID_THERMO_CHANGE_CALIBRATION, OnUpdateChangeCalibration)
ON_COMMAND(ID_THERMO_REFERENCE_TEMPERATURE, OnReferenceTemperature)
ON_COMMAND(ID_THERMO_DEW_POINT, OnDewPoint)
ON_UPDATE_COMMAND_UI(ID_THERMO_DEW_POINT, OnUpdateTemperatureSupported)
ON_COMMAND(ID_THERMO_RANGE_OF_INTEREST, OnRangeOfInterest)
ON_UPDATE_COMMAND_UI(ID_THERMO_RANGE_OF_INTEREST, OnUpdateRangeOfInterest)
ON_COMMAND(ID_THERMO_ALARM_RANGE, OnAlarmRange)
ON_UPDATE_COMMAND_UI(ID_THERMO_ALARM_RANGE, OnUpdateAlarmRange)
ON_COMMAND(ID_THERMO_ADAPTIVE_EMISSIVITY, OnAdaptiveEmissivity)
ON_UPDATE_COMMAND_UI(ID_THERMO_ADAPTIVE_EMISSIVITY, OnUpdateAdaptiveEmissivity)
ON_COMMAND(ID_THERMO_LOAD_EMISSIVITY_MAP, OnLoadEmissivityMap)
ON_UPDATE_COMMAND_UI(ID_THERMO_LOAD_EMISSIVITY_MAP, OnUpdateLoadEmissivityMap)
ON_COMMAND(ID_THERMO_SAVE_EMISSIVITY_MAP, OnSaveEmissivityMap)
ON_UPDATE_COMMAND_UI(ID_THERMO_SAVE_EMISSIVITY_MAP, OnUpdateSaveEmissivityMap)
// Analysis and tools
ON_COMMAND(ID_THERMO_HOTTEST_SPOT, OnHottestSpot)
ON_UPDATE_COMMAND_UI(ID_THERMO_HOTTEST_SPOT, OnUpdateHottestSpot)
ON_COMMAND(ID_THERMO_HOT_COLD_SPOTS, OnHotColdSpots)
ON_COMMAND(ID_THERMO_HIDE_SHOW_OBJECTS, OnHideShowObjects)
ON_COMMAND(ID_THERMO_OPEN_COLLECTION, OnOpenCollection)
ON_COMMAND(ID_THERMO_SAVE_COLLECTION, OnSaveCollection)
ON_COMMAND(ID_THERMO_NOTATIONS_SET, OnNotationsSet)
ON_UPDATE_COMMAND_UI(ID_THERMO_NOTATIONS_SET, OnUpdateNotationsSet)
// Context menus only
ON_COMMAND_RANGE(ID_THERMO_PIXEL_TEMPERATURE, ID_THERMO_PIXEL_DIGITAL_COUNTS, OnPixelValue)
ON_UPDATE_COMMAND_UI_RANGE(ID_THERMO_PIXEL_TEMPERATURE, ID_THERMO_PIXEL_DIGITAL_COUNTS, OnUpdatePixelValue)
ON_COMMAND_RANGE(ID_THERMO_OBJECT_COMMAND_FIRST, ID_THERMO_OBJECT_COMMAND_LAST, OnObjectCommand)
END_MESSAGE_MAP()
} // namespace quarnet
