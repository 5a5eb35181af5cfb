#pragma once
// The edit and object commands every mouse tool of the thermogram view answers: select all, the
// deletes (selection, all objects, a family), cut, copy and paste of analysis objects through the
// "thermo-objects" clipboard format, hide, disconnect, group, ungroup, create label, and the
// view's context menu.

#include "win/Geometry.h"
#include "win/Types.h"

#include <vector>

class CCmdUI;

namespace quarnet
{
class AnaObject;
class AnalysisObjects;
class ThermoDoc;
class ThermoView;

// Command ids of the selection commands.
enum SelectionCommandId : UINT
{
    ID_SELECTION_DELETE = 371,
    ID_SELECTION_DELETE_ALL = 373,
    ID_SELECTION_DELETE_SPOTS = 374,
    ID_SELECTION_DELETE_LINES = 375,
    ID_SELECTION_DELETE_AREAS = 376,
    ID_SELECTION_DELETE_RULERS = 377,
    ID_SELECTION_DELETE_MEASURES = 378,
    ID_SELECTION_DELETE_DRAWINGS = 379,
    ID_SELECTION_SELECT_ALL = 32264,
    ID_SELECTION_GROUP = 33273,
    ID_SELECTION_UNGROUP = 33274,
    ID_SELECTION_DISCONNECT = 33275,
    ID_SELECTION_HIDE = 33106,
    ID_SELECTION_PASTE_AT_POINT = 33306,
    ID_SELECTION_CREATE_LABEL = 33448,
    ID_SELECTION_COPY = 57634,
    ID_SELECTION_CUT = 57635,
    ID_SELECTION_PASTE = 57637
};

// What the commands work on; the tool that owns it keeps the client point of its last context menu.
struct SelectionCommandContext
{
    ThermoDoc* document = nullptr;
    ThermoView* view = nullptr;
    CPoint contextPoint; // client point of the last context menu
};

// True when id is one of the selection commands: with code CN_UPDATE_COMMAND_UI (extra: the CCmdUI)
// the item is updated, with CN_COMMAND the command runs.
bool HandleSelectionCommand(SelectionCommandContext& context, UINT id, int code, void* extra);
// Whether the id is one of the selection commands.
bool IsSelectionCommandId(UINT id);

// The view's context menu at the screen point ((-1, -1): from the keyboard, at the centre of the
// view); the client point is kept in context.contextPoint.
void ShowSelectionContextMenu(SelectionCommandContext& context, CPoint screenPoint);

// Gives the object its label (added, announced, recorded for undo, document modified) and, with
// openDialog, opens the label's dialog. Null when the object cannot be labeled or has a label.
AnaObject* CreateObjectLabel(ThermoDoc* document, ThermoView* view, AnaObject* object, bool openDialog,
                             bool recordUndo = true);

// What follows a paste of the objects: results refreshed over their area, each announced (26, the
// last first), one undo step, the document modified, and the pasted objects become the selection
// with the first one active and in sight.
void FinishPaste(ThermoDoc* document, ThermoView* view, const std::vector<AnaObject*>& pasted);

// The objects a delete command (371 to 379) works on; the same list decides whether it is enabled.
// Other ids give an empty list.
std::vector<AnaObject*> CollectDeleteList(const AnalysisObjects& objects, UINT id);
} // namespace quarnet
