/*
 * Both ways of opening an input release the previous one first, then share Adopt, which keeps the
 * handle and its page table together or neither.
 */
#include "engine/TiffHandles.h"

#include "engine/TiffOpenW.h"

bool TiffInput::Open(const wchar_t* path) {
    Close();
    DisableTiffMessages();
    return Adopt(TIFFOpenW(path, "rm"));
}

bool TiffInput::OpenFile(HANDLE file) {
    Close();
    DisableTiffMessages();
    return Adopt(TiffOpenFile(file, "rm"));
}

bool TiffInput::Adopt(TIFF* tif) {
    if (!tif)
        return false;
    T2P* t2p = t2p_init();
    if (t2p)
        t2p_read_tiff_init(t2p, tif);
    // Close has already nulled both members, so a failure here leaves the input closed.
    if (!t2p || t2p->error_flag) {
        TIFFClose(tif);
        FreeT2P(t2p);
        return false;
    }
    m_tif = tif;
    m_t2p = t2p;
    return true;
}

void TiffInput::Close() {
    if (m_tif)
        TIFFClose(m_tif);
    FreeT2P(m_t2p);
    m_tif = nullptr;
    m_t2p = nullptr;
}

bool TiffOutput::Hold(TIFF* tif) {
    // The old file goes first, so `tif` must not be the handle already held.
    Close();
    m_tif = tif;
    return IsOpen();
}

void TiffOutput::Close() {
    if (m_tif)
        TIFFClose(m_tif);
    m_tif = nullptr;
}
