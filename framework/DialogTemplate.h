// Reading and rewriting the font of a dialog template in memory (plain DLGTEMPLATE or the
// extended DLGTEMPLATEEX layout).
#pragma once

#include "framework/String.h"

struct DialogTemplateFont {
    CString face;
    WORD wPointSize = 0;
    WORD wWeight = FW_NORMAL;
    BYTE bItalic = 0;
    BYTE bCharSet = DEFAULT_CHARSET;
};

// FALSE when the template declares no font or is malformed within its nSize bytes.
BOOL AfxGetDialogTemplateFont(const void* pTemplate, DWORD nSize, DialogTemplateFont* pFont);
// A copy of the template (GMEM_FIXED, freed with GlobalFree) that declares the given font instead of
// its own; NULL when the template is malformed or memory runs out.
HGLOBAL AfxCopyDialogTemplateWithFont(const void* pTemplate, DWORD nSize, LPCWSTR lpszFace, WORD wPointSize);
