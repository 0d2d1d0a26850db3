// File in memory. A buffer given by the caller (constructor or Attach) stays the caller's: it is
// never freed, and with a growth step of 0 never grown, so writing past its end throws
// CMemoryException*.
#pragma once

#include "framework/File.h"

class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    ~CMemFile() override;

    // With nGrowBytes 0 the file holds nBufferSize bytes; otherwise it starts empty and may grow
    // into a copy of its own once the buffer is full.
    void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    // Hands the buffer back to the caller and leaves the file empty.
    BYTE* Detach();

    BOOL Open(LPCWSTR, UINT, CFileException* = NULL) override { return FALSE; }
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    LONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetLength() const override { return m_nFileSize; }
    ULONGLONG GetPosition() const override { return m_nPosition; }
    void Flush() override {}
    void Close() override;
    void Abort() override { Close(); }

private:
    void GrowFile(ULONGLONG nNewSize);
    void FreeBuffer();

    UINT m_nGrowBytes;
    ULONGLONG m_nPosition = 0;
    ULONGLONG m_nBufferSize = 0;
    ULONGLONG m_nFileSize = 0;
    BYTE* m_lpBuffer = NULL;
    BOOL m_bOwnsBuffer = TRUE;
};
