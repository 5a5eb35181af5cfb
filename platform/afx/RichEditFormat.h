#pragma once
// Character formats of rich edit controls, as the rich edit messages carry them: only the text
// colour is kept here. A selection's format is set with EM_SETCHARFORMAT (wParam SCF_SELECTION) and
// read with EM_GETCHARFORMAT (wParam SCF_SELECTION: the selection's first character, or the
// caret's when nothing is selected).

#include "afx/CommonControls.h"

#define CFM_COLOR 0x40000000
#define CFE_AUTOCOLOR 0x40000000
#define SCF_SELECTION 0x0001
#define EM_GETCHARFORMAT 0x043A
#define EM_SETCHARFORMAT 0x0444

typedef struct _charformat
{
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    char szFaceName[32];
} CHARFORMAT;
