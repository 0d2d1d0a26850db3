#include "services/ErrorLog.h"

#include "framework/File.h"
#include "framework/MessageBox.h"
#include "services/FileHelpers.h"
#include "services/InitOrder.h"

#include <shlwapi.h>

CErrorLog g_ErrorLog VARNOLT_INIT_ERROR_LOG;

namespace {

// Indexed by ErrLogCode, so the order must follow the enum: ERRLOG_DAMAGED (7) picks the eighth
// text.
const LPCWSTR kMessages[ERRLOG_CODE_COUNT] = {
    L"创建失败",
    L"打开失败",
    L"写入失败",
    L"读取失败",
    L"添加失败",
    L"文件类型无法识别",
    L"内存不足",
    L"文件损坏",
    L"文件包含图像",
    L"文件包含HTML内容",
    L"文件包含PDF内容",
    L"文件不包含PDF内容",
    L"文件不存在",
    L"可能出现黑线",
    L"JPG数据错误，请修复",
    L"不是有效的JPG文件",
    L"修复失败，请用其他软件转存",
    L"是空文件",
    L"数据太少，无法修复，请重新下载",
    L"文件可能没有下完，或数据损坏",
    L"是索引文件，不能合并",
    L"是多页文件，不能建索引",
    L"是6xH文件，请先解密",
    L"是FFH文件，没救的，删了吧",
    L"缺少插图",
    L"转换失败",
};

// Writes the text as UTF-16LE, starting an empty file with the BOM.
BOOL WritePiece(CFile& file, LPCWSTR lpszText, BOOL bLineEnd) {
    try {
        // Position 0 means the file is still empty, so the BOM goes in once, ahead of the first
        // path.
        if (file.GetPosition() == 0)
            file.Write("\xFF\xFE", 2);
        int nLength = lstrlenW(lpszText);
        file.Write(lpszText, nLength * sizeof(WCHAR));
        if (bLineEnd && (nLength == 0 || lpszText[nLength - 1] != L'\n'))
            file.Write(L"\r\n", 2 * sizeof(WCHAR));
    } catch (CFileException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

BOOL OpenLog(CFile& file) {
    // The first entry after a start or reset recreates the file and drops what an earlier run
    // left. Later entries need the file to exist and continue at its end.
    if (g_ErrorLog.m_nCount == 0)
        return file.Open(g_ErrorLog.m_szPath, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite);
    if (!file.Open(g_ErrorLog.m_szPath, CFile::modeWrite | CFile::shareDenyWrite))
        return FALSE;
    try {
        file.SeekToEnd();
    } catch (CFileException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

} // namespace

CErrorLog::CErrorLog() : m_nCount(0) {
    m_szPath[0] = L'\0';
    m_szLastFile[0] = L'\0';
}

BOOL MakeErrorLogPath(LPCWSTR lpszExePath, LPWSTR lpszLogPath) {
    static const WCHAR kSuffix[] = L"_log.txt";
    lpszLogPath[0] = L'\0';
    if (lpszExePath == NULL || lstrlenW(lpszExePath) >= MAX_PATH)
        return FALSE;
    WCHAR szPath[MAX_PATH];
    lstrcpyW(szPath, lpszExePath);
    PathRemoveExtensionW(szPath);
    // The suffix has 8 characters, so the stem may have at most 251: 251 + 8 = 259 leaves room for
    // the terminator.
    if (lstrlenW(szPath) + lstrlenW(kSuffix) >= MAX_PATH)
        return FALSE;
    lstrcatW(szPath, kSuffix);
    lstrcpyW(lpszLogPath, szPath);
    return TRUE;
}

void InitErrorLogPath() {
    // A program path too long for MAX_PATH gives no log; MakeErrorLogPath refuses it.
    CString exe = AfxGetModulePath();
    if (exe.IsEmpty())
        g_ErrorLog.m_szPath[0] = L'\0';
    else
        MakeErrorLogPath(exe, g_ErrorLog.m_szPath);
    ForgetErrorLogEntries();
}

void ResetErrorLog() {
    DeleteFileSilently(g_ErrorLog.m_szPath, FALSE);
    ForgetErrorLogEntries();
}

void ForgetErrorLogEntries() {
    g_ErrorLog.m_nCount = 0;
    g_ErrorLog.m_szLastFile[0] = L'\0';
}

BOOL LogError(LPCWSTR lpszPath, int nCode) {
    // A path that does not fit the last-file buffer could not take part in the repeat rule.
    if (lpszPath == NULL || lpszPath[0] == L'\0' || lstrlenW(lpszPath) >= MAX_PATH)
        return FALSE;
    if (nCode < 0 || nCode >= ERRLOG_CODE_COUNT)
        return FALSE;
    // Only the previous entry is compared: errors for A, A, B, A give three lines, and the second
    // A is dropped whatever its code.
    if (lstrcmpiW(lpszPath, g_ErrorLog.m_szLastFile) == 0)
        return FALSE;

    CFile file;
    if (!OpenLog(file))
        return FALSE;
    BOOL bWritten =
        WritePiece(file, lpszPath, FALSE) && WritePiece(file, L"\t", FALSE) && WritePiece(file, kMessages[nCode], TRUE);
    file.Abort();
    if (!bWritten)
        return FALSE;
    // The state changes only once the whole line is in, so after a failure the same path can be
    // logged again.
    g_ErrorLog.m_nCount++;
    lstrcpyW(g_ErrorLog.m_szLastFile, lpszPath);
    return TRUE;
}

int GetErrorLogCount() {
    return g_ErrorLog.m_nCount;
}

void ViewErrorLog() {
    if (g_ErrorLog.m_szPath[0] != L'\0' && PathFileExistsW(g_ErrorLog.m_szPath))
        OpenFileInFolder(g_ErrorLog.m_szPath);
    else
        AfxMessageBox(L"抱歉，目前没有日志可看。", MB_OK | MB_ICONEXCLAMATION);
}
