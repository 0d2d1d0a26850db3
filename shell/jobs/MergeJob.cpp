/*
 * Merges the image files of one folder into a single TIFF or into numbered parts, and keeps the
 * settings for it. Start checks the inputs, counts the matches, fixes the number of parts and the
 * output names from that count, then collects, sorts and adds the files in turn. CMergeOutputNames
 * supplies the path of each part and recognises an input that is itself an output. A file that
 * fails goes to the error log and the merge carries on; the log's count decides the closing
 * message, so the log is reset before the work starts.
 */
#include "shell/jobs/MergeJob.h"

#include <shlwapi.h>

#include <cwchar>
#include <memory>
#include <new>

#include "engine/MergeEngine.h"
#include "services/ErrorLog.h"
#include "services/FileHelpers.h"
#include "services/FolderSearch.h"
#include "services/ImageWarning.h"
#include "services/SettingsStore.h"
#include "shell/jobs/MergeSort.h"
#include "shell/jobs/PagePaths.h"

namespace {

const int DEFAULT_FILES_PER_PART = 100;

BOOL SameNameNoCase(LPCWSTR a, LPCWSTR b) {
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// Adds one input, logging a failure (the log keeps the engine's own entry for that file) or
// damaged data.
void AddInput(TiffOutput& out, LPCWSTR lpszPath) {
    // The warning is cleared first, so the one read after the add belongs to this file and not to
    // an earlier one.
    ResetImageWarning();
    if (!MergeAddFile(out, lpszPath))
        LogError(lpszPath, ERRLOG_ADD_FAILED);
    else if (GetImageWarning() == IMAGE_WARNING_DAMAGED_DATA)
        LogError(lpszPath, ERRLOG_DAMAGED);
}

} // namespace

// With D:\out\book.tiff as the output, part 3 is D:\out\book_03.tif: the typed extension gives way
// to .tif. The width of two is a minimum, so part 100 becomes _100.
CString CMergeOutputNames::PartName(int nPart) const {
    if (!m_bNumbered)
        return m_strOutput;
    CString number;
    number.Format(L"_%02d.tif", nPart);
    return WithoutExtension(m_strOutput) + number;
}

// Checking the last part is enough, as no other number has more digits; the strict comparison
// leaves room for the terminating zero.
BOOL CMergeOutputNames::Fits(int nParts) const {
    return PartName(nParts).GetLength() < MAX_PATH;
}

CMergeOutputNames::CMergeOutputNames(LPCWSTR lpszOutput, BOOL bNumbered)
    : m_strOutput(lpszOutput), m_bNumbered(bNumbered) {
    // The single name is resolved once, here, because IsPartName may need it for many inputs and
    // the lookup is slow.
    if (!bNumbered)
        m_strLongName = NameOfPath(CanonicalPath(lpszOutput));
}

// The stem must end in an underscore and digits alone: book_012.tif gives 12, book_1a.tif and
// book_.tif give 0. Without an underscore the whole stem lands in digits, so 2024.tif is turned
// away only by the test of the position.
int CMergeOutputNames::PartNumberIn(LPCWSTR lpszName) {
    const CString stem = WithoutExtension(lpszName);
    const int nUnderscore = stem.ReverseFind(L'_');
    const CString digits = stem.Mid(nUnderscore + 1);
    if (nUnderscore < 0 || digits.IsEmpty() || wcsspn(digits, L"0123456789") != static_cast<size_t>(digits.GetLength()))
        return 0;
    return StrToIntSafe(digits);
}

BOOL CMergeOutputNames::IsPartName(LPCWSTR lpszName, int nParts) const {
    if (!m_bNumbered)
        return SameNameNoCase(lpszName, m_strLongName);
    // Only a name that carries a part number is looked up, in the long form of that part's path.
    const int nPart = PartNumberIn(lpszName);
    // The number only picks the candidate; the name must still match. book_3.tif yields 3 but
    // differs from book_03.tif, so it stays an input.
    return nPart >= 1 && nPart <= nParts && SameNameNoCase(lpszName, NameOfPath(CanonicalPath(PartName(nPart))));
}

void CMergeJob::LoadSettings() {
    m_nSortMode = SORT_ALPHA;
    m_bLimitFiles = FALSE;
    m_nFilesPerPart = DEFAULT_FILES_PER_PART;
    m_bAddJpg = m_bAddBmp = m_bAddPng = m_bAddGif = FALSE;
    GetSetting(&m_nSortMode, PARA_MERGE_SORT, SORT_NONE, SORT_BOOK_ORDER);
    GetSetting(&m_bLimitFiles, PARA_MERGE_LIMIT_PAGE, 0, 1);
    GetSetting(&m_nFilesPerPart, PARA_MERGE_LIMIT_PAGE_N, MIN_FILES_PER_PART, MAX_FILES_PER_PART);
    GetSetting(&m_bAddJpg, PARA_MERGE_ADD_JPG, 0, 1);
    GetSetting(&m_bAddBmp, PARA_MERGE_ADD_BMP, 0, 1);
    GetSetting(&m_bAddPng, PARA_MERGE_ADD_PNG, 0, 1);
    GetSetting(&m_bAddGif, PARA_MERGE_ADD_GIF, 0, 1);
}

void CMergeJob::SaveSettings() {
    SetSetting(m_nSortMode, PARA_MERGE_SORT);
    SetSetting(m_bLimitFiles, PARA_MERGE_LIMIT_PAGE);
    SetSetting(m_nFilesPerPart, PARA_MERGE_LIMIT_PAGE_N);
    SetSetting(m_bAddJpg, PARA_MERGE_ADD_JPG);
    SetSetting(m_bAddBmp, PARA_MERGE_ADD_BMP);
    SetSetting(m_bAddPng, PARA_MERGE_ADD_PNG);
    SetSetting(m_bAddGif, PARA_MERGE_ADD_GIF);
}

void CMergeJob::UseSourceFolder(LPCWSTR lpszFolder) {
    m_strSource = lpszFolder;
    // C:\scans proposes C:\scans.tif, beside the folder rather than in it.
    m_strOutput = m_strSource + L".tif";
}

CString CMergeJob::SearchPattern() const {
    CString pattern = L"*.tif;*.tiff";
    if (m_bAddJpg)
        pattern += L";*.jpg;*.jpeg";
    if (m_bAddBmp)
        pattern += L";*.bmp;*.dib";
    if (m_bAddPng)
        pattern += L";*.png";
    if (m_bAddGif)
        pattern += L";*.gif";
    return pattern;
}

void CMergeJob::Start(CPageUi& ui) {
    if (m_bLimitFiles && (m_nFilesPerPart < MIN_FILES_PER_PART || m_nFilesPerPart > MAX_FILES_PER_PART))
        return ShowPageMessage(ui, L"文件数限制范围为2～10000，请更正。");
    if (m_strSource.IsEmpty())
        return ShowPageMessage(ui, L"请先选择需要处理的TIFF文件所在文件夹。");
    if (!PathIsDirectoryW(m_strSource))
        return ShowPageMessage(ui, L"原先选择的TIFF文件夹已经不存在，请重新选择。");
    if (m_strOutput.IsEmpty())
        return ShowPageMessage(ui, L"请先选择合并后的TIFF文件。");

    ui.SetProgressText(L"创建文件列表...");
    ResetErrorLog();
    const CString pattern = SearchPattern();
    const int nCount = CFileCounter().Count(m_strSource, pattern);
    if (nCount == 0) {
        ShowPageMessage(ui, L"您选择的文件夹中没有所需的TIFF文件，请重新选择。");
        return ui.SetProgressText(L"");
    }

    const BOOL bNumbered = m_bLimitFiles && nCount > m_nFilesPerPart;
    // Rounds up: 250 files at 100 a part make (250 + 99) / 100 = 3 parts. Exactly 100 files stay
    // in one output without a number.
    const int nParts = bNumbered ? (nCount + m_nFilesPerPart - 1) / m_nFilesPerPart : 1;
    const CMergeOutputNames outputs(m_strOutput, bNumbered);
    if (!outputs.Fits(nParts) || !CreateFolderPath(outputs.PartName(1))) {
        ShowPageMessage(ui, L"不能创建指定的TIFF文件，请重新选择。");
        return ui.SetProgressText(L"");
    }

    std::unique_ptr<CString[]> names(new (std::nothrow) CString[nCount]);
    if (!names) {
        ShowPageMessage(ui, L"内存不足。");
        return ui.SetProgressText(L"");
    }
    CPageWaitCursor wait(ui);
    CFileCollector().Collect(m_strSource, pattern, names.get(), nCount);
    SortFileNames(names.get(), nCount, m_nSortMode);

    // An output in the source folder may already be there as an input (from an earlier merge);
    // it is emptied when the output opens, so it is never read back into itself.
    const CString prefix = WithBackslash(m_strSource);
    const BOOL bOutputInSource = IsSamePath(FolderOfPath(CanonicalPath(outputs.PartName(1))), m_strSource);

    int nPart = 1;
    // The output closes itself when the merge ends, also when an exception ends it.
    TiffOutput output;
    if (!OpenMergeOutput(output, outputs.PartName(nPart))) {
        LogError(m_strOutput, ERRLOG_CREATE_FAILED);
    } else {
        for (int i = 0; i < nCount; i++) {
            const CString path = prefix + names[i];
            ui.SetProgressText(path);
            if (bOutputInSource && outputs.IsPartName(names[i], nParts))
                LogError(path, ERRLOG_ADD_FAILED);
            else if (!names[i].IsEmpty())
                AddInput(output, path);
            names[i].Empty();

            // Positions are counted, not successful adds, so skipped and failed files fill a part
            // too and the parts agree with nParts. With 200 files at 100 a part, the switch comes
            // after i = 99; at i = 199 the last test prevents an empty third part.
            if (bNumbered && (i + 1) % m_nFilesPerPart == 0 && i + 1 < nCount) {
                // No input goes to an output that could not be opened: the merge ends with it.
                if (!OpenMergeOutput(output, outputs.PartName(++nPart))) {
                    LogError(outputs.PartName(nPart), ERRLOG_CREATE_FAILED);
                    break;
                }
            }
        }
        output.Close();
    }
    names.reset();

    ShowCompletionOrOfferLog(ui, L"合并完成。");
    ui.SetProgressText(L"");
    wait.End();
}
