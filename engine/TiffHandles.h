// The engine's open TIFF files: an input read for its pages and an output written page by page.
// Each closes what it holds when it goes, on every way out (a JPEG library exception included).
#pragma once

#include <windows.h>

#include <tiffio.h>

#include "engine/OwnedBuffers.h"
#include "engine/T2P.h"

// An input TIFF: the handle, its page table and the set-up of its current page (T2P), and a buffer
// for raw copies of its pages, for an input that outlives the files its pages go to (the split's
// source). Its length is what the handle's own file procedures report (InputFileSize).
class TiffInput {
public:
    TiffInput() = default;
    ~TiffInput() { Close(); }
    TiffInput(const TiffInput&) = delete;
    TiffInput& operator=(const TiffInput&) = delete;

    // Opens the file and builds its page table; false, holding nothing, when either fails. The file
    // is read, not mapped: mapping costs the platform calls per file and holds the whole file in
    // memory.
    bool Open(const wchar_t* path);
    // The same for a file opened already (for reading, from its start), which the input takes over:
    // it is closed with the input, or at once when libtiff refuses it.
    bool OpenFile(HANDLE file);
    void Close();

    bool IsOpen() const { return m_tif != nullptr; }
    TIFF* Tiff() const { return m_tif; }
    T2P* State() const { return m_t2p; }
    int PageCount() const { return m_t2p ? static_cast<int>(m_t2p->page_count) : 0; }
    TiffBuffer& CopyBuffer() { return m_copyBuffer; }

private:
    bool Adopt(TIFF* tif);

    TIFF* m_tif = nullptr;
    T2P* m_t2p = nullptr;
    TiffBuffer m_copyBuffer;
};

// An output TIFF, and a buffer for the raw copies of the pages that go to it, for an output that
// outlives its inputs (the merge's).
class TiffOutput {
public:
    TiffOutput() = default;
    explicit TiffOutput(TIFF* tif) : m_tif(tif) {}
    ~TiffOutput() { Close(); }
    TiffOutput(const TiffOutput&) = delete;
    TiffOutput& operator=(const TiffOutput&) = delete;

    // Closes the file held before and holds `tif` (null allowed); whether it holds one now.
    bool Hold(TIFF* tif);
    // TIFFClose writes the directory that is still pending.
    void Close();

    bool IsOpen() const { return m_tif != nullptr; }
    TIFF* Tiff() const { return m_tif; }
    TiffBuffer& CopyBuffer() { return m_copyBuffer; }

private:
    TIFF* m_tif = nullptr;
    TiffBuffer m_copyBuffer;
};
