// Per-page set-up of an input TIFF page (t2p_read_tiff_image, declared in engine/T2P.h), and the
// small pieces that the JPEG stream extraction shares with it.
#pragma once

#include <cstdint>

#include "engine/T2P.h"

// Reports a page's error through libtiff under the page reader's module name and marks the
// state as failed.
template <typename... Args> void FailPage(T2P* t2p, const char* format, Args... args) {
    TIFFError(T2P_MODULE, format, args...);
    t2p->error_flag = 1;
}

// Whether both resolutions (dots per inch) reach 20, the lowest that a page keeps.
bool IsUsableResolution(float xDpi, float yDpi);
