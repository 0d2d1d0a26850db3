// What the GIF decoder keeps between the frames of one file: the file's block layout and the
// composed picture (the logical screen) after the last frame it decoded, so that decoding frame
// after frame costs one pass over the file instead of one pass per frame.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

struct GifFrameInfo {
    DWORD left = 0;
    DWORD top = 0;
    DWORD width = 0;
    DWORD height = 0;
    bool interlaced = false;
    size_t paletteOffset = 0; // colour table that applies (local, else global); 0 entries: none
    DWORD paletteEntries = 0;
    size_t dataOffset = 0; // the LZW minimum code size byte
    int disposal = 0;
    long transIndex = -1;
};

class GifAnimation {
public:
    const BYTE* data = nullptr;
    size_t size = 0;
    DWORD canvasWidth = 0;
    DWORD canvasHeight = 0;
    std::vector<GifFrameInfo> frames;
    bool cutShort = false; // the blocks end before the trailer: frames may be missing
    // Composed screen, one value per pixel: 0 where nothing is painted, else 0xFF000000 | RGB.
    std::vector<uint32_t> canvas;
    size_t nextFrame = 0; // frames drawn and disposed on the canvas so far
};
