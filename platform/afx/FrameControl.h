#pragma once
// DrawFrameControl: the caption buttons (close, minimise, maximise, restore, help) that windows
// drawing their own captions paint, in the system's colours.

#include "gdi/Gdi.h"
#include "win/Types.h"

#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4

#define DFCS_CAPTIONCLOSE 0x0000
#define DFCS_CAPTIONMIN 0x0001
#define DFCS_CAPTIONMAX 0x0002
#define DFCS_CAPTIONRESTORE 0x0003
#define DFCS_CAPTIONHELP 0x0004

#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_CHECKED 0x0400
#define DFCS_TRANSPARENT 0x0800
#define DFCS_HOT 0x1000
#define DFCS_ADJUSTRECT 0x2000
#define DFCS_FLAT 0x4000
#define DFCS_MONO 0x8000

// Draws the control of the type and state into the rectangle. Only DFC_CAPTION is drawn here: the
// button face (COLOR_BTNFACE; raised edges, sunken while DFCS_PUSHED, or a one-pixel COLOR_BTNSHADOW
// outline with DFCS_FLAT), then the glyph in COLOR_BTNTEXT, COLOR_GRAYTEXT when DFCS_INACTIVE, moved one
// pixel right and down while pushed. FALSE for another type, a null context or rectangle.
BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState);
