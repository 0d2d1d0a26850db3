#include "shell/jobs/SplitJob.h"

#include <shlwapi.h>

#include "engine/SplitPageWriter.h"
#include "engine/TiffHandles.h"
#include "services/ErrorLog.h"
#include "services/FileHelpers.h"
#include "services/SettingsStore.h"
#include "shell/jobs/PagePaths.h"

namespace {

const int DEFAULT_DIGITS = 6;

// TRUE when the source itself is one of the page files the split would write: it would be
// overwritten while it is being read.
BOOL SourceIsAPageFile(LPCWSTR lpszSource, const CString& prefix, LPCWSTR lpszFormat, int nPages) {
    // The long form: a source typed with forward slashes or a short name is named as the pages are.
    const CString source = CanonicalPath(lpszSource);
    if (!IsSamePath(FolderOfPath(source), prefix))
        return FALSE;
    CString name = NameOfPath(source);
    int nPage = StrToIntSafe(name);
    if (nPage < 1 || nPage > nPages)
        return FALSE;
    CString pageName;
    pageName.Format(lpszFormat, nPage);
    CString jpegName = WithExtension(pageName, L".jpg");
    return CompareStringOrdinal(name, -1, pageName, -1, TRUE) == CSTR_EQUAL ||
           CompareStringOrdinal(name, -1, jpegName, -1, TRUE) == CSTR_EQUAL;
}

// TRUE when the name of page nPage, the longest of the pages up to it, fits behind the prefix.
// A .jpg name is as long as the .tif name.
BOOL PageNamesFit(const CString& prefix, LPCWSTR lpszFormat, int nPage) {
    CString name;
    name.Format(lpszFormat, nPage);
    return prefix.GetLength() + name.GetLength() < MAX_PATH;
}

// Writes every page, counting them on the page; TRUE when each one was written. The engine logs a
// page that it could not write, and the log is started anew only then, so that a clean split
// leaves the log of the merge before it alone. A page whose entry could not be written still
// counts as failed.
BOOL WritePages(CPageUi& ui, TiffInput& source, const CString& prefix, LPCWSTR lpszFormat, int nJpegMode) {
    ForgetErrorLogEntries();
    const int nPages = source.PageCount();
    BOOL bAllWritten = TRUE;
    for (int i = 0; i < nPages; i++) {
        CString counter;
        counter.Format(L"%d/%d", i + 1, nPages);
        ui.SetCounterText(counter);
        CString name;
        name.Format(lpszFormat, i + 1);
        if (!SplitWritePage(source, prefix + name, i, nJpegMode))
            bAllWritten = FALSE;
    }
    return bAllWritten;
}

} // namespace

void CSplitJob::LoadSettings() {
    m_nDigits = DEFAULT_DIGITS;
    m_nJpegMode = SPLIT_JPEG_TO_JPG;
    GetSetting(&m_nDigits, PARA_SPLIT_DIGITS, 0, MAX_DIGITS);
    GetSetting(&m_nJpegMode, PARA_SPLIT_JPG2JPG, SPLIT_JPEG_SINGLE_IMAGE, SPLIT_JPEG_KEEP);
}

void CSplitJob::SaveSettings() {
    SetSetting(m_nDigits, PARA_SPLIT_DIGITS);
    SetSetting(m_nJpegMode, PARA_SPLIT_JPG2JPG);
}

void CSplitJob::UseSourceFile(LPCWSTR lpszPath) {
    m_strSource = lpszPath;
    m_strOutputFolder = WithoutExtension(lpszPath);
}

CString CSplitJob::NameFormat() const {
    if (m_nDigits < 1)
        return L"%d.tif";
    CString format;
    format.Format(L"%%0%dd.tif", m_nDigits);
    return format;
}

void CSplitJob::Start(CPageUi& ui) {
    if (m_nDigits < 0 || m_nDigits > MAX_DIGITS)
        return ShowPageMessage(ui, L"文件名位数必须在0到8之间，请更正。");
    if (m_strSource.IsEmpty())
        return ShowPageMessage(ui, L"请先选择需要拆分的TIFF文件。");
    if (!PathFileExistsW(m_strSource))
        return ShowPageMessage(ui, L"原先选择的TIFF文件已经不存在，请重新选择。");
    if (m_strOutputFolder.IsEmpty())
        return ShowPageMessage(ui, L"请先选择存放拆分后TIFF文件的文件夹。");

    const CString prefix = WithBackslash(m_strOutputFolder);
    const CString format = NameFormat();
    // The folder must leave room for the shortest page name ("1.tif", or the digits and ".tif").
    if (!PageNamesFit(prefix, format, 1) || !CreateFolderPath(prefix))
        return ShowPageMessage(ui, L"不能创建指定的TIFF文件夹，请重新选择。");

    CPageWaitCursor wait(ui);
    ui.SetProgressText(L"获取文件结构...");
    // The source closes itself when the split ends, also when an exception ends it.
    TiffInput source;
    if (!source.Open(m_strSource)) {
        ShowPageMessage(ui, L"源文件打开失败。");
    } else if (source.PageCount() < 1) {
        source.Close();
        ShowPageMessage(ui, L"抱歉，这是个空文件，没法拆分。");
    } else if (!PageNamesFit(prefix, format, source.PageCount()) ||
               SourceIsAPageFile(m_strSource, prefix, format, source.PageCount())) {
        // Refused before any page is written: a split that could not name its last pages would
        // leave the first ones as if it were the whole file.
        source.Close();
        ShowPageMessage(ui, L"不能创建指定的TIFF文件夹，请重新选择。");
    } else {
        ui.SetProgressText(L"正在拆分...");
        const BOOL bAllWritten = WritePages(ui, source, prefix, format, m_nJpegMode);
        source.Close();
        ShowCompletionOrOfferLog(ui, L"拆分完成。", !bAllWritten);
    }
    ui.SetProgressText(L"");
    wait.End();
}
