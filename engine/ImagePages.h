// BMP, GIF and PNG files as new pages of a TIFF file being written: each decoded frame becomes one
// page, with its photometric interpretation, bit layout and compression chosen from the bitmap.
#pragma once

#include "imaging/Image.h"

#include <tiffio.h>

// Decodes the file's frames one by one (a transparent palette colour painted white) and writes each
// as a page, directory included. Non-zero when the frames were written: all of them, or up to one
// that no longer decodes. 0 when the first frame does not decode or a frame fails to encode; pages
// written before stay.
int AddImagePagesToTiff(TIFF* out, const BYTE* data, UINT size);

// Sets the page's tags and writes all rows of the bitmap into the current directory, without
// writing the directory. A two-colour bitmap whose entry 0 is darker is changed in place (entries
// exchanged, pixels inverted). True when every row was written.
bool WriteImageAsTiffPage(CxImage* image, TIFF* out);

// Brightness of palette entry a less that of entry b (both RGBQUAD), brightness being the mean of
// the three components in integer division.
int ComparePaletteBrightness(const void* a, const void* b);
