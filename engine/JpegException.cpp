/*
 * Keeps a JPEG error's code and text, and copies the text into a caller's buffer, cut to fit.
 */
#include "engine/JpegException.h"

#include <cwchar>

IMPLEMENT_RUNTIMECLASS(CJPEGException, CException, 0xFFFF, NULL)

CJPEGException::CJPEGException(int nCode, const char* pszMessage) : m_nJpegCode(nCode), m_strMessage(pszMessage) {}

BOOL CJPEGException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT) {
    if (!lpszError || nMaxError == 0)
        return FALSE;
    UINT length = static_cast<UINT>(m_strMessage.GetLength());
    // The zero check above keeps this from wrapping; with nMaxError 5, nine characters become four
    // plus the terminator.
    if (length > nMaxError - 1)
        length = nMaxError - 1;
    wmemcpy(lpszError, m_strMessage, length);
    lpszError[length] = L'\0';
    return TRUE;
}
