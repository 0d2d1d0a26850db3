// Resource ids of Varnolt: dialog templates (IDD_), controls (IDC_), icons (IDI_), cursors and
// strings. One header for the whole program; res/Varnolt.rc and the shell include it.
#pragma once

// ---- Pages: merge, split and dump (templates, controls, icons) ----

// ---- Main sheet, page-visibility dialog, about box, cursors ----
