#include "afx/CommonDialogs.h"

#include "afx/ModalHook.h"
#include "afx/WndImpl.h"

#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>

namespace
{
QString Q(const CString& s)
{
    return QString::fromUtf8(s.GetString());
}

CString C(const QString& s)
{
    return CString(s.toUtf8().toStdString());
}

bool PersonCanAnswer()
{
    return !quarnet::afx::IsHeadless() && quarnet::afx::detail::IsGuiThread();
}

QWidget* OwnerWidget(CWnd* parent)
{
    return quarnet::afx::detail::WidgetOf(parent ? parent->GetSafeHwnd() : nullptr);
}

int LastSeparator(const CString& path)
{
    return std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
}
} // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(lpszDefExt ? lpszDefExt : ""),
      m_strFileName(lpszFileName ? lpszFileName : ""), m_strFilter(lpszFilter ? lpszFilter : ""),
      m_pParentWnd(pParentWnd)
{
    m_ofn.Flags = dwFlags;
}

std::vector<std::pair<CString, CString>> CFileDialog::ParseFilter(const CString& filter)
{
    std::vector<std::pair<CString, CString>> out;
    int start = 0;
    while (start < filter.GetLength())
    {
        const int bar = filter.Find('|', start);
        if (bar < 0)
            break; // a name without patterns is no filter
        const int end = filter.Find('|', bar + 1);
        const CString name = filter.Mid(start, bar - start);
        const CString patterns = filter.Mid(bar + 1, (end < 0 ? filter.GetLength() : end) - bar - 1);
        if (name.IsEmpty() && patterns.IsEmpty())
            break; // the closing "||"
        out.emplace_back(name, patterns);
        if (end < 0)
            break;
        start = end + 1;
    }
    return out;
}

INT_PTR CFileDialog::DoModal()
{
    m_paths.clear();
    quarnet::afx::ModalRequest req;
    req.kind = quarnet::afx::ModalKind::FileDialog;
    req.text = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "";
    req.window = this; // hooks reach the dialog itself (its special boxes, its preview)
    req.openFile = m_bOpenFileDialog != FALSE;
    req.flags = m_ofn.Flags;
    req.filter = m_strFilter;
    // A bare file name is proposed in the initial folder; a name with a folder of its own keeps it.
    const CString initialDir = m_ofn.lpstrInitialDir ? CString(m_ofn.lpstrInitialDir) : CString();
    if (m_strFileName.IsEmpty())
        req.initialPath = initialDir;
    else if (!initialDir.IsEmpty() && LastSeparator(m_strFileName) < 0)
        req.initialPath = initialDir + (LastSeparator(initialDir) == initialDir.GetLength() - 1 ? "" : "/") + m_strFileName;
    else
        req.initialPath = m_strFileName;
    quarnet::afx::ModalAnswer ans;
    ans.result = IDCANCEL;
    const auto filters = ParseFilter(m_strFilter);
    if (quarnet::afx::AskModalHook(req, ans))
    {
        if (ans.result == IDOK)
            m_paths = ans.paths;
        if (ans.filterIndex > 0 && static_cast<size_t>(ans.filterIndex) <= filters.size())
            m_ofn.nFilterIndex = static_cast<DWORD>(ans.filterIndex);
    }
    else if (PersonCanAnswer())
    {
        QStringList qtFilters;
        for (const auto& [name, patterns] : filters)
        {
            // Windows shows a filter's name as it stands, and names usually list their patterns
            // already ("PNG Files (*.png)"); the Qt dialog reads the patterns from the name's
            // parentheses, separated by spaces, so they are put there once and not twice.
            CString p = patterns;
            p.Replace(";", " ");
            CString label = name;
            if (label.Find("(" + patterns + ")") >= 0)
                label.Replace("(" + patterns + ")", "(" + p + ")");
            else
                label += " (" + p + ")";
            qtFilters << Q(label);
        }
        QFileDialog dlg(OwnerWidget(m_pParentWnd), Q(req.text), Q(req.initialPath), qtFilters.join(";;"));
        dlg.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dlg.setFileMode(!m_bOpenFileDialog                     ? QFileDialog::AnyFile
                        : (m_ofn.Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                        : (m_ofn.Flags & OFN_FILEMUSTEXIST)    ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
        if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT))
            dlg.setOption(QFileDialog::DontConfirmOverwrite);
        if (m_ofn.nFilterIndex >= 1 && m_ofn.nFilterIndex <= static_cast<DWORD>(qtFilters.size()))
            dlg.selectNameFilter(qtFilters[static_cast<int>(m_ofn.nFilterIndex) - 1]);
        if (dlg.exec() == QDialog::Accepted)
        {
            for (const QString& f : dlg.selectedFiles())
                m_paths.push_back(C(f));
            m_ofn.nFilterIndex = static_cast<DWORD>(qtFilters.indexOf(dlg.selectedNameFilter()) + 1);
        }
    }
    if (m_paths.empty())
        return IDCANCEL;
    if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_paths.size() > 1)
        m_paths.resize(1); // one file unless several were allowed
    // A saved name without an extension gets the default one.
    if (!m_bOpenFileDialog && !m_strDefExt.IsEmpty())
        for (CString& p : m_paths)
            if (p.ReverseFind('.') <= LastSeparator(p))
                p += "." + m_strDefExt;
    return IDOK;
}

CString CFileDialog::GetPathName() const
{
    return m_paths.empty() ? CString() : m_paths.front();
}

CString CFileDialog::GetFileName() const
{
    const CString p = GetPathName();
    return p.Mid(LastSeparator(p) + 1);
}

CString CFileDialog::GetFileExt() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const
{
    const CString p = GetPathName();
    const int sep = LastSeparator(p);
    return sep < 0 ? CString() : p.Left(sep);
}

POSITION CFileDialog::GetStartPosition() const
{
    return m_paths.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    const size_t i = static_cast<size_t>(reinterpret_cast<uintptr_t>(pos));
    if (i == 0 || i > m_paths.size())
    {
        pos = nullptr;
        return CString();
    }
    pos = i < m_paths.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 1)) : nullptr;
    return m_paths[i - 1];
}

CFolderPickerDialog::CFolderPickerDialog(LPCTSTR lpszFolder, DWORD, CWnd* pParentWnd)
    : m_strPath(lpszFolder ? lpszFolder : ""), m_pParentWnd(pParentWnd)
{
}

INT_PTR CFolderPickerDialog::DoModal()
{
    quarnet::afx::ModalRequest req;
    req.kind = quarnet::afx::ModalKind::FolderDialog;
    req.initialPath = m_strPath;
    quarnet::afx::ModalAnswer ans;
    ans.result = IDCANCEL;
    if (quarnet::afx::AskModalHook(req, ans))
    {
        if (ans.result != IDOK || ans.paths.empty())
            return IDCANCEL;
        m_strPath = ans.paths.front();
        return IDOK;
    }
    if (!PersonCanAnswer())
        return IDCANCEL;
    const QString dir = QFileDialog::getExistingDirectory(OwnerWidget(m_pParentWnd), QString(), Q(m_strPath));
    if (dir.isEmpty())
        return IDCANCEL;
    m_strPath = C(dir);
    return IDOK;
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : m_pParentWnd(pParentWnd)
{
    m_cc.rgbResult = clrInit;
    m_cc.Flags = dwFlags | (clrInit ? CC_RGBINIT : 0);
}

INT_PTR CColorDialog::DoModal()
{
    quarnet::afx::ModalRequest req;
    req.kind = quarnet::afx::ModalKind::ColorDialog;
    req.color = m_cc.rgbResult;
    req.flags = m_cc.Flags;
    quarnet::afx::ModalAnswer ans;
    ans.result = IDCANCEL;
    if (quarnet::afx::AskModalHook(req, ans))
    {
        if (ans.result != IDOK)
            return IDCANCEL;
        m_cc.rgbResult = ans.color & 0x00FFFFFF;
        return IDOK;
    }
    if (!PersonCanAnswer())
        return IDCANCEL;
    const COLORREF c = m_cc.rgbResult;
    const QColor chosen =
        QColorDialog::getColor(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), OwnerWidget(m_pParentWnd));
    if (!chosen.isValid())
        return IDCANCEL;
    m_cc.rgbResult = RGB(chosen.red(), chosen.green(), chosen.blue());
    return IDOK;
}
