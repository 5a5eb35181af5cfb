#pragma once
// The system's colours and the system-wide parameters the programs read: the desktop work area and
// the small-caption height. The colours are the classic desktop scheme the window layer's own frames
// are painted in, so windows that draw their own frames match the ones the layer draws.

#include "win/Geometry.h"
#include "win/Types.h"

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT

// Height of the caption of tool windows (GetSystemMetrics).
#define SM_CYSMCAPTION 51

// The colour of a system colour index; 0 (black) for an unknown index.
COLORREF GetSysColor(int nIndex);

#define SPI_GETWORKAREA 0x0030
// SPI_GETWORKAREA writes the work area (the primary screen less the desktop's panels) into the RECT
// that pvParam points at. Other actions and a null pvParam: FALSE.
BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT fWinIni);

namespace quarnet::afx
{
// Tests replace the work area (an empty rectangle makes SPI_GETWORKAREA fail, as when the desktop
// cannot tell it); ResetWorkArea goes back to the screen's.
void SetWorkAreaForTesting(const RECT& area);
void ResetWorkArea();
} // namespace quarnet::afx
