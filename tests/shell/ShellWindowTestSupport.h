// Helpers of the shell's window tests: file lists as the shell hands them over (HDROP), keys with
// Ctrl held, and what a window shows as pixels.
#pragma once

#include <shlobj.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace shelltest {

// A global memory block in the shell's file-drop layout (DROPFILES and a double-NUL list).
inline HGLOBAL MakeDropFiles(const std::vector<std::wstring>& paths) {
    std::wstring list;
    for (const std::wstring& path : paths)
        list += path + L'\0';
    list += L'\0';
    size_t nBytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, nBytes);
    BYTE* pData = static_cast<BYTE*>(GlobalLock(hGlobal));
    DROPFILES* pDrop = reinterpret_cast<DROPFILES*>(pData);
    pDrop->pFiles = sizeof(DROPFILES);
    pDrop->fWide = TRUE;
    memcpy(pData + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(hGlobal);
    return hGlobal;
}

// Puts a file list (or, with text, only text) on the clipboard; an empty call empties it.
inline bool SetClipboardFiles(HWND hOwner, const std::vector<std::wstring>& paths, const wchar_t* text = nullptr) {
    if (!OpenClipboard(hOwner))
        return false;
    EmptyClipboard();
    if (!paths.empty())
        SetClipboardData(CF_HDROP, MakeDropFiles(paths));
    if (text != nullptr) {
        size_t nBytes = (wcslen(text) + 1) * sizeof(wchar_t);
        HGLOBAL hText = GlobalAlloc(GMEM_MOVEABLE, nBytes);
        memcpy(GlobalLock(hText), text, nBytes);
        GlobalUnlock(hText);
        SetClipboardData(CF_UNICODETEXT, hText);
    }
    CloseClipboard();
    return true;
}

// Sends a key to the window as if Ctrl were held down (the thread's key state says so).
inline void SendCtrlKey(HWND hWnd, UINT nKey) {
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved = keys[VK_CONTROL];
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(hWnd, WM_KEYDOWN, nKey, 1);
    SendMessageW(hWnd, WM_KEYUP, nKey, 0xC0000001);
    keys[VK_CONTROL] = saved;
    SetKeyboardState(keys);
}

// The client area's pixels as 32-bit BGRX values, top row first.
inline std::vector<DWORD> ReadPixels(HDC hSource, int cx, int cy) {
    HDC hMemory = CreateCompatibleDC(hSource);
    HBITMAP hBitmap = CreateCompatibleBitmap(hSource, cx, cy);
    HGDIOBJ hOld = SelectObject(hMemory, hBitmap);
    BitBlt(hMemory, 0, 0, cx, cy, hSource, 0, 0, SRCCOPY);
    SelectObject(hMemory, hOld);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = cx;
    bmi.bmiHeader.biHeight = -cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    std::vector<DWORD> pixels(static_cast<size_t>(cx) * cy);
    GetDIBits(hMemory, hBitmap, 0, cy, pixels.data(), &bmi, DIB_RGB_COLORS);
    DeleteObject(hBitmap);
    DeleteDC(hMemory);
    return pixels;
}

inline std::vector<DWORD> WindowPixels(HWND hWnd) {
    RECT rc;
    GetClientRect(hWnd, &rc);
    HDC hDC = GetDC(hWnd);
    std::vector<DWORD> pixels = ReadPixels(hDC, rc.right, rc.bottom);
    ReleaseDC(hWnd, hDC);
    return pixels;
}

inline DWORD AsPixel(COLORREF color) {
    return (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

} // namespace shelltest
