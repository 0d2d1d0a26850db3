// Makes the settings file UTF-16LE with a BOM, so that the profile functions keep writing it as
// UTF-16: an ANSI file is converted, a missing or empty one is created with the section header.
#pragma once

#include <windows.h>

void PrepareIniFile(LPCWSTR lpszIniPath, LPCWSTR lpszSection);
// Creates or empties the file with FF FE and "[section]\r\n" in UTF-16LE.
void CreateIniFile(LPCWSTR lpszIniPath, LPCWSTR lpszSection);

// Text converted from the ANSI code page into a terminated buffer from malloc (free it); NULL for
// an empty input or a failure.
LPWSTR AnsiToWide(LPCSTR lpBytes, int nLength);
// As above for any code page; nLength -1 for text that ends with its own terminator.
LPWSTR MultiByteToWideAlloc(UINT nCodePage, LPCSTR lpBytes, int nLength);
