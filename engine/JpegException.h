// Exception for a fatal error of the JPEG library, thrown by pointer from its error handler.
#pragma once

#include "framework/Exception.h"
#include "framework/String.h"

class CJPEGException : public CException {
    DECLARE_DYNAMIC(CJPEGException)
public:
    // pszMessage is the library's formatted text in the ANSI code page.
    CJPEGException(int nCode, const char* pszMessage);
    ~CJPEGException() override = default;

    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) override;

    int m_nJpegCode;      // the library's msg_code
    CString m_strMessage; // the library's message text
};
