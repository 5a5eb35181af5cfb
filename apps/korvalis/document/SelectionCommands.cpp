/*
 * Carries out the commands for a document's analysis objects: select, copy, cut, paste, delete,
 * hide, disconnect, group and label. HandleSelectionCommand is the entry; IsEnabled answers both
 * the menu's update request and the test before Run, so both follow the same rules.
 * CollectDeleteList and HideList serve the test and the action alike, which keeps the two in step.
 * Deleted, pasted and hidden objects are entered in the undo history. ShowSelectionContextMenu
 * stores the clicked point in the context, from where a later paste at a point takes it.
 */
#include "korvalis/document/SelectionCommands.h"

#include "afx/CmdTarget.h"
#include "afx/Menu.h"
#include "afx/WinApp.h"
#include "basalt/DisplayMenu.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnaClipRectObj.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/ObjectClipboard.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/reports/DialogClipImage.h"
#include "korvalis/reports/ImageExporter.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/KorvalisResources.h"

#include <algorithm>
#include <list>

namespace quarnet
{
namespace
{
// Popups of the context-menu resource and the command that the view's own items follow.
constexpr int kImagePopup = 0;
constexpr int kObjectPopup = 16;
constexpr UINT kImageMenuAnchor = ID_THERMO_HIDE_SHOW_OBJECTS;
constexpr UINT kObjectMenuAnchor = ID_SELECTION_UNGROUP;
// The label's own command that opens its properties dialog.
constexpr UINT kLabelPropertiesCommand = 1015;

// Null without a document. IsEnabled and Run stop there, and the command functions below count on
// that test.
AnalysisObjects* ObjectsOf(const SelectionCommandContext& context)
{
    return context.document ? context.document->GetAnalysisObjects() : nullptr;
}

ThermoView* ViewOf(const SelectionCommandContext& context)
{
    if (context.view)
        return context.view;
    return context.document ? dynamic_cast<ThermoView*>(context.document->GetView()) : nullptr;
}

void Redraw(ThermoView* view, const std::vector<AnaObject*>& objects, bool now)
{
    ThermoView::RedrawObjects(view, std::list<AnaObject*>(objects.begin(), objects.end()), now);
}

void RedrawSelection(ThermoView* view, const AnalysisObjects& objects, bool now)
{
    Redraw(view, objects.GetSelection(), now);
}

// Undo records of added and deleted objects.
void RecordAdded(ThermoDoc* document, const std::vector<AnaObject*>& objects)
{
    document->GetUndoHistory()->AddObjectsNew(objects);
}

void RecordDeleted(ThermoDoc* document, const std::vector<AnaObject*>& objects)
{
    document->GetUndoHistory()->AddObjectsDeleted(objects);
}

std::vector<AnaObject*> SelectionWithoutLabels(const AnalysisObjects& objects)
{
    std::vector<AnaObject*> list = objects.GetSelection();
    AnalysisObjects::RemoveLabels(list);
    return list;
}

// The selection that Hide works on: no labels, no reference-temperature marker.
std::vector<AnaObject*> HideList(const AnalysisObjects& objects)
{
    std::vector<AnaObject*> list = SelectionWithoutLabels(objects);
    // Only this one marker is taken out; without one the pointer is null and erase finds nothing.
    const AnaObject* reference = FindActiveOrFirst(objects, [](const AnaObject* o) { return IsReferenceObject(o); });
    std::erase(list, reference);
    return list;
}

bool IsClipRect(const AnaObject* object)
{
    return object && object->GetType() == e_ClipRect;
}

bool CanCopy(const AnalysisObjects& objects)
{
    const AnaObject* active = objects.GetActiveObject();
    // No active object is allowed because Copy can then offer the picture. A clip rectangle passes
    // without the copyable state, since it copies itself.
    return !active || IsClipRect(active) || active->TestState(AnaObject::e_StateCopyable);
}

bool CanGroup(const AnalysisObjects& objects)
{
    // Labels do not count towards the two: a spot selected with its label cannot be grouped. A
    // selection that already is one group is refused.
    return SelectionWithoutLabels(objects).size() >= 2 && !objects.IsOneGroup(objects.GetSelection());
}

bool CanCreateLabel(const AnalysisObjects& objects)
{
    AnaObject* active = objects.GetActiveObject();
    return active && active->CanBeLabeled() && !objects.FindLabel(active);
}

bool CanDisconnect(const AnalysisObjects& objects)
{
    const AnaObject* active = objects.GetActiveObject();
    // The active object alone decides, although Disconnect then works through the whole selection.
    return active && HasLinks(active, objects.GetObjects());
}

// The family test of the family deletes.
bool InFamily(UINT id, const AnaObject* object)
{
    const int base = GetAnaObjectBaseType(object->GetType());
    switch (id)
    {
    case ID_SELECTION_DELETE_SPOTS:
        return base == e_Point;
    case ID_SELECTION_DELETE_LINES:
        return base == e_ProfLine;
    case ID_SELECTION_DELETE_AREAS:
        return base == e_HistRect;
    case ID_SELECTION_DELETE_RULERS:
        return base == e_Ruler;
    case ID_SELECTION_DELETE_MEASURES:
        return base == e_MeasureLine;
    case ID_SELECTION_DELETE_DRAWINGS:
        return base == e_DrawArrow;
    default:
        return false;
    }
}

bool IsDeleteCommand(UINT id)
{
    // Relies on no foreign command lying between DELETE_ALL and DELETE_DRAWINGS: an id numbered in
    // between would count as a delete.
    return id == ID_SELECTION_DELETE || (id >= ID_SELECTION_DELETE_ALL && id <= ID_SELECTION_DELETE_DRAWINGS);
}

// ---- delete, select all ----

void DeleteList(SelectionCommandContext& context, const std::vector<AnaObject*>& list)
{
    ThermoDoc* document = context.document;
    ThermoView* view = ViewOf(context);
    if (!document || !document->GetView() || list.empty())
        return;
    AnalysisObjects* objects = document->GetAnalysisObjects();
    // Area and undo record are taken while the objects are still in the document; after
    // RemoveObjects only the area is left to refresh by.
    const DirtyArea area = document->CollectDirtyArea(list);
    RecordDeleted(document, list);
    Redraw(view, list, false);
    objects->RemoveObjects(list, true);
    if (objects->GetCount() > 0)
    {
        RedrawSelection(view, *objects, false);
        // Deleting leaves the first remaining object active. An emptied document has no index 0
        // and skips the step.
        objects->SetActiveObject(objects->GetAt(0), true, true);
    }
    document->RefreshArea(area, {});
    document->SetModifiedFlag(TRUE);
    RedrawSelection(view, *objects, true);
}

void SelectAll(SelectionCommandContext& context)
{
    AnalysisObjects* objects = ObjectsOf(context);
    ThermoView* view = ViewOf(context);
    RedrawSelection(view, *objects, false);
    objects->SelectAll();
    RedrawSelection(view, *objects, true);
}

// ---- clipboard ----

void CopyPicture(ThermoDoc* document)
{
    CDialogClipImage dialog(3);
    if (dialog.DoModal() != IDOK)
        return;
    ImageExporter(document, 1).CopyToClipboard(dialog.GetPlacement(), dialog.GetClipFormat(), dialog.GetIncludeScale());
}

void Copy(SelectionCommandContext& context)
{
    AnalysisObjects* objects = ObjectsOf(context);
    const std::vector<AnaObject*>& selection = objects->GetSelection();
    if (selection.empty())
    {
        CopyPicture(context.document);
        return;
    }
    AnaObject* active = objects->GetActiveObject();
    // An active clip rectangle is copied by itself, and the other selected objects are left out.
    if (IsClipRect(active))
    {
        if (auto* clip = dynamic_cast<AnaClipRectObj*>(active))
            clip->CopyToClipboard();
        return;
    }
    // The active object goes first, because a paste at a point puts the first object's centre
    // there and FinishPaste makes the first one active. Its copyable state was tested by CanCopy,
    // so only the others are tested here.
    std::vector<AnaObject*> list;
    if (active)
        list.push_back(active);
    for (AnaObject* object : selection)
        if (object != active && object->TestState(AnaObject::e_StateCopyable))
            list.push_back(object);
    CopyObjectsToClipboard(list);
}

void Paste(SelectionCommandContext& context, bool inPlace)
{
    CPoint point = context.contextPoint;
    // contextPoint is in client coordinates and the paste wants view coordinates; the local copy
    // leaves the context as it was. A paste in place does not go by the point.
    if (ThermoView* view = ViewOf(context); view && !inPlace)
        view->ClientToView(static_cast<POINT&>(point));
    const std::vector<AnaObject*> pasted = PasteObjectsFromClipboard(context.document, inPlace, point);
    FinishPaste(context.document, ViewOf(context), pasted);
}

// ---- hide, disconnect, group ----

void Hide(SelectionCommandContext& context)
{
    ThermoDoc* document = context.document;
    AnalysisObjects* objects = document->GetAnalysisObjects();
    std::vector<AnaObject*> list = HideList(*objects);
    if (list.empty())
        return;
    // The labels that HideList took out come back here, so that they vanish together with their
    // objects, while a selection of labels alone hides nothing.
    objects->AddLabels(list);
    UndoHistory* undo = document->GetUndoHistory();
    // The change must lie between Begin and End, so that the history sees the objects both before
    // and after it.
    undo->BeginObjectChange(list);
    for (AnaObject* object : list)
        object->SetHidden(true);
    undo->EndObjectChange(true);
    Redraw(ViewOf(context), list, false);
    document->SetModifiedFlag(TRUE);
    // Hidden objects do not stay active; the message with a null object tells the listeners that
    // there is no current object.
    objects->SetActiveObject(nullptr, true, false);
    document->SendAppMessage(AppMsg::CurrentObjectChanged, 0, nullptr);
}

void Disconnect(SelectionCommandContext& context)
{
    ThermoDoc* document = context.document;
    AnalysisObjects* objects = document->GetAnalysisObjects();
    ThermoView* view = ViewOf(context);
    const std::vector<AnaObject*> selection = objects->GetSelection();
    for (AnaObject* object : selection)
    {
        // Both directions are collected before UnlinkFromAll, as the links are gone afterwards.
        const std::vector<AnaObject*> targets = object->GetLinkedObjects();
        std::vector<AnaObject*> sources;
        CollectObjectsLinkingTo(object, objects->GetObjects(), sources);
        ThermoView::RedrawObject(view, object, false);
        UnlinkFromAll(object, objects->GetObjects());
        for (AnaObject* target : targets)
        {
            // A link is reported as a pair: 0 with the object that held the link, 1 with the one
            // it pointed to. A link between two selected objects is reported once, because the
            // first pass has already cut it.
            document->SendAppMessage(AppMsg::ObjectsDisconnected, 0, object);
            document->SendAppMessage(AppMsg::ObjectsDisconnected, 1, target);
        }
        for (AnaObject* source : sources)
        {
            document->SendAppMessage(AppMsg::ObjectsDisconnected, 0, source);
            document->SendAppMessage(AppMsg::ObjectsDisconnected, 1, object);
        }
    }
    document->SetModifiedFlag(TRUE);
}

void Group(SelectionCommandContext& context, bool group)
{
    ThermoDoc* document = context.document;
    AnalysisObjects* objects = document->GetAnalysisObjects();
    ThermoView* view = ViewOf(context);
    RedrawSelection(view, *objects, false);
    objects->SetGroup(objects->GetSelection(), group);
    if (!group)
        objects->Select(objects->GetActiveObject(), true);
    RedrawSelection(view, *objects, true);
    // The group numbers are stored with the objects: a grouping is a change to save.
    document->SetModifiedFlag(TRUE);
}

// ---- the command table ----

bool IsEnabled(SelectionCommandContext& context, UINT id)
{
    AnalysisObjects* objects = ObjectsOf(context);
    if (!objects)
        return false;
    // Asks for the very list that Run would delete, so the command is offered only when something
    // would go.
    if (IsDeleteCommand(id))
        return !CollectDeleteList(*objects, id).empty();
    switch (id)
    {
    case ID_SELECTION_SELECT_ALL:
        return objects->GetCount() > 0;
    case ID_SELECTION_COPY:
        return CanCopy(*objects);
    case ID_SELECTION_CUT:
        return CanCopy(*objects) && !CollectDeleteList(*objects, ID_SELECTION_DELETE).empty();
    case ID_SELECTION_PASTE:
    case ID_SELECTION_PASTE_AT_POINT:
        return IsObjectClipboardAvailable();
    case ID_SELECTION_HIDE:
        return !HideList(*objects).empty();
    case ID_SELECTION_DISCONNECT:
        return CanDisconnect(*objects);
    case ID_SELECTION_GROUP:
        return CanGroup(*objects);
    case ID_SELECTION_UNGROUP:
        return objects->IsOneGroup(objects->GetSelection());
    case ID_SELECTION_CREATE_LABEL:
        return CanCreateLabel(*objects);
    default:
        return false;
    }
}

void Run(SelectionCommandContext& context, UINT id)
{
    AnalysisObjects* objects = ObjectsOf(context);
    if (!objects)
        return;
    if (IsDeleteCommand(id))
    {
        DeleteList(context, CollectDeleteList(*objects, id));
        return;
    }
    switch (id)
    {
    case ID_SELECTION_SELECT_ALL:
        SelectAll(context);
        break;
    case ID_SELECTION_COPY:
        Copy(context);
        break;
    case ID_SELECTION_CUT:
        // Copied first, since the records are written from the objects that are deleted next.
        Copy(context);
        DeleteList(context, CollectDeleteList(*objects, ID_SELECTION_DELETE));
        break;
    case ID_SELECTION_PASTE:
        Paste(context, true);
        break;
    case ID_SELECTION_PASTE_AT_POINT:
        Paste(context, false);
        break;
    case ID_SELECTION_HIDE:
        Hide(context);
        break;
    case ID_SELECTION_DISCONNECT:
        Disconnect(context);
        break;
    case ID_SELECTION_GROUP:
        Group(context, true);
        break;
    case ID_SELECTION_UNGROUP:
        Group(context, false);
        break;
    case ID_SELECTION_CREATE_LABEL:
        CreateObjectLabel(context.document, ViewOf(context), objects->GetActiveObject(), true);
        break;
    default:
        break;
    }
}

// Must name the same commands as IsEnabled and Run: one missing here is turned away by
// HandleSelectionCommand before either is asked.
bool IsSelectionCommandIdImpl(UINT id)
{
    switch (id)
    {
    case ID_SELECTION_SELECT_ALL:
    case ID_SELECTION_COPY:
    case ID_SELECTION_CUT:
    case ID_SELECTION_PASTE:
    case ID_SELECTION_PASTE_AT_POINT:
    case ID_SELECTION_HIDE:
    case ID_SELECTION_DISCONNECT:
    case ID_SELECTION_GROUP:
    case ID_SELECTION_UNGROUP:
    case ID_SELECTION_CREATE_LABEL:
        return true;
    default:
        return IsDeleteCommand(id);
    }
}

// ---- context menu ----

// Deletes the item and a separator it leaves doubled or at an end of the menu.
void DeleteMenuClever(CMenu* menu, UINT id)
{
    if (!menu->DeleteMenu(id, MF_BYCOMMAND))
        return;
    // Runs over the whole menu and reads the count anew, as it shrinks. A separator answers with
    // id 0. From Copy, separator, separator, Paste the loop drops the first separator, since the
    // next item is one too, and keeps the second.
    for (int i = 0; i < static_cast<int>(menu->GetMenuItemCount()); ++i)
    {
        if (menu->GetMenuItemID(i) != 0)
            continue;
        const int count = static_cast<int>(menu->GetMenuItemCount());
        const bool atEnd = i == 0 || i == count - 1;
        const bool doubled = i + 1 < count && menu->GetMenuItemID(i + 1) == 0;
        if (atEnd || doubled)
        {
            menu->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
            // Step back, so that the item which moved up into this position is tested as well.
            --i;
        }
    }
}

// The commands the object offers itself, after a separator at the end of the menu.
void AppendObjectCommands(CMenu* menu, AnaObject* object)
{
    bool first = true;
    for (UINT id = ID_THERMO_OBJECT_COMMAND_FIRST; id <= ID_THERMO_OBJECT_COMMAND_LAST; ++id)
    {
        CString key, text;
        UINT flags = 0;
        // Commands that are not offered or are greyed are left out, not shown disabled. The
        // separator waits for the first accepted command, so an object without commands adds
        // nothing.
        if (!object->GetCommandInfo(id, key, text, flags) || (flags & (MF_GRAYED | MF_DISABLED)))
            continue;
        if (first)
            menu->AppendMenu(MF_SEPARATOR);
        first = false;
        menu->AppendMenu(MF_STRING | (flags & MF_CHECKED), id, TranslateText(key, text));
    }
}
} // namespace

std::vector<AnaObject*> CollectDeleteList(const AnalysisObjects& objects, UINT id)
{
    std::vector<AnaObject*> list;
    // The branches below filter by CanEdit; an id outside all three gives an empty list, which
    // IsEnabled reports as disabled.
    const auto deletable = [&objects](const AnaObject* o) { return objects.CanEdit(o); };
    if (id == ID_SELECTION_DELETE)
        AnalysisObjects::FilterObjects(objects.GetSelection(), deletable, list);
    else if (id == ID_SELECTION_DELETE_ALL)
        objects.CollectObjects(list, deletable);
    else if (id >= ID_SELECTION_DELETE_SPOTS && id <= ID_SELECTION_DELETE_DRAWINGS)
    {
        objects.CollectObjects(list, [&](const AnaObject* o) { return InFamily(id, o) && objects.CanEdit(o); });
        // Added after the family filter, so that labels go with the deleted objects whatever their
        // own type.
        objects.AddLabels(list);
    }
    return list;
}

void FinishPaste(ThermoDoc* document, ThermoView* view, const std::vector<AnaObject*>& pasted)
{
    if (!document || pasted.empty())
        return;
    AnalysisObjects* objects = document->GetAnalysisObjects();
    document->RefreshArea(document->CollectDirtyArea(pasted), {});
    // Counts down, so the first object is reported last and alone with 0: three objects give 1, 1,
    // 0. The size_t index is tested before it is lowered, so the loop ends at 0.
    for (size_t i = pasted.size(); i-- > 0;)
        document->SendAppMessage(AppMsg::ObjectAdded, i == 0 ? 0 : 1, pasted[i]);
    RecordAdded(document, pasted);
    document->SetModifiedFlag(TRUE);
    RedrawSelection(view, *objects, false);
    objects->SetSelection({});
    // Stops above index 0, because the first object is made active after the others are selected;
    // for three objects this selects 2 and 1, for one object none.
    for (size_t i = pasted.size(); i-- > 1;)
        objects->SetSelected(pasted[i], true);
    objects->SetActiveObject(pasted.front(), false, true);
    Redraw(view, pasted, false);
    if (view)
        view->ScrollObjectIntoView(pasted.front());
}

bool IsSelectionCommandId(UINT id)
{
    return IsSelectionCommandIdImpl(id);
}

// True means that the command was consumed, also when it was disabled; false leaves foreign ids
// and other notification codes to the caller.
bool HandleSelectionCommand(SelectionCommandContext& context, UINT id, int code, void* extra)
{
    if (!IsSelectionCommandId(id))
        return false;
    if (code == static_cast<int>(CN_UPDATE_COMMAND_UI))
    {
        if (auto* ui = static_cast<CCmdUI*>(extra))
            ui->Enable(IsEnabled(context, id) ? TRUE : FALSE);
        return true;
    }
    if (code != CN_COMMAND)
        return false;
    // A command that arrives while it is disabled (a key of the accelerator table) does nothing.
    if (IsEnabled(context, id))
        Run(context, id);
    return true;
}

AnaObject* CreateObjectLabel(ThermoDoc* document, ThermoView* view, AnaObject* object, bool openDialog, bool recordUndo)
{
    if (!document || !object)
        return nullptr;
    AnalysisObjects* objects = document->GetAnalysisObjects();
    // The menu command has passed the label rules in IsEnabled, but another caller may not have;
    // Contains also refuses an object that is not in this document.
    if (!objects->Contains(object) || !object->CanBeLabeled() || objects->FindLabel(object))
        return nullptr;
    // Made for the object (its labelable values, placed where the object wants it) and attached.
    AnaLabelObj* label = CreateLabel(object);
    if (!label)
        return nullptr;
    label->OnAdded();
    objects->AddObject(label);
    document->RefreshArea(document->CollectDirtyArea({label}), {});
    document->SendAppMessage(AppMsg::ObjectAdded, 0, label);
    if (recordUndo)
        RecordAdded(document, {label});
    RedrawSelection(view, *objects, false);
    objects->Select(object, true);
    RedrawSelection(view, *objects, true);
    document->SetModifiedFlag(TRUE);
    if (openDialog)
    {
        // The label's properties, placed by the view; a label hidden there is gone after OK.
        label->ExecuteCommand(kLabelPropertiesCommand);
        if (!objects->Contains(label))
            return nullptr;
    }
    return label;
}

void ShowSelectionContextMenu(SelectionCommandContext& context, CPoint screenPoint)
{
    ThermoDoc* document = context.document;
    ThermoView* view = ViewOf(context);
    if (!document || !view || !view->GetSafeHwnd())
        return;
    CPoint point = screenPoint;
    // Windows gives -1, -1 when the menu is opened from the keyboard; the menu then opens at the
    // centre of the view.
    if (point.x == -1 && point.y == -1)
    {
        CRect rect;
        view->GetWindowRect(&rect);
        point = rect.CenterPoint();
    }
    CPoint client = point;
    view->ScreenToClient(&client);
    context.contextPoint = client;

    AnaObject* object = document->GetAnalysisObjects()->GetActiveObject();
    // The popup belongs to this resource, so the resource must live until the menu has been
    // tracked.
    CMenu resource;
    if (!resource.LoadMenu(kContextMenuId))
        return;
    CMenu* menu = resource.GetSubMenu(object ? kObjectPopup : kImagePopup);
    if (!menu)
        return;
    CTranslatorCSV::Instance().TranslateMenu(menu);
    if (object)
    {
        AppendObjectCommands(menu, object);
        // Only lines and areas keep the export item. Removing it after the object's commands were
        // appended lets the separator clean-up cover those too.
        if (!IsLineObject(object) && !IsAreaObject(object))
            DeleteMenuClever(menu, ID_THERMO_EXPORT);
    }
    ThermoCommandTarget& target = view->GetCommandTarget();
    ThermoCommandTarget::AddContextMenuCommands(document, menu, &resource,
                                                object ? kObjectMenuAnchor : kImageMenuAnchor, object);
    menu->SetDefaultItem(target.GetDefaultCommand(object));
    // Without a main window the view itself serves as the owner.
    CWnd* owner = AfxGetMainWnd() ? AfxGetMainWnd() : view;
    TrackContextMenu(*menu, TPM_RIGHTBUTTON, point, view, owner);
}
} // namespace quarnet
