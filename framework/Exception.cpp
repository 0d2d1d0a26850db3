/*
 * Turns failures into exceptions thrown by pointer and into text for the user. A Win32 code is
 * grouped into a cause by OsErrorToException and travels with the code and file name in a
 * CFileException. ReportError gets its text through the virtual GetErrorMessage, where a file
 * exception prefers the system's wording and falls back to a built-in text for the cause.
 */
#include "framework/Exception.h"

#include "framework/MessageBox.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)

namespace {

BOOL CopyMessage(LPCWSTR lpszText, LPWSTR lpszError, UINT nMaxError) {
    if (lpszError == NULL || nMaxError == 0)
        return FALSE;
    // Longer text is cut to leave room for the terminator, still with TRUE as the result:
    // nMaxError 5 turns "Out of memory." into "Out ".
    lstrcpynW(lpszError, lpszText, static_cast<int>(nMaxError));
    return TRUE;
}

CString SystemMessage(LONG lOsError) {
    LPWSTR pText = NULL;
    // The system allocates the buffer, so the address of pText is passed in place of a buffer.
    // Ignoring inserts keeps placeholders such as %1 from being looked up in arguments that are
    // not supplied.
    DWORD nLength =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       NULL, static_cast<DWORD>(lOsError), 0, reinterpret_cast<LPWSTR>(&pText), 0, NULL);
    CString text;
    if (nLength > 0 && pText != NULL) {
        text = pText;
        // System messages end in a line break, which would leave a blank line in a message box.
        text.TrimRight();
    }
    // The buffer comes from LocalAlloc and is released only after its text has been taken.
    if (pText != NULL)
        LocalFree(pText);
    return text;
}

LPCWSTR CauseText(int cause) {
    // Indexed by cause, so the order must follow the enum in CFileException, from none at 0 to
    // endOfFile at 14. A new cause needs its text at the same place.
    static const LPCWSTR texts[] = {
        L"No error occurred.",
        L"An unspecified error occurred.",
        L"The file could not be located.",
        L"All or part of the path is invalid.",
        L"The permitted number of open files was exceeded.",
        L"The file could not be accessed.",
        L"There was an attempt to use an invalid file handle.",
        L"The current working directory cannot be removed.",
        L"There are no more directory entries.",
        L"There was an error trying to set the file pointer.",
        L"There was a hardware error.",
        L"The file is in use by another program.",
        L"There was an attempt to lock a region that was already locked.",
        L"The disk is full.",
        L"The end of file was reached.",
    };
    // A cause outside the table, such as -1 or 15, gets the text of genericException.
    if (cause < 0 || cause >= static_cast<int>(sizeof(texts) / sizeof(texts[0])))
        cause = CFileException::genericException;
    return texts[cause];
}

} // namespace

// The base class has no description: it leaves an empty string and returns FALSE, which sends
// ReportError to its fallbacks.
BOOL CException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT) {
    if (lpszError != NULL && nMaxError > 0)
        *lpszError = L'\0';
    return FALSE;
}

int CException::ReportError(UINT nType, UINT nMessageID) {
    WCHAR szMessage[512];
    CString text;
    // The exception's own text comes first, then the string resource nMessageID, then a fixed
    // sentence. Text beyond 511 characters is cut by the buffer.
    if (GetErrorMessage(szMessage, sizeof(szMessage) / sizeof(szMessage[0])))
        text = szMessage;
    else if (nMessageID == 0 || !text.LoadString(nMessageID))
        text = L"No error message is available.";
    return AfxMessageBox(text, nType);
}

BOOL CMemoryException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT) {
    return CopyMessage(L"Out of memory.", lpszError, nMaxError);
}

// Several codes share a cause, for example ERROR_FILE_EXISTS and ERROR_WRITE_PROTECT both give
// accessDenied. The exact code survives only in m_lOsError, and codes not listed become
// genericException.
int CFileException::OsErrorToException(LONG lOsError) {
    switch (lOsError) {
    case NO_ERROR:
        return none;
    case ERROR_FILE_NOT_FOUND:
        return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return accessDenied;
    case ERROR_INVALID_HANDLE:
        return invalidFile;
    case ERROR_CURRENT_DIRECTORY:
        return removeCurrentDir;
    case ERROR_CANNOT_MAKE:
        return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
        return badSeek;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_SECTOR_NOT_FOUND:
        return hardIO;
    case ERROR_SHARING_VIOLATION:
        return sharingViolation;
    case ERROR_LOCK_VIOLATION:
        return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return diskFull;
    case ERROR_HANDLE_EOF:
        return endOfFile;
    default:
        return genericException;
    }
}

void CFileException::ThrowOsError(LONG lOsError, LPCWSTR lpszFileName) {
    AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

BOOL CFileException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT) {
    // The default of -1 means that no system code is known, and 0 would describe success, so both
    // use the text for the cause. So does a code for which the system has no message.
    CString text = m_lOsError > 0 ? SystemMessage(m_lOsError) : CString();
    if (text.IsEmpty())
        text = CauseText(m_cause);
    if (!m_strFileName.IsEmpty())
        text = m_strFileName + L"\n" + text;
    return CopyMessage(text, lpszError, nMaxError);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCWSTR lpszFileName) {
    // Allocated on the heap with automatic deletion, so the handler must call Delete.
    throw new CFileException(cause, lOsError, lpszFileName);
}

// One shared object, so that reporting a lack of memory needs none; Delete() leaves it alone.
void AfxThrowMemoryException() {
    static CMemoryException s_memoryException(FALSE);
    throw &s_memoryException;
}
