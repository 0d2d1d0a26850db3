// A page being appended to a multi-page output, taken back whole when it fails: readers stop at
// the first directory that lacks its data, so a half-written page would hide every page after it.
#pragma once

#include <cstdint>

#include <tiffio.h>

// The end of the output file: where the next page's data starts.
uint64_t OutputFileEnd(TIFF* out);
// Where the data of the output's current page begins and ends: its strips or tiles written so far
// (0 and 0 when none is). Read from libtiff's strip table, which costs no file query.
void PageDataExtent(TIFF* out, uint64_t* begin, uint64_t* end);

// Writes the output's current directory, unless the directory and its values could not stay below
// the 4 GiB that a classic TIFF addresses (libtiff links a directory before it finds that out, and
// would leave the chain pointing past the end of the file). 1 when written, 0 when not.
int WritePageDirectory(TIFF* out);

// Empties the output's current directory: tags, strip tables, codec state and buffered data, so
// that nothing of a failed page reaches the next one. The file is cut back to where the page's data
// began, dropping the bytes written for it, when the output is a file of its own.
void DiscardPageInProgress(TIFF* out);

// Takes the page back on destruction unless Keep or Write settled it.
class PendingPage {
public:
    explicit PendingPage(TIFF* out) : m_out(out) {}
    ~PendingPage() {
        if (!m_settled)
            Discard();
    }
    PendingPage(const PendingPage&) = delete;
    PendingPage& operator=(const PendingPage&) = delete;

    // Writes the directory (WritePageDirectory); a page that could not be written is taken back.
    int Write() { return Keep(WritePageDirectory(m_out)); }
    // The page's writer wrote its directory, or failed with 0, which takes the page back.
    int Keep(int written);
    // Takes back what was set and written so far, so that the page can be written another way.
    void Discard() { DiscardPageInProgress(m_out); }

private:
    TIFF* m_out;
    bool m_settled = false;
};
