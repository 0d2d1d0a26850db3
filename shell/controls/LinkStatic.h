// A static text control of a dialog turned into a hyperlink: underlined in the link colour, the
// hover colour while the mouse is over it and the visited colour once opened, a hand cursor, a
// tooltip with the target, sized to its text, and opened through the shell when clicked.
#pragma once

#include "framework/Static.h"
#include "framework/ToolTipCtrl.h"

class CLinkStatic : public CStatic {
public:
    CLinkStatic();
    ~CLinkStatic() override;

    // The link's target (a URL or a "mailto:" address), also the tooltip's text.
    void SetTarget(const CString& target);
    const CString& GetTarget() const { return m_strTarget; }
    void SetVisitedState(BOOL bVisited);
    BOOL IsVisited() const { return m_bVisited; }
    BOOL IsMouseOver() const { return m_bOver; }

    // The shell's result for opening the target: above 32 when it opened. Falls back on the
    // registered command for ".htm" files when the shell cannot open it directly.
    static int OpenTarget(LPCWSTR lpszTarget, int nShowCmd);
    // The default value of a registry key into a buffer of MAX_PATH characters; 0, or the error.
    static LONG ReadRegDefault(HKEY hRoot, LPCWSTR lpszSubKey, LPWSTR lpszValue);
    static void ShowOpenError(int nCode);
    // The message that ShowOpenError shows for a shell result.
    static CString OpenErrorMessage(int nCode);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnLinkClicked();
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnMouseMove(UINT nFlags, CPoint point);

protected:
    void PreSubclassWindow() override;
    void FitToText();
    void LoadLinkCursor();

    DECLARE_MESSAGE_MAP()

private:
    void RedrawNow();

    COLORREF m_crLink;
    COLORREF m_crVisited;
    COLORREF m_crHover;
    BOOL m_bOver;
    BOOL m_bVisited;
    BOOL m_bUnderline;
    BOOL m_bFitToText;
    CString m_strTarget;
    CFont m_fontLink;
    HCURSOR m_hCursor;
    CToolTipCtrl m_tip;
};
