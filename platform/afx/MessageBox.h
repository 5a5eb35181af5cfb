#pragma once
// Message boxes: AfxMessageBox with text or a string resource, and ::MessageBox, through the modal hook.

#include "afx/Messages.h"
#include "win/String.h"

int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);
int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType);
