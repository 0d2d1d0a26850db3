// Opening an input TIFF together with its page table.
#pragma once

#include <windows.h>

#include "engine/T2P.h"

// Returns the handle, the page count and a new state; null, 0 and null on failure. The file is read,
// not mapped: mapping costs the platform calls per file and holds the whole file in memory.
TIFF* OpenTiffInput(const wchar_t* path, int* pageCount, T2P** state);
// The same for a file opened already (for reading, from its start); the handle is the TIFF
// handle's, or closed when there is none.
TIFF* OpenTiffInputFile(HANDLE file, int* pageCount, T2P** state);
// Closes the handle and releases the state; either may be null.
void CloseTiffInput(TIFF* input, T2P* state);

// Makes directory d of the file current, as TIFFSetDirectory does. TIFFSetDirectory walks the chain
// from the file's header every time, a read per directory; stepping to the directory after the
// current one reads it from the link the current one holds, so going through a file page by page
// reads each link once instead of O(n²) of them.
int SelectTiffDirectory(TIFF* input, tdir_t d);
// Makes page `page` of the page table current, reading its directory only when it is not the
// current one already.
int SelectPageDirectory(T2P* t2p, TIFF* input, uint32_t page);
