// What a window test reads back from a window: the font a control draws with.
#pragma once

#include <windows.h>

inline LOGFONTW ControlFont(HWND hControl) {
    LOGFONTW lf = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hControl, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    return lf;
}

// The font height (lfHeight) of a point size on the screen, as a dialog template's font gets it.
inline int PixelHeight(int nPoints) {
    HDC hDC = GetDC(NULL);
    int nHeight = -MulDiv(nPoints, GetDeviceCaps(hDC, LOGPIXELSY), 72);
    ReleaseDC(NULL, hDC);
    return nHeight;
}
