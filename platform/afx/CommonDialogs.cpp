/*
 * Runs the file, folder and colour dialogs behind the framework's dialog classes. Each DoModal
 * describes itself in a ModalRequest and offers that to the modal hook; if the hook takes it, its
 * answer is final, and otherwise a Qt dialog opens, provided there is a display and the call is on
 * the GUI thread. Failing both, the result is IDCANCEL. What was chosen stays in the dialog
 * object, so the getters are read after DoModal has returned. A subclass of the file dialog can
 * add check boxes and a preview beside the file list, which are filled through its virtual
 * methods. The folder for dialogs that name none is shared by the whole process and guarded by a
 * mutex.
 */
#include "afx/CommonDialogs.h"

#include "afx/FileDialogPane.h"
#include "afx/ModalHook.h"
#include "afx/SysParams.h"
#include "afx/WndImpl.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <string>

#include <sys/stat.h>

namespace
{
// The framework's strings are taken as UTF-8 bytes, and C below writes them back the same way, so
// a path survives the round trip with its non-ASCII letters.
QString Q(const CString& s)
{
    return QString::fromUtf8(s.GetString());
}

CString C(const QString& s)
{
    return CString(s.toUtf8().toStdString());
}

// Qt widgets may be used on the GUI thread only, so a DoModal on another thread counts as having
// nobody to ask and cancels.
bool PersonCanAnswer()
{
    return !quarnet::afx::IsHeadless() && quarnet::afx::detail::IsGuiThread();
}

QWidget* OwnerWidget(CWnd* parent)
{
    return quarnet::afx::detail::WidgetOf(parent ? parent->GetSafeHwnd() : nullptr);
}

// Both kinds of slash count: "a/b\c" gives 3. Without a separator the result is -1, and callers
// rely on that, as adding 1 then gives the start of the whole name.
int LastSeparator(const CString& path)
{
    return std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
}

// Guards the string behind FileDialogFirstFolderSetting; whoever calls that function must hold it
// for as long as the reference is used.
std::mutex g_firstFolderLock;
// The string is made on first use and not deleted, so it is still there for code that runs while
// other static objects are being destroyed.
CString& FileDialogFirstFolderSetting()
{
    static CString* folder = new CString;
    return *folder;
}

// The first folder as this system writes paths, or the nearest folder above it that exists, so
// that the dialog opens where the program meant it to even before the folder is made; empty when
// none is set.
CString ExistingFirstFolder()
{
    // Works on a copy, so the lock is not held during the file system calls below.
    std::string folder = quarnet::afx::GetFileDialogFirstFolder().str();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    while (!folder.empty())
    {
        // If only "/data" exists, "/data/new/pics" fails here twice, is cut to "/data/new" and
        // then to "/data", and that is returned.
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return CString(folder);
        // The climb ends at a relative name with no slash left, or when only the root's slash
        // remains: a missing "/pics" gives an empty string, not "/".
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return CString();
        folder.erase(slash);
    }
    return CString();
}
} // namespace

// Null strings become empty ones. The title and the initial folder are not arguments: the caller
// sets them in m_ofn as plain pointers, which must still be valid when DoModal reads them.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(lpszDefExt ? lpszDefExt : ""),
      m_strFileName(lpszFileName ? lpszFileName : ""), m_strFilter(lpszFilter ? lpszFilter : ""),
      m_pParentWnd(pParentWnd)
{
    m_ofn.Flags = dwFlags;
}

// Reads name and patterns in turn. In "Text (*.txt)|*.txt||" the bars at 12 and 18 enclose the
// patterns; the next round starts at 19, finds both parts empty and stops, leaving one pair.
std::vector<std::pair<CString, CString>> CFileDialog::ParseFilter(const CString& filter)
{
    std::vector<std::pair<CString, CString>> out;
    int start = 0;
    while (start < filter.GetLength())
    {
        const int bar = filter.Find('|', start);
        if (bar < 0)
            break; // a name without patterns is no filter
        // The closing bars are optional: with no further bar the patterns run to the end of the
        // string.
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

CString CFileDialog::FilterLabel(const CString& name, const CString& patterns)
{
    // Windows shows a filter's name as it stands, and names usually list their patterns already
    // ("PNG Files (*.png)"); the Qt dialog reads the patterns from the name's parentheses,
    // separated by spaces, so they are put there once and not twice.
    CString spaced = patterns;
    // With "*.png;*.jpg", the name "Pictures (*.png;*.jpg)" has its list rewritten in place as
    // "(*.png *.jpg)", while plain "Pictures" gets the list appended.
    spaced.Replace(";", " ");
    CString label = name;
    if (label.Find("(" + patterns + ")") >= 0)
        label.Replace("(" + patterns + ")", "(" + spaced + ")");
    else
        label += " (" + spaced + ")";
    return label;
}

namespace quarnet::afx::detail
{
// Returns null when there is nothing to show or the dialog has no grid layout to put it in. The
// pane belongs to the Qt dialog, but its handlers keep a reference to the CFileDialog, which must
// therefore outlive the Qt dialog.
QWidget* AttachFileDialogPane(QFileDialog& qt, CFileDialog& dialog)
{
    auto* grid = qobject_cast<QGridLayout*>(qt.layout());
    if (!grid || (!dialog.ShowsPreviewPane() && dialog.GetPaneCheckCount() <= 0))
        return nullptr;
    auto* pane = new QWidget(&qt);
    pane->setObjectName(QStringLiteral("filePane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel* preview = nullptr;
    if (dialog.ShowsPreviewPane())
    {
        preview = new QLabel(pane);
        preview->setObjectName(QStringLiteral("filePreview"));
        preview->setFixedSize(kFilePreviewSize.cx, kFilePreviewSize.cy);
        preview->setFrameShape(QFrame::StyledPanel);
        column->addWidget(preview);
    }
    std::vector<QCheckBox*> boxes;
    for (int i = 0; i < dialog.GetPaneCheckCount(); ++i)
    {
        boxes.push_back(new QCheckBox(pane));
        column->addWidget(boxes.back());
    }
    column->addStretch();
    // Takes a new column to the right of the existing ones and spans all the rows there are.
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);

    // Every box is read afresh from the dialog, since one click or selection may change the
    // others. GetPaneCheck has the last word: a box that Qt has just toggled is set back if the
    // dialog disagrees.
    const auto refresh = [&dialog, preview, boxes]
    {
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const CFileDialog::PaneCheck check = dialog.GetPaneCheck(static_cast<int>(i));
            boxes[i]->setText(Q(check.text));
            boxes[i]->setVisible(check.visible);
            boxes[i]->setChecked(check.checked);
            boxes[i]->setEnabled(check.enabled);
        }
        if (preview)
            preview->setPixmap(QPixmap::fromImage(RenderFilePreview(dialog, kFilePreviewSize)));
    };
    // The dialog hears of the new path first, because refresh then asks it for boxes and a preview
    // that depend on that path.
    QObject::connect(&qt, &QFileDialog::currentChanged, pane,
                     [&dialog, refresh](const QString& path)
                     {
                         dialog.OnPaneSelection(C(path));
                         refresh();
                     });
    // The clicked signal comes from a user's click and not from setChecked, so refresh can set the
    // boxes without calling this handler again.
    for (size_t i = 0; i < boxes.size(); ++i)
        QObject::connect(boxes[i], &QCheckBox::clicked, pane,
                         [&dialog, refresh, i]
                         {
                             dialog.OnPaneCheckClicked(static_cast<int>(i));
                             refresh();
                         });
    // Fills the pane once before anything has been selected.
    refresh();
    return pane;
}

QImage RenderFilePreview(CFileDialog& dialog, SIZE size)
{
    // The dialog draws into a memory context over a 32-bit picture, on the window colour.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    // A negative height stores the top row first, the order in which QImage reads the pixels.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        return QImage();
    CDC dc;
    // The CDC owns this handle while drawing; it is detached before DeleteDC so that the
    // destructor does not meet a handle already deleted.
    dc.Attach(::CreateCompatibleDC(nullptr));
    // The former bitmap is kept to be selected back, since GDI wants a bitmap out of its context
    // before it is deleted.
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), bitmap);
    const RECT all{0, 0, size.cx, size.cy};
    dc.FillSolidRect(&all, ::GetSysColor(COLOR_WINDOW));
    dialog.DrawPreviewPane(&dc, all);
    // This image only points at the section's pixels, so the deep copy below must be made before
    // DeleteObject frees them. At 32 bits a row is exactly width times 4 bytes, with no padding.
    QImage image(static_cast<const uchar*>(bits), size.cx, size.cy, size.cx * 4, QImage::Format_RGB32);
    QImage copy = image.copy();
    ::SelectObject(dc.GetSafeHdc(), old);
    ::DeleteDC(dc.Detach());
    ::DeleteObject(bitmap);
    return copy;
}
} // namespace quarnet::afx::detail

namespace quarnet::afx
{
void SetFileDialogFirstFolder(const CString& folder)
{
    std::lock_guard<std::mutex> hold(g_firstFolderLock);
    FileDialogFirstFolderSetting() = folder;
}

// The copy handed back is made before the lock is released, so a setter on another thread cannot
// change it halfway.
CString GetFileDialogFirstFolder()
{
    std::lock_guard<std::mutex> hold(g_firstFolderLock);
    return FileDialogFirstFolderSetting();
}
} // namespace quarnet::afx

// The result hangs on m_paths: it is cleared first and filled by the hook or by Qt, and if it is
// still empty at the end the answer is IDCANCEL, even when the hook said IDOK. After a cancel the
// getters therefore return empty strings, not the previous choice.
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
    CString initialDir = m_ofn.lpstrInitialDir ? CString(m_ofn.lpstrInitialDir) : CString();
    // A name that ends in a separator is the folder to start in, with nothing in the name box.
    const bool nameIsFolder = !m_strFileName.IsEmpty() && LastSeparator(m_strFileName) == m_strFileName.GetLength() - 1;
    // A dialog that names no folder opens in the program's first folder, as the system's dialog
    // opens in the user's folders rather than wherever the program was started.
    if (initialDir.IsEmpty() && LastSeparator(m_strFileName) < 0)
        initialDir = ExistingFirstFolder();
    if (nameIsFolder)
    {
        req.initialPath = m_strFileName;
        req.initialPath.Replace('\\', '/');
        // The root keeps its slash: "/data//" becomes "/data", but "/" stays as it is.
        while (req.initialPath.GetLength() > 1 && req.initialPath[req.initialPath.GetLength() - 1] == '/')
            req.initialPath.Truncate(req.initialPath.GetLength() - 1);
    }
    else if (m_strFileName.IsEmpty())
        req.initialPath = initialDir;
    else if (!initialDir.IsEmpty() && LastSeparator(m_strFileName) < 0)
        req.initialPath =
            initialDir + (LastSeparator(initialDir) == initialDir.GetLength() - 1 ? "" : "/") + m_strFileName;
    else
        req.initialPath = m_strFileName;
    quarnet::afx::ModalAnswer ans;
    ans.result = IDCANCEL;
    const auto filters = ParseFilter(m_strFilter);
    if (quarnet::afx::AskModalHook(req, ans))
    {
        if (ans.result == IDOK)
            m_paths = ans.paths;
        // The hook counts filters from 1 and its index is taken even when it cancels. With two
        // filters 1 and 2 are accepted; 0 or 3 leaves nFilterIndex as it was.
        if (ans.filterIndex > 0 && static_cast<size_t>(ans.filterIndex) <= filters.size())
            m_ofn.nFilterIndex = static_cast<DWORD>(ans.filterIndex);
    }
    else if (PersonCanAnswer())
    {
        QStringList qtFilters;
        for (const auto& [name, patterns] : filters)
            qtFilters << Q(FilterLabel(name, patterns));
        QFileDialog dlg(OwnerWidget(m_pParentWnd), Q(req.text), Q(req.initialPath), qtFilters.join(";;"));
        if (ShowsPreviewPane() || GetPaneCheckCount() > 0)
        {
            // The pane goes into the dialog's own layout, which only Qt's own dialog has.
            dlg.setOption(QFileDialog::DontUseNativeDialog);
            // Must come after the option above, because this call looks for the grid layout and
            // attaches nothing without it.
            quarnet::afx::detail::AttachFileDialogPane(dlg, *this);
        }
        dlg.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // Saving accepts any name. For opening, the multi-select flag is tested first and already
        // implies existing files; with neither flag a name that does not exist can be entered.
        dlg.setFileMode(!m_bOpenFileDialog                     ? QFileDialog::AnyFile
                        : (m_ofn.Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                        : (m_ofn.Flags & OFN_FILEMUSTEXIST)    ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
        if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT))
            dlg.setOption(QFileDialog::DontConfirmOverwrite);
        // nFilterIndex counts from 1 and the list from 0; an index of 0 or past the end leaves
        // Qt's own choice.
        if (m_ofn.nFilterIndex >= 1 && m_ofn.nFilterIndex <= static_cast<DWORD>(qtFilters.size()))
            dlg.selectNameFilter(qtFilters[static_cast<int>(m_ofn.nFilterIndex) - 1]);
        // The proposed name stands in the name box once the modes are set, which empty it.
        if (!nameIsFolder && !m_strFileName.IsEmpty())
            dlg.selectFile(Q(req.initialPath));
        quarnet::afx::detail::HoldInputMadeDuringWait();
        if (dlg.exec() == QDialog::Accepted)
        {
            for (const QString& f : dlg.selectedFiles())
                m_paths.push_back(C(f));
            // Back to counting from 1: the second filter is at 1 in the list and is stored as 2. A
            // filter that is not found gives -1 and is stored as 0.
            m_ofn.nFilterIndex = static_cast<DWORD>(qtFilters.indexOf(dlg.selectedNameFilter()) + 1);
        }
    }
    // From here the hook's paths and a person's are treated alike. For the default extension, a
    // dot counts only after the last separator: with "txt", "/a.b/report" has its dot at 2 and its
    // separator at 4 and becomes "/a.b/report.txt".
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

// Works on the bare name, so dots in folder names do not count. "a.tar.gz" gives "gz" without the
// dot, and GetFileTitle gives "a.tar".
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

// The folder comes without its closing separator, and is empty when the path has none.
CString CFileDialog::GetFolderPath() const
{
    const CString p = GetPathName();
    const int sep = LastSeparator(p);
    return sep < 0 ? CString() : p.Left(sep);
}

// A POSITION is the index plus 1 dressed as a pointer, which leaves null free to mean the end.
POSITION CFileDialog::GetStartPosition() const
{
    return m_paths.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

// With two paths, position 1 returns the first and moves to 2, and position 2 returns the second
// and becomes null. A null or out-of-range position returns an empty string and ends the walk.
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

// m_strPath is both the starting folder and the result. It is replaced only on IDOK, so after a
// cancel GetPathName still gives the starting folder.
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
    // Qt reports a cancelled choice as an empty string.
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

// The colour changes only on IDOK; a cancel leaves the one the dialog started with for GetColor.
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
        // Keeps the blue, green and red bytes of the COLORREF and drops the top one.
        m_cc.rgbResult = ans.color & 0x00FFFFFF;
        return IDOK;
    }
    if (!PersonCanAnswer())
        return IDCANCEL;
    const COLORREF c = m_cc.rgbResult;
    const QColor chosen =
        QColorDialog::getColor(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), OwnerWidget(m_pParentWnd));
    // getColor returns an invalid colour when the person cancels.
    if (!chosen.isValid())
        return IDCANCEL;
    m_cc.rgbResult = RGB(chosen.red(), chosen.green(), chosen.blue());
    return IDOK;
}
