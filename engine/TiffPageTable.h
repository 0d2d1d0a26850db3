// Opening an input TIFF together with its page table.
#pragma once

#include "engine/T2P.h"

// Returns the handle, the page count and a new state; null, 0 and null on failure.
TIFF* OpenTiffInput(const wchar_t* path, int* pageCount, T2P** state);
// Closes the handle and releases the state; either may be null.
void CloseTiffInput(TIFF* input, T2P* state);
