// Moving through an input TIFF's directories by its page table.
#pragma once

#include "engine/T2P.h"

// Makes directory d of the file current, as TIFFSetDirectory does. TIFFSetDirectory walks the chain
// from the file's header every time, a read per directory; stepping to the directory after the
// current one reads it from the link the current one holds, so going through a file page by page
// reads each link once instead of O(n²) of them.
int SelectTiffDirectory(TIFF* input, tdir_t d);
// Makes page `page` of the page table current, reading its directory only when it is not the
// current one already.
int SelectPageDirectory(T2P* t2p, TIFF* input, uint32_t page);
