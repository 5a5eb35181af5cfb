/*
 * Shows one folder's items in a list control and has thumbnails of its files made in the
 * background. Fill rebuilds the rows: it reads the children, leaves out hidden ones, sorts them,
 * gives each a known thumbnail or a plain icon, and queues jobs for the rest with
 * CShellFolderThumbnails. That class's thread makes the bitmaps and posts kThumbnailsMadeMessage,
 * on which ShowMadeThumbnails puts them into the rows. m_items, m_thumbnailed and m_stamps run
 * parallel to the rows, so one row number indexes them all. List, items and known thumbnails
 * belong to the window's thread; a mutex guards the queue and the results.
 */
#include "basalt_desk/ShellFolderView.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "basalt_desk/Shell.h"
#include "basalt_desk/ShellDropTarget.h"
#include "com/Activation.h"
#include "com/ComPtr.h"
#include "com/Persist.h"
#include "gdi/Gdi.h"
#include "gdi/GdiPlus.h"
#include "gdi/Picture.h"
#include "shell/ExtractImage.h"
#include "shell/ShellVerbs.h"
#include "win/CodePage.h"
#include "win/RegularFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace quarnet
{
namespace
{
// The desktop's thumbnail extractor of thermograms and sequences.
// {06D94B45-C4A5-46E2-AFFC-10F9279B5F84}
const CLSID kThermogramThumbnails = {0x06D94B45, 0xC4A5, 0x46E2, {0xAF, 0xFC, 0x10, 0xF9, 0x27, 0x9B, 0x5F, 0x84}};

// UTF-8 to UTF-16 in two passes, the first only measuring. With -1 as the length the count
// includes the terminating null: "abc" measures 4, is converted into 4 units and cut back to 3. An
// empty text and a failed conversion both give an empty string.
std::u16string Widen(const CString& text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.GetString(), -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.GetString(), -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

// A plain picture for items without a thumbnail: a folder or a sheet, on a clear ground.
std::vector<uint32_t> IconPixels(int size, bool folder)
{
    // All zero is fully transparent, so whatever the loops leave untouched shows the list's
    // background.
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size), 0x00000000u);
    // The margin is an eighth of the side: at 32 pixels the shape covers 4 to 27, at 16 pixels 2
    // to 13. The outermost ring of the shape gets the darker edge colour.
    const int inset = size / 8;
    for (int y = inset; y < size - inset; ++y)
        for (int x = inset; x < size - inset; ++x)
        {
            const bool edge = x == inset || y == inset || x == size - inset - 1 || y == size - inset - 1;
            uint32_t colour = folder ? 0xFFF2C94Cu : 0xFFFFFFFFu;
            if (edge)
                colour = folder ? 0xFFB8912Au : 0xFF808080u;
            pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] = colour;
        }
    return pixels;
}

// The size column; empty for folders and for files that cannot be examined, so the row still
// appears.
CString SizeText(const CShellItem& item)
{
    struct stat info
    {
    };
    if (item.IsFolder() || ::stat(item.GetPath().GetString(), &info) != 0)
        return CString();
    CString text;
    // Rounds up to whole kilobytes: 1 byte and 1024 bytes give 1 KB, 1025 bytes give 2 KB, and
    // only an empty file gives 0 KB.
    const long long kb = (static_cast<long long>(info.st_size) + 1023) / 1024;
    text.Format("%lld KB", kb);
    return text;
}

// The time of the last modification in local time, for folders too; empty when stat fails, as for
// an item deleted since the folder was read.
CString DateText(const CShellItem& item)
{
    struct stat info
    {
    };
    if (::stat(item.GetPath().GetString(), &info) != 0)
        return CString();
    std::tm local{};
    localtime_r(&info.st_mtim.tv_sec, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// The kind comes from the name alone, not from the content: "scan.tar.gz" is a "GZ File".
CString KindText(const CShellItem& item)
{
    if (item.IsFolder())
        return "Folder";
    const CString name = item.GetSystemName();
    // A dot at position 0 starts a hidden file's name and not an extension, so ".profile" is a
    // plain "File", as is a name without a dot (-1).
    const int dot = name.ReverseFind('.');
    if (dot <= 0)
        return "File";
    CString ext = name.Mid(dot + 1);
    ext.MakeUpper();
    return ext + " File";
}
} // namespace

namespace
{
// Tells a folder view that thumbnails are ready.
constexpr UINT kThumbnailsMadeMessage = WM_APP + 0x3A1;

// A thumbnail centred in a square cell of `size`, the rest left clear; empty when the bitmap is
// none or does not fit.
std::vector<uint32_t> ThumbnailCell(HBITMAP bitmap, int size)
{
    std::vector<uint32_t> cell;
    BITMAP description{};
    if (!bitmap || GetObject(bitmap, sizeof description, &description) == 0 || description.bmWidth <= 0 ||
        description.bmHeight <= 0 || description.bmWidth > size || description.bmHeight > size)
        return cell;
    const int w = description.bmWidth;
    const int h = description.bmHeight;
    std::vector<uint32_t> bgra(static_cast<size_t>(w) * static_cast<size_t>(h));
    BITMAPINFO info{};
    // The negative height asks for rows from the top down, the order of the cell. At 32 bits a row
    // needs no padding, so the buffer holds exactly w times h pixels.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), bgra.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    // A partial read is refused while the cell is still empty, so the caller sees "no thumbnail"
    // and never half a picture.
    if (lines != h)
        return cell;
    cell.assign(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
    // Centres the picture: 96 by 72 in a cell of 96 goes to left 0 and top 12. An odd remainder
    // leaves the extra pixel at the right or the bottom.
    const int left = (size - w) / 2;
    const int top = (size - h) / 2;
    // The bitmap's own alpha byte is replaced by full opacity, since GDI bitmaps often leave it
    // zero and the picture would then vanish; only the border around it stays clear.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            cell[static_cast<size_t>(y + top) * static_cast<size_t>(size) + static_cast<size_t>(x + left)] =
                0xFF000000u |
                (bgra[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0x00FFFFFFu);
    return cell;
}
} // namespace

// The thread that makes one folder view's thumbnails, and the thumbnails it made. The view hands it
// the files to picture (replacing what it had not begun yet); it makes them one after another and
// posts the view a message when some are ready. What it made stays known by path, stamp and size, so
// a file unchanged since is not made again.
class CShellFolderThumbnails
{
public:
    // One file to picture. It carries copies of the path and the stamp, so the thread never
    // touches a CShellItem; the stamp travels with the result and tells which state of the file
    // was pictured.
    struct Job
    {
        CString path;
        CString stamp;
        int size = 0;
        std::function<HBITMAP(int size)> make; // asked of the view on the window's thread
    };
    // A finished result. A file that gave no picture is recorded too, with an empty cell, so it is
    // not tried again until its stamp or the size changes.
    struct Made
    {
        CString stamp;
        int size = 0;
        std::vector<uint32_t> cell; // empty: the file has no thumbnail
    };

    explicit CShellFolderThumbnails(HWND view) : m_view(view) {}
    // Raises the stop flag under the lock, so the thread cannot miss it between its check and its
    // wait, then joins. Jobs still queued are dropped, but the one being made is waited for, so
    // closing a view can take as long as one thumbnail.
    ~CShellFolderThumbnails()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    CShellFolderThumbnails(const CShellFolderThumbnails&) = delete;
    CShellFolderThumbnails& operator=(const CShellFolderThumbnails&) = delete;

    // The known thumbnail of the file as it is now; null when it has to be made.
    const Made* Find(const CString& path, const CString& stamp, int size) const
    {
        // Path, stamp and size must all agree. An entry made at 96 pixels is not found at 128, and
        // the new result then replaces it, as there is one entry for each path.
        const auto it = m_known.find(path.GetString());
        return it != m_known.end() && it->second.stamp == stamp && it->second.size == size ? &it->second : nullptr;
    }
    // Forgets the thumbnails of files that are not shown any more.
    void Keep(const std::set<std::string>& paths)
    {
        // The iterator moves on through the return value of erase, as the erased position itself
        // is no longer valid.
        for (auto it = m_known.begin(); it != m_known.end();)
            it = paths.count(it->first) ? std::next(it) : m_known.erase(it);
    }
    // Replaces the whole queue, so an empty list cancels what has not begun. The job in progress
    // is not interrupted, and its result still arrives.
    void Request(std::vector<Job> jobs)
    {
        if (!jobs.empty())
            LoadExtractor();
        {
            std::lock_guard lock(m_mutex);
            m_jobs.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
            // The thread starts with the first real job; a view that never shows thumbnails has
            // none. It then lives until the destructor.
            if (!m_jobs.empty() && !m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_all();
    }
    // Takes what was made since the last call into the known thumbnails; the paths made.
    std::vector<CString> TakeMade()
    {
        // Results are swapped out under the lock and filed after it, so the thread is held up only
        // briefly. Clearing m_posted in the same step lets the next result post a new message; if
        // it stayed set, later thumbnails would never be announced.
        std::vector<std::pair<CString, Made>> done;
        {
            std::lock_guard lock(m_mutex);
            done.swap(m_done);
            m_posted = false;
        }
        std::vector<CString> paths;
        for (auto& [path, made] : done)
        {
            m_known[path.GetString()] = std::move(made);
            paths.push_back(path);
        }
        return paths;
    }
    // Also true while results wait to be taken, so a view is busy until its thumbnails have been
    // collected and not merely made.
    bool IsBusy() const
    {
        std::lock_guard lock(m_mutex);
        return !m_jobs.empty() || m_working || !m_done.empty();
    }
    // Blocks until the queue is empty and no job is in progress. The results then still lie in
    // m_done, and the caller must fetch them with TakeMade.
    void WaitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_working; });
    }

private:
    // The thermogram extractor's module is loaded here, on the window's thread, before the first
    // thumbnail is made on the view's own.
    void LoadExtractor()
    {
        if (m_extractorLoaded)
            return;
        // Set before the attempt: if the module cannot be loaded, it is not tried again with each
        // request.
        m_extractorLoaded = true;
        const HRESULT com = CoInitialize(nullptr);
        IClassFactory* factory = nullptr;
        if (SUCCEEDED(CoGetClassObject(kThermogramThumbnails, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                       reinterpret_cast<void**>(&factory))) &&
            factory)
            factory->Release();
        // CoUninitialize may only balance a CoInitialize that succeeded, which includes the answer
        // that COM was already initialised on this thread.
        if (SUCCEEDED(com))
            CoUninitialize();
    }
    // The thread's loop: wait for a job, make it without holding the lock, file the result. The
    // window's thread can thus queue and collect while a slow file is being pictured.
    void Run()
    {
        for (;;)
        {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                // Stop is checked before the queue, so closing the view does not first work off
                // the remaining jobs.
                if (m_stop)
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                // Set under the same lock that takes the job out; otherwise IsBusy and
                // WaitUntilIdle could see an empty queue and no work while a thumbnail is about to
                // be made.
                m_working = true;
            }
            Made made{job.stamp, job.size, {}};
            // The extractor is a COM object, so COM must be initialised on this thread before the
            // bitmap is made.
            const HRESULT com = CoInitialize(nullptr);
            if (HBITMAP bitmap = job.make ? job.make(job.size) : ExtractFileThumbnail(job.path, job.size))
            {
                // The pixels are copied into the cell, so the bitmap, which is the caller's to
                // free, can go at once.
                made.cell = ThumbnailCell(bitmap, job.size);
                DeleteObject(bitmap);
            }
            if (SUCCEEDED(com))
                CoUninitialize();
            bool post = false;
            {
                std::lock_guard lock(m_mutex);
                // The result is filed and m_working cleared in one step, so IsBusy stays true
                // without a gap until TakeMade has run.
                m_done.emplace_back(job.path, std::move(made));
                m_working = false;
                post = !m_posted;
                m_posted = true;
            }
            m_idle.notify_all();
            // One message tells of everything made until the view takes it.
            if (post)
                ::PostMessage(m_view, kThumbnailsMadeMessage, 0, 0);
        }
    }

    HWND m_view;
    bool m_extractorLoaded = false;
    // Has no lock, so Find, Keep and TakeMade must be called on the window's thread; the thread
    // here writes only to m_done.
    std::map<std::string, Made> m_known; // the window's thread only
    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<Job> m_jobs;
    std::vector<std::pair<CString, Made>> m_done;
    bool m_working = false;
    // True from the posting of a message until TakeMade; keeps a long run of results from filling
    // the window's message queue.
    bool m_posted = false;
    bool m_stop = false;
    std::thread m_thread;
};

BEGIN_MESSAGE_MAP(CShellFolderView, CWnd)
ON_WM_SIZE()
ON_NOTIFY(LVN_BEGINLABELEDIT, CShellFolderView::IDC_SHELL_LIST, OnBeginLabelEdit)
ON_NOTIFY(LVN_ENDLABELEDIT, CShellFolderView::IDC_SHELL_LIST, OnEndLabelEdit)
ON_NOTIFY(NM_RCLICK, CShellFolderView::IDC_SHELL_LIST, OnRightClick)
ON_NOTIFY(NM_DBLCLK, CShellFolderView::IDC_SHELL_LIST, OnDoubleClick)
ON_NOTIFY(NM_RETURN, CShellFolderView::IDC_SHELL_LIST, OnDoubleClick)
ON_UPDATE_COMMAND_UI_RANGE(kShellMenuFirstId, kShellMenuLastId, OnUpdateShellVerb)
END_MESSAGE_MAP()

CShellFolderView::CShellFolderView() = default;

// The order matters. The thumbnail thread is joined first, then the drop target leaves while the
// list it is registered on still exists. Last, the folder forgets this sink, as it may outlive the
// view and would otherwise call a destroyed object.
CShellFolderView::~CShellFolderView()
{
    m_thumbnails.reset();
    m_dropTarget.reset();
    if (m_folder)
        m_folder->RemoveSink(this);
}

BOOL CShellFolderView::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!CWnd::Create(nullptr, nullptr, dwStyle, rect, pParentWnd, nID))
        return FALSE;
    // The rectangle is in the parent's coordinates, while the list sits at the origin of the view
    // and takes only its width and height.
    const RECT inside{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    if (!m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_EDITLABELS | LVS_SHOWSELALWAYS, inside, this,
                       IDC_SHELL_LIST))
        return FALSE;
    m_list.InsertColumn(0, "Name", LVCFMT_LEFT, kMinNameWidth);
    m_list.InsertColumn(1, "Size", LVCFMT_RIGHT, 70);
    m_list.InsertColumn(2, "Type", LVCFMT_LEFT, 90);
    m_list.InsertColumn(3, "Date Modified", LVCFMT_LEFT, 120);
    // Comes after the columns, because it calls Fill, which measures and sets the width of column
    // 0.
    SetViewType(m_viewType);
    m_dropTarget = std::make_unique<CShellDropTarget>([this](POINT at) { return DropHitTest(at); });
    // Registered on the list and not on the view, so the points that reach DropHitTest are client
    // points of the list, as its HitTest expects.
    m_dropTarget->Register(&m_list);
    return TRUE;
}

LRESULT CShellFolderView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The view's own message is answered before the message sink is asked, so a sink can neither
    // see nor swallow it.
    if (message == kThumbnailsMadeMessage)
    {
        ShowMadeThumbnails();
        return 0;
    }
    LRESULT result = 0;
    if (m_messageSink && m_messageSink->OnViewMessage(message, wParam, lParam, &result))
        return result;
    return CWnd::WindowProc(message, wParam, lParam);
}

void CShellFolderView::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A size message can arrive while the window is being created, before there is a list.
    if (m_list.GetSafeHwnd())
        m_list.MoveWindow(0, 0, cx, cy);
}

void CShellFolderView::SetFolder(CShellItemPtr folder)
{
    // The old folder is left before the new one is joined, so the view follows one folder at a
    // time, and setting the same folder again does not register it twice.
    if (m_folder)
        m_folder->RemoveSink(this);
    m_folder = std::move(folder);
    // The folder is read anew: what was read of it while nobody watched it (the folder tree reads a
    // new folder's children as it appears) may be out of date.
    if (m_folder)
    {
        m_folder->AddSink(this);
        m_folder->DropChildren();
    }
    Fill();
    TellUnreadable();
}

void CShellFolderView::Refresh()
{
    if (m_folder)
        m_folder->DropChildren();
    Fill();
    TellUnreadable();
}

void CShellFolderView::TellUnreadable()
{
    // Said where the user opened the folder; changes read later do not repeat it.
    if (m_folder && m_list.GetSafeHwnd() && !m_folder->GetChildrenError().IsEmpty())
        ::MessageBox(GetSafeHwnd(), m_folder->GetChildrenError(), nullptr, MB_OK | MB_ICONERROR);
}

void CShellFolderView::SetViewType(int viewType)
{
    // Out-of-range values go to the nearest type: -1 becomes icons, 9 becomes thumbnails.
    m_viewType = std::clamp(viewType, static_cast<int>(vtIcons), static_cast<int>(vtThumbnails));
    if (!m_list.GetSafeHwnd())
        return;
    const DWORD style = m_viewType == vtDetails ? LVS_REPORT : m_viewType == vtList ? LVS_LIST : LVS_ICON;
    // The low two style bits hold the list's mode and are cleared before the new one is set. Icons
    // and thumbnails share LVS_ICON and differ only in the size of their images.
    m_list.ModifyStyle(0x3, style);
    Fill();
}

void CShellFolderView::SetThumbnailSize(int size)
{
    // Other view types do not use this size, so they are not filled again; the value waits until
    // thumbnails are shown.
    m_thumbnailSize = std::clamp(size, 16, 256);
    if (m_viewType == vtThumbnails)
        Fill();
}

BOOL CShellFolderView::IsItemHidden(const CShellItem&) const
{
    return FALSE;
}

// Adds a new image for each call and returns its index. m_images must exist, and its cells are
// taken as square, since only the width is used.
int CShellFolderView::IconOf(const CShellItem& item)
{
    int cx = 0, cy = 0;
    m_images->GetIconSize(cx, cy);
    const std::vector<uint32_t> pixels = IconPixels(cx, item.IsFolder());
    return m_images->Add(pixels.data(), pixels.size());
}

namespace
{
// The error code overload does not throw; a path that cannot be examined counts as no folder.
bool IsFolderPath(const CString& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path.GetString(), ec);
}

// Asks the registered extractor through COM, which must be initialised on the calling thread. Each
// failure gives null, and the smart pointers release what was obtained until then. The bitmap
// returned belongs to the caller.
HBITMAP ExtractThermogramFileThumbnail(const CString& filePath, int size)
{
    CComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(kThermogramThumbnails, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                reinterpret_cast<void**>(&file))))
        return nullptr;
    CComPtr<IExtractImage> extractor;
    const std::u16string path = Widen(filePath);
    if (path.empty() || FAILED(file->QueryInterface(IID_IExtractImage, reinterpret_cast<void**>(&extractor))) ||
        FAILED(file->Load(path.c_str(), 0)))
        return nullptr;
    WCHAR location[MAX_PATH + 1] = {};
    DWORD priority = IEI_PRIORITY_NORMAL;
    DWORD flags = IEIFLAG_ASPECT | IEIFLAG_OFFLINE;
    const SIZE requested{size, size};
    HBITMAP bitmap = nullptr;
    // GetLocation must come before Extract even though the location itself is not used: it tells
    // the extractor the size, the colour depth and the flags.
    if (FAILED(extractor->GetLocation(location, MAX_PATH + 1, &priority, &requested, 32, &flags)) ||
        FAILED(extractor->Extract(&bitmap)))
        return nullptr;
    return bitmap;
}

HBITMAP ExtractPictureFileThumbnail(const CString& filePath, int size)
{
    if (size <= 0)
        return nullptr;
    // Only a regular file that starts as a picture is decoded at all; the open never waits (a FIFO
    // named like a picture).
    {
        int error = 0;
        const int fd = win::OpenRegularFileForReading(filePath, error);
        if (fd < 0)
            return nullptr;
        uint8_t head[64] = {};
        ssize_t got;
        // A read interrupted by a signal is repeated; a file shorter than the buffer is judged by
        // the bytes it has.
        do
            got = ::read(fd, head, sizeof head);
        while (got < 0 && errno == EINTR);
        ::close(fd);
        if (got <= 0 || gdi::DetectPicture(head, static_cast<size_t>(got)) == gdi::PictureType::Unknown)
            return nullptr;
    }
    const std::u16string path = Widen(filePath);
    Gdiplus::Bitmap picture(reinterpret_cast<const WCHAR*>(path.c_str()));
    const int width = static_cast<int>(picture.GetWidth());
    const int height = static_cast<int>(picture.GetHeight());
    if (picture.GetLastStatus() != Gdiplus::Ok || width <= 0 || height <= 0)
        return nullptr;
    // The largest size of the picture's aspect that fits, each side rounded half away from zero.
    const double scale = std::min(1.0 * size / width, 1.0 * size / height);
    // The smaller scale wins: 640 by 480 at 96 gives 0.15 and so 96 by 72. Small pictures are
    // enlarged, 48 by 24 becoming 96 by 48. A very flat one, 1000 by 3, would round to a height of
    // 0 and is held at 1.
    const int w = std::clamp(static_cast<int>(std::lround(width * scale)), 1, size);
    const int h = std::clamp(static_cast<int>(std::lround(height * scale)), 1, size);
    Gdiplus::Bitmap thumbnail(w, h, PixelFormat32bppARGB);
    {
        // The inner block ends the Graphics object before the bitmap is read, so the drawing is
        // complete by then.
        Gdiplus::Graphics graphics(&thumbnail);
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
        if (graphics.DrawImage(&picture, 0, 0, w, h) != Gdiplus::Ok)
            return nullptr;
    }
    HBITMAP bitmap = nullptr;
    // Transparent parts of the picture come out on white.
    if (thumbnail.GetHBITMAP(Gdiplus::Color(255, 255, 255), &bitmap) != Gdiplus::Ok)
        return nullptr;
    return bitmap;
}

} // namespace

HBITMAP ExtractThermogramThumbnail(const CShellItem& item, int size)
{
    return item.IsFolder() ? nullptr : ExtractThermogramFileThumbnail(item.GetPath(), size);
}

HBITMAP ExtractPictureThumbnail(const CShellItem& item, int size)
{
    return item.IsFolder() ? nullptr : ExtractPictureFileThumbnail(item.GetPath(), size);
}

HBITMAP ExtractItemThumbnail(const CShellItem& item, int size)
{
    return item.IsFolder() ? nullptr : ExtractFileThumbnail(item.GetPath(), size);
}

// The thermogram extractor is asked first, so a file that both ways could picture gets the
// extractor's image; the picture decoder is the fallback.
HBITMAP ExtractFileThumbnail(const CString& path, int size)
{
    if (path.IsEmpty() || IsFolderPath(path))
        return nullptr;
    if (HBITMAP bitmap = ExtractThermogramFileThumbnail(path, size))
        return bitmap;
    return ExtractPictureFileThumbnail(path, size);
}

std::function<HBITMAP(int)> CShellFolderView::ThumbnailMaker(const CShellItem& item) const
{
    // The path only: the item itself belongs to the window's thread.
    return [path = item.IsFolder() ? CString() : item.GetPath()](int size)
    { return path.IsEmpty() ? HBITMAP(nullptr) : ExtractFileThumbnail(path, size); };
}

// Gives one stamp for each item, in the same order. A file of 2048 bytes modified at second 100
// plus 5 nanoseconds gets "2048:100.000000005"; the nanoseconds tell apart two writes within one
// second. Folders and everything else that is no regular file keep an empty stamp, for which Fill
// queues no job.
void CShellFolderView::GetThumbnailStamps(const std::vector<CShellItemPtr>& items, std::vector<CString>& stamps) const
{
    stamps.assign(items.size(), CString());
    for (size_t i = 0; i < items.size(); ++i)
    {
        struct stat info
        {
        };
        if (items[i]->IsFolder() || ::stat(items[i]->GetPath().GetString(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        stamps[i].Format("%lld:%lld.%09ld", static_cast<long long>(info.st_size),
                         static_cast<long long>(info.st_mtim.tv_sec), static_cast<long>(info.st_mtim.tv_nsec));
    }
}

bool CShellFolderView::IsMakingThumbnails() const
{
    return m_thumbnails && m_thumbnails->IsBusy();
}

// Blocks the window's thread, then shows the results directly without waiting for the posted
// message. That message still arrives later and may find nothing left to take.
void CShellFolderView::WaitForThumbnails()
{
    if (!m_thumbnails)
        return;
    m_thumbnails->WaitUntilIdle();
    ShowMadeThumbnails();
}

// Judged by the stamp the row got when the list was last filled. On false, the caller's vector is
// left as it was.
bool CShellFolderView::GetMadeThumbnail(const CString& path, std::vector<uint32_t>& square) const
{
    if (!m_thumbnails)
        return false;
    for (size_t i = 0; i < m_items.size() && i < m_stamps.size(); ++i)
        if (m_items[i]->GetPath() == path)
        {
            const CShellFolderThumbnails::Made* made = m_thumbnails->Find(path, m_stamps[i], m_thumbnailSize);
            if (!made || made->cell.empty())
                return false;
            square = made->cell;
            return true;
        }
    return false;
}

void CShellFolderView::ShowMadeThumbnails()
{
    if (!m_thumbnails)
        return;
    // Taken before the checks below, so results that arrive after a change of view type are still
    // remembered, and the next message can be posted.
    const std::vector<CString> made = m_thumbnails->TakeMade();
    if (made.empty() || m_viewType != vtThumbnails || !m_list.GetSafeHwnd() || !m_images)
        return;
    // Indexes the rows by path once, which spares a search through all items for each result.
    std::unordered_map<std::string, size_t> rows;
    for (size_t i = 0; i < m_items.size(); ++i)
        rows.emplace(m_items[i]->GetPath().GetString(), i);
    for (const CString& path : made)
    {
        const auto row = rows.find(path.GetString());
        if (row == rows.end() || m_thumbnailed[row->second])
            continue;
        // Null when the result belongs to an older stamp or another size than the row now has; the
        // row keeps its icon.
        const CShellFolderThumbnails::Made* thumbnail =
            m_thumbnails->Find(path, m_stamps[row->second], m_thumbnailSize);
        if (!thumbnail || thumbnail->cell.empty())
            continue;
        // The picture becomes a new image and only the row's image index changes; text, selection
        // and focus stay. The row is marked only if both steps succeed.
        const int image = m_images->Add(thumbnail->cell.data(), thumbnail->cell.size());
        if (image >= 0 && m_list.SetItem(static_cast<int>(row->second), 0, LVIF_IMAGE, nullptr, image, 0, 0, 0))
            m_thumbnailed[row->second] = true;
    }
}

// Rebuilds the list from nothing, so selection and focus are lost here; OnEvent saves and restores
// them around the call. Without a list window only the row data is cleared.
void CShellFolderView::Fill()
{
    m_items.clear();
    m_thumbnailed.clear();
    m_stamps.clear();
    if (!m_list.GetSafeHwnd())
        return;
    m_list.DeleteAllItems();
    const int size = m_viewType == vtThumbnails ? m_thumbnailSize : m_viewType == vtIcons ? 32 : 16;
    // The list lets go of the old image list before the assignment below destroys it.
    m_list.SetImageList(nullptr, LVSIL_SMALL);
    m_images = std::make_unique<CImageList>();
    m_images->Create(size, size, ILC_COLOR32, 0, 8);
    m_list.SetImageList(m_images.get(), LVSIL_SMALL);
    std::vector<CShellItemPtr> shown;
    if (m_folder)
        for (const CShellItemPtr& item : m_folder->GetChildren())
            if (!IsItemHidden(*item))
                shown.push_back(item);
    SortItems(shown);
    // Thumbnails already made of files unchanged since are shown at once; the others are made on
    // the view's thread and shown as they come.
    const bool thumbnails = m_viewType == vtThumbnails;
    std::vector<CString> stamps(shown.size());
    std::vector<CShellFolderThumbnails::Job> jobs;
    if (thumbnails)
    {
        GetThumbnailStamps(shown, stamps);
        // A derived view's override may return another number of stamps; the loop below indexes
        // one for each item.
        stamps.resize(shown.size());
        if (!m_thumbnails)
            m_thumbnails = std::make_unique<CShellFolderThumbnails>(GetSafeHwnd());
        std::set<std::string> paths;
        for (const CShellItemPtr& item : shown)
            paths.insert(item->GetPath().GetString());
        // Entries of files no longer listed go, so the memory used follows the folder shown.
        // Hidden items count as not listed.
        m_thumbnails->Keep(paths);
    }
    for (size_t i = 0; i < shown.size(); ++i)
    {
        const CShellItemPtr& item = shown[i];
        int image = -1;
        if (thumbnails && !stamps[i].IsEmpty())
        {
            const CString path = item->GetPath();
            // Three outcomes: a known picture is used, a known empty cell keeps the icon without a
            // new attempt, and an unknown file gets an icon now and a job.
            if (const CShellFolderThumbnails::Made* made = m_thumbnails->Find(path, stamps[i], m_thumbnailSize))
            {
                if (!made->cell.empty())
                    image = m_images->Add(made->cell.data(), made->cell.size());
            }
            else
                jobs.push_back({path, stamps[i], m_thumbnailSize, ThumbnailMaker(*item)});
        }
        m_thumbnailed.push_back(image >= 0);
        m_stamps.push_back(stamps[i]);
        if (image < 0)
            image = IconOf(*item);
        const int row = m_list.InsertItem(m_list.GetItemCount(), item->GetDisplayName(), image);
        // The row's data is a bare pointer; the reference in m_items keeps the item alive, so the
        // two must be changed together.
        m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(item.get()));
        m_list.SetItemText(row, 1, SizeText(*item));
        m_list.SetItemText(row, 2, KindText(*item));
        m_list.SetItemText(row, 3, DateText(*item));
        m_items.push_back(item);
    }
    // Called even without jobs once the maker exists: after a change to details, the empty list
    // cancels thumbnails still queued for the former view.
    if (m_thumbnails)
        m_thumbnails->Request(std::move(jobs));
    // The names are shown whole: the column fits the picture and the widest name as the list draws
    // them (in the font and with the margins of its style).
    m_list.SetColumnWidth(0, LVSCW_AUTOSIZE);
    // The measured width is kept apart from the one set: a widest name of 150 pixels gives
    // m_namesWidth 150 and a column of 200, while 260 gives 260 for both.
    m_namesWidth = m_list.GetColumnWidth(0);
    m_list.SetColumnWidth(0, std::max(kMinNameWidth, m_namesWidth));
}

// Accepts the -1 that the list's searches return for "none" and answers null, so callers can pass
// their results straight on.
CShellItemPtr CShellFolderView::GetItemPtr(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

bool CShellFolderView::HasThumbnail(int index) const
{
    return index >= 0 && index < static_cast<int>(m_thumbnailed.size()) && m_thumbnailed[static_cast<size_t>(index)];
}

// Compares full ID lists when the objects differ, because a new reading of the folder may give
// other objects for the same items. Returns -1 when the item is not listed.
int CShellFolderView::FindItem(const CShellItem& item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == &item || CPidl::BinaryEqual(m_items[i]->CreateFullPidl(), item.CreateFullPidl()))
            return static_cast<int>(i);
    return -1;
}

std::vector<CShellItemPtr> CShellFolderView::GetSelectedItems() const
{
    std::vector<CShellItemPtr> out;
    for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED))
        if (CShellItemPtr item = GetItemPtr(i))
            out.push_back(item);
    return out;
}

// Makes the item the only selected one, with the focus, and scrolls to it. An item that is not
// listed returns FALSE and leaves the selection as it was.
BOOL CShellFolderView::SelectItemPtr(const CShellItemPtr& item)
{
    const int index = item ? FindItem(*item) : -1;
    if (index < 0)
        return FALSE;
    for (int i = 0; i < GetItemCount(); ++i)
        m_list.SetItemState(i, i == index ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(index, FALSE);
    return TRUE;
}

void CShellFolderView::QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags)
{
    handler.QueryMenu(menu, flags);
}

BOOL CShellFolderView::InvokeVerb(IShellMenuHandler&, const CString&)
{
    return FALSE;
}

CString CShellFolderView::ShowContextMenu(int x, int y)
{
    std::vector<CShellItemPtr> items = GetSelectedItems();
    // With nothing selected, the menu is the folder's own.
    if (items.empty())
        return OnFolderContextMenu(x, y);
    // Handler and menu are locals that live until Track returns, which covers both the display and
    // the choice.
    CShellItemMenuHandler handler;
    handler.SetItems(items);
    CShellMenu menu;
    CreateContextMenuFor(menu, handler, 0);
    return menu.Track(this, x, y, this);
}

void CShellFolderView::CreateContextMenuFor(CShellMenu& menu, IShellMenuHandler& handler, UINT flags)
{
    QueryMenu(handler, menu, flags);
}

CString CShellFolderView::OnFolderContextMenu(int x, int y)
{
    if (!m_folder)
        return CString();
    // The same way as for a selection, with the folder as the only item; it goes to QueryMenu
    // directly, so entries added by an override of CreateContextMenuFor do not appear here.
    CShellItemMenuHandler handler;
    handler.SetItems({m_folder});
    CShellMenu menu;
    QueryMenu(handler, menu, 0);
    return menu.Track(this, x, y, this);
}

// The verbs have no command handlers in the message map, and MFC greys menu entries without one
// unless an update handler enables them.
void CShellFolderView::OnUpdateShellVerb(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

void CShellFolderView::OnRightClick(NMHDR*, LRESULT* result)
{
    // The notification's own position is not used; the cursor position is already in screen
    // coordinates, as ShowContextMenu needs.
    POINT at{};
    GetCursorPos(&at);
    ShowContextMenu(at.x, at.y);
    *result = 1;
}

void CShellFolderView::OnDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    const std::vector<CShellItemPtr> items = GetSelectedItems();
    // With several items selected nothing is opened.
    if (items.size() == 1)
        items.front()->Open(0);
}

BOOL CShellFolderView::EditItemLabel(const CShellItemPtr& item)
{
    const int index = item ? FindItem(*item) : -1;
    return index >= 0 ? m_list.EditLabel(index) : FALSE;
}

void CShellFolderView::OnBeginLabelEdit(NMHDR* hdr, LRESULT* result)
{
    auto* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
    // A nonzero result cancels the edit, so rows without an item and items that may not be renamed
    // never open the edit box.
    const CShellItemPtr item = GetItemPtr(info->item.iItem);
    *result = !item || !item->CheckSysAttributes(SFGAO_CANRENAME);
}

void CShellFolderView::OnEndLabelEdit(NMHDR* hdr, LRESULT* result)
{
    auto* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
    *result = FALSE;
    const CShellItemPtr item = GetItemPtr(info->item.iItem);
    // The text is null when the user cancelled the edit. On this and the following early returns
    // the result stays FALSE, and the list keeps the old label.
    if (!item || !info->item.pszText)
        return;
    const CString name = info->item.pszText;
    // PrepareToMove runs only for a name that really changed, and before the rename, while the
    // item can still be found under its old name.
    if (name == item->GetSystemName() || !PrepareToMove({item}))
        return;
    LPITEMIDLIST renamed = nullptr;
    if (FAILED(shell::RenameItem(GetSafeHwnd(), item->CreateFullPidl(), name, &renamed)))
        return;
    // The CPidl takes over the list that RenameItem allocated and frees it at the end of the
    // function.
    CPidl list;
    list.Attach(renamed);
    if (CShellItemPtr fresh = item->GetShell() ? item->GetShell()->BindToObject(list, TRUE) : nullptr)
    {
        // The item object stands for the old name, so the row gets a new one, in m_items and in
        // the row data alike. The derived view hears of it last, when the row is already up to
        // date.
        m_items[static_cast<size_t>(info->item.iItem)] = fresh;
        m_list.SetItemData(info->item.iItem, reinterpret_cast<DWORD_PTR>(fresh.get()));
        OnItemRenamed(item, fresh);
    }
    *result = TRUE;
}

// Drops into the view's folder itself, whatever row is under the pointer. Refused with
// E_INVALIDARG when there is no folder, nothing to drop, or a folder that takes no drops.
HRESULT CShellFolderView::DropItems(const std::vector<CShellItemPtr>& items, BOOL move)
{
    if (!m_folder || items.empty() || !m_folder->CheckSysAttributes(SFGAO_DROPTARGET))
        return E_INVALIDARG;
    std::vector<CPidl> held;
    held.reserve(items.size()); // the lists point into these: no reallocation
    std::vector<LPCITEMIDLIST> lists;
    for (const CShellItemPtr& item : items)
        if (item)
            lists.push_back(held.emplace_back(item->CreateFullPidl()));
    return shell::DropItems(GetSafeHwnd(), lists, m_folder->CreateFullPidl(), move != FALSE);
}

CShellItemPtr CShellFolderView::DropHitTest(POINT point)
{
    // Empty ground and file rows both lead to the view's folder: a point beside the rows hits -1,
    // for which GetItemPtr gives null.
    const CShellItemPtr row = GetItemPtr(m_list.HitTest(point));
    return row && row->IsFolder() ? row : m_folder;
}

int CShellFolderView::OnEvent(const CShellItem* source, CShellItemEvent* event)
{
    if (event->kind == CShellItemEvent::e_SelectRequest)
    {
        // The view ignores its own requests, whose selection it already shows, and follows only
        // the first item of another's request.
        if (!event->items.empty() && event->requester != this)
        {
            if (event->select)
                SelectItemPtr(event->items.front());
        }
        return 1;
    }
    // Events of other items do not concern the rows. Those of the folder lead to a complete new
    // Fill.
    if (source == m_folder.get())
    {
        // Keep the selection and the focus across the new reading (an item renamed here keeps them
        // under its new name), and those who follow the focus hear where it is.
        const std::vector<CShellItemPtr> selected = GetSelectedItems();
        const CShellItemPtr focused = GetItemPtr(m_list.GetNextItem(-1, LVNI_FOCUSED));
        Fill();
        for (const CShellItemPtr& item : selected)
        {
            const int index = FindItem(*item);
            if (index >= 0)
                m_list.SetItemState(index, LVIS_SELECTED, LVIS_SELECTED);
        }
        if (const int index = focused ? FindItem(*focused) : -1; index >= 0)
            m_list.SetItemState(index, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    return 1;
}
} // namespace quarnet
