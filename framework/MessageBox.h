// Message boxes with the program file's name (no folder, no extension) as caption.
#pragma once

#include "framework/String.h"

// A box without an icon of its own gets the warning icon.
int AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// The program file's name without folder and extension.
CString AfxGetAppTitle();
// The program file's full path, however long; empty when the system does not give it.
CString AfxGetModulePath();

// The window that owns the program's message boxes and shell calls: the window of the
// application's m_pMainWnd, NULL while there is none.
HWND AfxGetMainWindow();

// Tests replace the box with a hook that records it and returns an answer (IDOK, IDYES, ...).
// Returns the previous hook; NULL restores the real message box.
typedef int (*AfxMessageBoxHook)(HWND hOwner, LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nType);
AfxMessageBoxHook AfxSetMessageBoxHook(AfxMessageBoxHook pfnHook);
