/*
 * Wraps a Win32 file handle, with INVALID_HANDLE_VALUE in m_hFile as the closed state. Open
 * translates the flag bits into CreateFileW arguments and stores the handle and full path only on
 * success; it reports failure through its result and an optional exception object. Read, Write,
 * Seek, the queries, Flush and Close throw a CFileException carrying the stored name, while Abort
 * and the destructor close without reporting.
 */
#include "framework/File.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

DWORD AccessFor(UINT nOpenFlags) {
    // The access mode is one value in the low two bits, not separate flags; values other than the
    // two cases open for reading.
    switch (nOpenFlags & 3) {
    case CFile::modeWrite:
        return GENERIC_WRITE;
    case CFile::modeReadWrite:
        return GENERIC_READ | GENERIC_WRITE;
    default:
        return GENERIC_READ;
    }
}

DWORD ShareFor(UINT nOpenFlags) {
    // The flags say what to deny while Win32 asks what to share, so denying writers leaves
    // FILE_SHARE_READ.
    switch (nOpenFlags & 0x70) {
    case CFile::shareDenyWrite:
        return FILE_SHARE_READ;
    case CFile::shareDenyRead:
        return FILE_SHARE_WRITE;
    case CFile::shareDenyNone:
        return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: // shareCompat, shareExclusive
        return 0;
    }
}

DWORD CreationFor(UINT nOpenFlags) {
    // modeNoTruncate counts only together with modeCreate, where it keeps existing contents.
    // Without modeCreate a missing file is an error.
    if (nOpenFlags & CFile::modeCreate)
        return (nOpenFlags & CFile::modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    return OPEN_EXISTING;
}

CString FullPathOf(LPCWSTR lpszFileName) {
    // The first call returns the size with the terminator, the second the length without it: for
    // C:\a.txt 9, then 8. A second result that is not below the first therefore means the path did
    // not fit.
    DWORD nLength = GetFullPathNameW(lpszFileName, 0, NULL, NULL);
    if (nLength == 0)
        return lpszFileName;
    CString path;
    DWORD nCopied = GetFullPathNameW(lpszFileName, nLength, path.GetBuffer(nLength), NULL);
    path.ReleaseBuffer(nCopied < nLength ? static_cast<int>(nCopied) : 0);
    return path.IsEmpty() ? CString(lpszFileName) : path;
}

// Describes a failed Open in the caller's exception, when one is given.
BOOL OpenFailed(CFileException* pError, LONG lOsError, LPCWSTR lpszFileName) {
    if (pError != NULL) {
        pError->m_cause = CFileException::OsErrorToException(lOsError);
        pError->m_lOsError = lOsError;
        pError->m_strFileName = lpszFileName;
    }
    return FALSE;
}

} // namespace

CFile::CFile(LPCWSTR lpszFileName, UINT nOpenFlags) {
    // Collects the details of the failure on the stack; the exception thrown below is a separate
    // heap object that the handler can delete.
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile() {
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
}

BOOL CFile::Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    // The previous file is closed first, so a failed Open leaves the object closed and not on its
    // old file.
    Abort();
    if (lpszFileName == NULL || *lpszFileName == L'\0')
        return OpenFailed(pError, ERROR_INVALID_NAME, lpszFileName);
    // Child processes can inherit the handle unless modeNoInherit is given.
    SECURITY_ATTRIBUTES security = {sizeof(security), NULL, (nOpenFlags & modeNoInherit) ? FALSE : TRUE};
    HANDLE hFile = CreateFileW(lpszFileName, AccessFor(nOpenFlags), ShareFor(nOpenFlags), &security,
                               CreationFor(nOpenFlags), FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return OpenFailed(pError, static_cast<LONG>(GetLastError()), lpszFileName);
    m_hFile = hFile;
    m_strFileName = FullPathOf(lpszFileName);
    return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return 0;
    DWORD nRead = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &nRead, NULL))
        ThrowLastError();
    // May be less than nCount near the end of a file and is 0 at the end, which is not an error.
    return nRead;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return;
    DWORD nWritten = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &nWritten, NULL))
        ThrowLastError();
    // A short write without a system error is reported as a full disk; -1 marks that there is no
    // system code.
    if (nWritten != nCount)
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

LONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    LARGE_INTEGER distance;
    distance.QuadPart = lOff;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(m_hFile, distance, &position, nFrom))
        ThrowLastError();
    return position.QuadPart;
}

ULONGLONG CFile::GetLength() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size))
        ThrowLastError();
    return static_cast<ULONGLONG>(size.QuadPart);
}

ULONGLONG CFile::GetPosition() const {
    LARGE_INTEGER zero = {};
    LARGE_INTEGER position;
    // Moving by zero from the current position reports it without changing it.
    if (!SetFilePointerEx(m_hFile, zero, &position, FILE_CURRENT))
        ThrowLastError();
    return static_cast<ULONGLONG>(position.QuadPart);
}

void CFile::Flush() {
    if (m_hFile != INVALID_HANDLE_VALUE && !FlushFileBuffers(m_hFile))
        ThrowLastError();
}

void CFile::Close() {
    if (m_hFile == INVALID_HANDLE_VALUE)
        return;
    BOOL bClosed = CloseHandle(m_hFile);
    // Read at once, before the string operations below can overwrite the thread's last error; it
    // is used only when closing failed.
    LONG lOsError = static_cast<LONG>(GetLastError());
    // The object is reset before the throw, so after a failed close the destructor does not close
    // the handle again. The name is copied first because the exception still needs it.
    m_hFile = INVALID_HANDLE_VALUE;
    CString strFileName = m_strFileName;
    m_strFileName.Empty();
    if (!bClosed)
        CFileException::ThrowOsError(lOsError, strFileName);
}

void CFile::Abort() {
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_strFileName.Empty();
}

// Must directly follow the failed call, since another system call could replace the error code.
void CFile::ThrowLastError() const {
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}
