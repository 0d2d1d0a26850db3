/*
 * Keeps a file's contents in one memory block, with separate values for the block's capacity, the
 * file's length and the current position. Write asks GrowFile for room when the capacity is too
 * small, and Read stops at the file's length. Ownership of the block decides whether growing
 * reallocates or copies it and whether FreeBuffer frees it.
 */
#include "framework/MemFile.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes) {}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : m_nGrowBytes(nGrowBytes) {
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile() {
    Close();
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
    FreeBuffer();
    m_lpBuffer = lpBuffer;
    m_bOwnsBuffer = FALSE;
    m_nBufferSize = lpBuffer ? nBufferSize : 0;
    // With a growth step of 0 the buffer's bytes are existing contents to read; with any other
    // step they are only room to write into.
    m_nFileSize = nGrowBytes == 0 ? m_nBufferSize : 0;
    m_nPosition = 0;
    m_nGrowBytes = nGrowBytes;
}

BYTE* CMemFile::Detach() {
    // After growth this is a block from malloc or realloc and not the buffer once attached, so the
    // caller must then release it with free.
    BYTE* lpBuffer = m_lpBuffer;
    m_lpBuffer = NULL;
    m_bOwnsBuffer = TRUE;
    m_nBufferSize = 0;
    m_nFileSize = 0;
    m_nPosition = 0;
    return lpBuffer;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
    if (m_nPosition >= m_nFileSize || nCount == 0)
        return 0;
    ULONGLONG nLeft = m_nFileSize - m_nPosition;
    UINT nRead = nLeft < nCount ? static_cast<UINT>(nLeft) : nCount;
    memcpy(lpBuf, m_lpBuffer + m_nPosition, nRead);
    m_nPosition += nRead;
    return nRead;
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return;
    ULONGLONG nEnd = m_nPosition + nCount;
    if (nEnd > m_nBufferSize)
        GrowFile(nEnd);
    // A seek past the end leaves a gap; it reads back as zeros.
    if (m_nPosition > m_nFileSize)
        memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
    m_nPosition = nEnd;
    if (m_nPosition > m_nFileSize)
        m_nFileSize = m_nPosition;
}

LONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
    LONGLONG nBase = 0;
    if (nFrom == current)
        nBase = static_cast<LONGLONG>(m_nPosition);
    else if (nFrom == end)
        nBase = static_cast<LONGLONG>(m_nFileSize);
    else if (nFrom != begin)
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    // The upper bound is tested by subtraction because the sum itself could overflow. In a file of
    // 100 bytes, -20 from the end gives 80, while -120 throws and leaves the position alone.
    if ((lOff < 0 && nBase + lOff < 0) || (lOff > 0 && lOff > LLONG_MAX - nBase))
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    m_nPosition = static_cast<ULONGLONG>(nBase + lOff);
    return static_cast<LONGLONG>(m_nPosition);
}

void CMemFile::Close() {
    FreeBuffer();
    m_nBufferSize = 0;
    m_nFileSize = 0;
    m_nPosition = 0;
}

// A caller's buffer is never reallocated: the file moves into a copy of its own.
void CMemFile::GrowFile(ULONGLONG nNewSize) {
    if (m_nGrowBytes == 0)
        AfxThrowMemoryException();
    // Rounds up to a whole number of steps: 1500 bytes with a step of 1024 give 2048.
    ULONGLONG nRounded = (nNewSize + m_nGrowBytes - 1) / m_nGrowBytes * m_nGrowBytes;
    if (nRounded > SIZE_MAX)
        AfxThrowMemoryException();
    BYTE* lpNew;
    if (m_bOwnsBuffer) {
        lpNew = static_cast<BYTE*>(realloc(m_lpBuffer, static_cast<size_t>(nRounded)));
    } else {
        lpNew = static_cast<BYTE*>(malloc(static_cast<size_t>(nRounded)));
        if (lpNew != NULL && m_nFileSize > 0)
            memcpy(lpNew, m_lpBuffer, static_cast<size_t>(m_nFileSize));
    }
    // A failed realloc keeps the old block, and no member has changed yet, so the file stays
    // usable after the throw.
    if (lpNew == NULL)
        AfxThrowMemoryException();
    m_lpBuffer = lpNew;
    m_bOwnsBuffer = TRUE;
    m_nBufferSize = nRounded;
}

void CMemFile::FreeBuffer() {
    if (m_bOwnsBuffer)
        free(m_lpBuffer);
    m_lpBuffer = NULL;
    // An empty file counts as owning its null buffer, so the next GrowFile goes through realloc,
    // which allocates when given NULL.
    m_bOwnsBuffer = TRUE;
}
