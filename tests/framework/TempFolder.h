// A fresh folder under the temp path for one test, removed with everything in it afterwards,
// and byte-level helpers for the files in it.
#pragma once

#include <windows.h>

#include <string>

// Owns the folder from constructor to destructor. Copying is off, since the first copy destroyed
// would remove the folder from under the other.
class TempFolder {
public:
    TempFolder() {
        static LONG s_nSerial = 0;
        WCHAR szTemp[MAX_PATH];
        GetTempPathW(MAX_PATH, szTemp);
        WCHAR szName[64];
        // The process id separates test programs that run side by side. The serial separates
        // folders made within the same tick, and is raised atomically for use from several
        // threads.
        wsprintfW(szName, L"varnolt_%lu_%lu_%ld", GetCurrentProcessId(), GetTickCount(),
                  InterlockedIncrement(&s_nSerial));
        // GetTempPathW ends its result with a backslash, so no separator is added.
        m_path = std::wstring(szTemp) + szName;
        CreateDirectoryW(m_path.c_str(), NULL);
    }
    ~TempFolder() { RemoveTree(m_path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder itself, without a trailing backslash.
    const std::wstring& Root() const { return m_path; }
    std::wstring Path(const std::wstring& name) const { return m_path + L"\\" + name; }

    static bool WriteBytes(const std::wstring& path, const std::string& bytes) {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        DWORD n = 0;
        // An empty text skips the write; n stays 0 and matches the size, and CREATE_ALWAYS has
        // already left an empty file.
        BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, NULL);
        CloseHandle(h);
        return ok && n == bytes.size();
    }

    // The file's bytes; "<missing>" when it cannot be opened.
    static std::string ReadBytes(const std::wstring& path) {
        // Sharing for writing lets a file be read while another handle still has it open for
        // writing.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE)
            return "<missing>";
        std::string bytes;
        char buffer[4096];
        DWORD n = 0;
        // At the end of the file ReadFile succeeds with 0 bytes, so n has to be checked as well.
        // Appending by length keeps zero bytes.
        while (ReadFile(h, buffer, sizeof(buffer), &n, NULL) && n > 0)
            bytes.append(buffer, n);
        CloseHandle(h);
        return bytes;
    }

    static bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    static bool IsFolder(const std::wstring& path) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        // INVALID_FILE_ATTRIBUTES has all bits set, so the folder bit alone would make a missing
        // path look like a folder.
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

private:
    // Works from the bottom up, because RemoveDirectoryW takes only an empty folder.
    static void RemoveTree(const std::wstring& path) {
        WIN32_FIND_DATAW fd;
        HANDLE hFind = FindFirstFileW((path + L"\\*").c_str(), &fd);
        if (hFind != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = fd.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                std::wstring child = path + L"\\" + name;
                // A read-only file could not be deleted.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(child);
                else
                    DeleteFileW(child.c_str());
            } while (FindNextFileW(hFind, &fd));
            // An open search handle would keep the folder from going away.
            FindClose(hFind);
        }
        RemoveDirectoryW(path.c_str());
    }

    std::wstring m_path;
};

// UTF-16LE bytes of a wide text, as they are stored in the program's text files.
inline std::string Utf16Bytes(const std::wstring& text) {
    std::string bytes;
    for (wchar_t ch : text) {
        // Low byte first: L'A' gives 41 00. No byte order mark is added.
        bytes += static_cast<char>(ch & 0xFF);
        bytes += static_cast<char>((ch >> 8) & 0xFF);
    }
    return bytes;
}
