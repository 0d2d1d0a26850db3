// The format decoders behind CxImage::Decode. Each fills the bitmap from the whole file in memory
// and returns false when it delivers no image.
#pragma once

#include "imaging/Image.h"

bool DecodeBmp(CxImage& image, const BYTE* data, DWORD size);
bool DecodeGif(CxImage& image, const BYTE* data, DWORD size);
bool DecodePng(CxImage& image, const BYTE* data, DWORD size);
