// Path texts of the pages: proposals derived from a chosen source, and the test whether two paths
// name one file. Paths of any length; the callers decide what fits their MAX_PATH buffers.
#pragma once

#include "framework/String.h"

// The folder with a backslash at its end (PathAddBackslashW without the length limit).
CString WithBackslash(LPCWSTR lpszFolder);
// The path without its extension, found as PathFindExtensionW finds it.
CString WithoutExtension(LPCWSTR lpszPath);
// The path with its extension replaced by lpszExtension, or with lpszExtension appended when it has
// none (PathRenameExtensionW without the length limit).
CString WithExtension(LPCWSTR lpszPath, LPCWSTR lpszExtension);

// The full path in its long form where the file exists, without a trailing backslash; empty when
// the system cannot make one.
CString CanonicalPath(LPCWSTR lpszPath);
// TRUE when both paths name the same file or folder: compared as full paths in their long form,
// ignoring case. A trailing backslash does not count.
BOOL IsSamePath(LPCWSTR a, LPCWSTR b);
// The path's folder (everything before its last backslash, which a root such as "X:\\" keeps) and
// its last component.
CString FolderOfPath(LPCWSTR lpszPath);
CString NameOfPath(LPCWSTR lpszPath);
