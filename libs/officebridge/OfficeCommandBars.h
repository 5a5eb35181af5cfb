#pragma once
// Helpers over the word processor's command bars (late bound, by dispatch id): finding a bar by
// name, emptying one, and filling one with buttons and popups described by records. Failed calls
// raise COM errors (_com_error through the process's handler).

#include "com/ComError.h"
#include "com/Dispatch.h"
#include "win/String.h"

class CImageList;

// One button to add (Office::AddCommandBarButtons).
struct ButtonData
{
    int beginGroup;      // 1: a separator before the button
    int style;           // MsoButtonStyle: 1 icon only, 2 caption only, 3 icon and caption
    int imageIndex;      // into the image list; -1 for none
    const char* tag;     // "group:command"
    const char* caption; // "KEY_English default", translated when the button is added
    const char* tooltip; // the same form, or null for none
};

namespace Office
{
// Whether the command bars hold a bar of that name (names compare without regard to case); the
// bar in *bar (with a reference) when they do.
bool FindCommandBar(IDispatch* commandBars, const CString& name, IDispatch** bar);
// Deletes every control of the collection.
void DeleteAllCommandBarControls(IDispatch* controls);
// Adds the buttons in their order: tag, style, separator, translated caption and tooltip, and
// the image of the list (its transparent pixels as the button's mask).
void AddCommandBarButtons(IDispatch* controls, const ButtonData* buttons, int count, CImageList* images);
// Adds a popup with the caption and tooltip as they are given; the new popup (with a reference).
IDispatch* AddCommandBarPopup(IDispatch* controls, bool beginGroup, const CString& caption, const CString& tooltip);
} // namespace Office
