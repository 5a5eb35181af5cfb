#pragma once
// Helpers over the toolkit's command bars: finding the popup that opens a bar, removing commands
// (and popups left empty), inserting a menu at a position, access keys for new items, icons from
// bitmap strips and DPI-dependent icon sizes.

#include "win/Geometry.h"
#include "win/String.h"
#include "xtp/Defines.h"

class CMenu;
class CXTPCommandBar;
class CXTPCommandBars;
class CXTPControlPopup;
class CXTPControls;

namespace quarnet
{
// The popup among the bar's controls (depth first through the bars its popups open) whose bar is the
// target; null when none (or an argument is null).
CXTPControlPopup* FindPopupControl(CXTPCommandBar* bar, CXTPCommandBar* target);
CXTPControlPopup* FindPopupControl(CXTPCommandBars* bars, CXTPCommandBar* target);
// Removes every visible control with the id from every bar; with `removeEmptyPopups` a popup whose
// list it empties goes too.
void RemoveControl(CXTPCommandBars* bars, UINT id, int removeEmptyPopups);
// Appends the menu's items to the list and moves them, in their order, to start at the position.
void LoadMenuAt(CMenu* menu, CXTPControls* controls, int position);
// The translated text with an access key that none of the sibling controls' captions uses.
CString UnderlineMenuItem(const CString& key, const CString& englishDefault, CXTPControls* siblings);
// Icons of the bitmap strip for the bar's buttons and popups (control types 1 to 4), in control order.
void LoadIcons(const CXTPCommandBar& bar, UINT bitmapId, const CSize& size, XTPImageState state);
// The bar's icons at the DPI tool-bar size for size x size, and its command bars' popup icons at the
// one for 16 x 16.
void SetIconSize(CXTPCommandBar* bar, int size, int scaled);
} // namespace quarnet
