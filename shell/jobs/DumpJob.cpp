#include "shell/jobs/DumpJob.h"

#include <shlwapi.h>

#include <cstdio>

#include "engine/DumpTiff.h"
#include "services/FileHelpers.h"
#include "shell/jobs/PagePaths.h"

namespace {

// Closes the result file when the dump ends, also when an exception ends it.
class CResultStream {
public:
    explicit CResultStream(LPCWSTR lpszPath) : m_pFile(_wfopen(lpszPath, L"wt")) {}
    ~CResultStream() { Close(); }
    CResultStream(const CResultStream&) = delete;
    CResultStream& operator=(const CResultStream&) = delete;

    FILE* Get() const { return m_pFile; }
    void Close() {
        if (m_pFile != NULL)
            fclose(m_pFile);
        m_pFile = NULL;
    }

private:
    FILE* m_pFile;
};

} // namespace

void CDumpJob::UseSourceFile(LPCWSTR lpszPath) {
    m_strSource = lpszPath;
    m_strResult = WithExtension(lpszPath, L".txt");
}

void CDumpJob::Start(CPageUi& ui) {
    if (m_strSource.IsEmpty())
        return ShowPageMessage(ui, L"请先选择需要处理的TIFF文件。");
    if (!PathFileExistsW(m_strSource))
        return ShowPageMessage(ui, L"原先选择的TIFF文件已经不存在，请重新选择。");
    if (m_strResult.IsEmpty())
        return ShowPageMessage(ui, L"请先选择结果文件。");
    // Opened before the result is touched: a file that is no TIFF leaves an earlier result as it was.
    DumpSource source = OpenDumpSource(m_strSource);
    if (!source)
        return ShowPageMessage(ui, L"源文件打开失败。");
    // A result that is the source itself would be emptied before it is read.
    if (!CreateFolderPath(m_strResult) || IsSamePath(m_strResult, m_strSource))
        return ShowPageMessage(ui, L"不能创建指定的结果文件，请重新选择。");
    CResultStream result(m_strResult);
    if (result.Get() == NULL)
        return ShowPageMessage(ui, L"不能创建指定的结果文件，请重新选择。");

    CPageWaitCursor wait(ui);
    ui.SetProgressText(L"正在导出...");
    DumpOpenTiff(source.get(), result.Get(), -1);
    source.reset();
    result.Close();
    OpenWithShell(m_strResult);
    ShowPageMessage(ui, L"导出完成。");
    ui.SetProgressText(L"");
    wait.End();
}
