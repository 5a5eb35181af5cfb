/*
 * Offers the Windows clipboard calls on top of Qt's clipboard, with the state in globals under one
 * mutex. A writer opens, empties, sets its formats and closes; the bytes wait in g_pendingBytes
 * and go to Qt together when the clipboard is closed. A reader gets the waiting bytes first and
 * Qt's content otherwise. Bitmap and metafile handles do not reach Qt and stay within this
 * process. Other formats travel under a MIME type, which for registered formats is derived from
 * the name.
 */
#include "afx/Clipboard.h"

#include "afx/WndImpl.h"
#include "com/HGlobal.h"
#include "win/Sync.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace
{
// Recursive, so that the thread holding it can enter again, for example from a slot that Qt's
// clipboard runs when its data changes.
std::recursive_mutex g_mutex;
bool g_open = false;
DWORD g_openThread = 0;
HWND g_owner = nullptr;
// Formats set since the clipboard was emptied, written to Qt's clipboard when it is closed.
std::map<UINT, std::vector<char>> g_pendingBytes;
// True from emptying or setting until closing. It also makes an emptied clipboard with nothing set
// yet count as empty, instead of showing Qt's content.
bool g_pendingWrite = false;
// Handles the clipboard holds: bitmaps and metafiles set by this process, and the global memory handed out by
// GetClipboardData (freed when the clipboard is emptied or the data read again).
std::map<UINT, HANDLE> g_handles;
std::map<UINT, HGLOBAL> g_handedOut;
std::map<CString, UINT> g_registeredByName;
std::map<UINT, CString> g_registeredById;
UINT g_nextFormat = 0xC000;

const char* kPrefix = "application/x-quarnet-clipboard-";

// An empty result means the format is unknown, which callers treat as a refusal. Reads the
// registration map, so the caller holds the mutex. A format named "My Data" becomes the prefix
// followed by "my data".
QString MimeOf(UINT format)
{
    if (format == CF_TEXT || format == CF_UNICODETEXT)
        return "text/plain";
    if (format == CF_DIB)
        return "image/bmp";
    auto it = g_registeredById.find(format);
    if (it == g_registeredById.end())
        return QString();
    // A format registered by its MIME type ("text/uri-list") is the one other programs read.
    if (it->second.Find('/') > 0)
        return QString::fromUtf8(it->second.GetString()).toLower();
    return QString::fromLatin1(kPrefix) + QString::fromUtf8(it->second.GetString()).toLower();
}

bool IsHandleFormat(UINT format)
{
    return format == CF_BITMAP || format == CF_ENHMETAFILE || format == CF_METAFILEPICT;
}

// Being open is not enough: the calling thread must be the one that opened the clipboard. The
// caller holds the mutex.
bool MayUse()
{
    return g_open && g_openThread == GetCurrentThreadId();
}

void FreeHandedOut()
{
    for (auto& [f, h] : g_handedOut)
        GlobalFree(h);
    g_handedOut.clear();
}

QClipboard* Board()
{
    quarnet::afx::detail::EnsureApplication();
    // Null outside the GUI thread, so callers have to cope without a Qt clipboard.
    return quarnet::afx::detail::IsGuiThread() ? QGuiApplication::clipboard() : nullptr;
}

// With terminate the block is one byte longer than the data: 5 bytes of text take 6.
HGLOBAL ToGlobal(const QByteArray& bytes, bool terminate)
{
    const SIZE_T n = static_cast<SIZE_T>(bytes.size()) + (terminate ? 1 : 0);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    if (!h)
        return nullptr;
    if (char* p = static_cast<char*>(GlobalLock(h)))
    {
        std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
        if (terminate)
            p[bytes.size()] = 0;
        GlobalUnlock(h);
    }
    return h;
}
} // namespace

namespace quarnet::afx::detail
{
// The MIME type a format travels as, for the drops that carry the clipboard's formats.
QString ClipboardMimeOf(UINT format)
{
    std::lock_guard lock(g_mutex);
    return MimeOf(format);
}
} // namespace quarnet::afx::detail

BOOL OpenClipboard(HWND hWndNewOwner)
{
    std::lock_guard lock(g_mutex);
    if (g_open)
        return FALSE; // one opener at a time, as on Windows
    g_open = true;
    g_openThread = GetCurrentThreadId();
    g_owner = hWndNewOwner;
    return TRUE;
}

BOOL CloseClipboard()
{
    std::lock_guard lock(g_mutex);
    if (!MayUse())
        return FALSE;
    if (g_pendingWrite)
    {
        if (QClipboard* cb = Board())
        {
            auto* mime = new QMimeData;
            for (const auto& [format, bytes] : g_pendingBytes)
            {
                // Both text formats are taken as UTF-8 and cut at the first zero. If both are
                // waiting, the one with the higher id comes later in the map and replaces the
                // other.
                if (format == CF_TEXT || format == CF_UNICODETEXT)
                    mime->setText(
                        QString::fromUtf8(bytes.data(), static_cast<qsizetype>(strnlen(bytes.data(), bytes.size()))));
                else if (const QString m = MimeOf(format); !m.isEmpty())
                    mime->setData(m, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
            }
            // Qt takes ownership of the data object, so it is not deleted here.
            cb->setMimeData(mime);
        }
        g_pendingWrite = false;
    }
    // The owner window is not reset, so GetClipboardOwner still names it after closing.
    g_open = false;
    g_openThread = 0;
    return TRUE;
}

BOOL EmptyClipboard()
{
    std::lock_guard lock(g_mutex);
    if (!MayUse())
        return FALSE;
    g_pendingBytes.clear();
    g_handles.clear(); // bitmaps and metafiles given to the clipboard belong to it; the drawing layer frees them
    FreeHandedOut();
    g_pendingWrite = true;
    if (QClipboard* cb = Board())
        cb->clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem)
{
    std::lock_guard lock(g_mutex);
    if (!MayUse() || !hMem)
        return nullptr;
    if (IsHandleFormat(uFormat))
    {
        // The handle itself is kept, not a copy, so it must stay valid while the clipboard holds
        // it.
        g_handles[uFormat] = hMem;
        return hMem;
    }
    if (MimeOf(uFormat).isEmpty())
        return nullptr; // a format nobody registered
    const SIZE_T size = GlobalSize(hMem);
    const char* p = static_cast<const char*>(GlobalLock(hMem));
    if (!p && size)
        return nullptr; // not global memory
    std::vector<char> bytes(p, p + size);
    GlobalUnlock(hMem);
    if (uFormat == CF_TEXT || uFormat == CF_UNICODETEXT)
        bytes.push_back(0); // text ends at its first zero, even when the block does not hold one
    g_pendingBytes[uFormat] = std::move(bytes);
    g_pendingWrite = true;
    GlobalFree(hMem); // the clipboard took it
    // The block is already freed here, and the value only signals success: the caller must neither
    // use nor free it. After a null result the memory still belongs to the caller.
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat)
{
    std::lock_guard lock(g_mutex);
    if (!MayUse())
        return nullptr;
    if (IsHandleFormat(uFormat))
    {
        auto it = g_handles.find(uFormat);
        return it == g_handles.end() ? nullptr : it->second;
    }
    // Reading a format again frees the block from the previous read, so a pointer into it must not
    // be kept across calls.
    if (auto old = g_handedOut.find(uFormat); old != g_handedOut.end())
    {
        GlobalFree(old->second);
        g_handedOut.erase(old);
    }
    HGLOBAL h = nullptr;
    // Waiting text got its zero in SetClipboardData, so none is added here, while text from Qt
    // needs one.
    if (auto pending = g_pendingBytes.find(uFormat); pending != g_pendingBytes.end() && g_pendingWrite)
        h = ToGlobal(QByteArray(pending->second.data(), static_cast<qsizetype>(pending->second.size())), false);
    else if (QClipboard* cb = Board())
    {
        const QMimeData* mime = cb->mimeData();
        const QString m = MimeOf(uFormat);
        if (!mime || m.isEmpty())
            return nullptr;
        if (uFormat == CF_TEXT || uFormat == CF_UNICODETEXT)
        {
            if (!mime->hasText())
                return nullptr;
            h = ToGlobal(mime->text().toUtf8(), true);
        }
        else if (mime->hasFormat(m))
            h = ToGlobal(mime->data(m), false);
    }
    // The clipboard keeps ownership of the block; the caller copies from it and does not free it.
    if (h)
        g_handedOut[uFormat] = h;
    return h;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    std::lock_guard lock(g_mutex);
    if (IsHandleFormat(format))
        return g_handles.count(format) ? TRUE : FALSE;
    // While changes are waiting only they count, because Qt may still hold the earlier content.
    // This call does not require the caller to have opened the clipboard.
    if (g_pendingWrite && g_open)
        return g_pendingBytes.count(format) ? TRUE : FALSE;
    QClipboard* cb = Board();
    const QMimeData* mime = cb ? cb->mimeData() : nullptr;
    const QString m = MimeOf(format);
    if (!mime || m.isEmpty())
        return FALSE;
    return (format == CF_TEXT || format == CF_UNICODETEXT) ? mime->hasText() : mime->hasFormat(m);
}

UINT RegisterClipboardFormat(LPCTSTR lpszFormat)
{
    if (!lpszFormat || !*lpszFormat)
        return 0;
    std::lock_guard lock(g_mutex);
    // Names are compared without case, so "Rich Data" and "RICH DATA" share an id. The spelling of
    // the first registration is the one kept for GetClipboardFormatName.
    CString key = lpszFormat;
    key.MakeLower();
    auto it = g_registeredByName.find(key);
    if (it != g_registeredByName.end())
        return it->second;
    // Ids run from 0xC000 to 0xFFFF; after that new names get 0, while names already known still
    // get their id.
    if (g_nextFormat > 0xFFFF)
        return 0;
    const UINT id = g_nextFormat++;
    g_registeredByName[key] = id;
    g_registeredById[id] = lpszFormat;
    return id;
}

int GetClipboardFormatName(UINT format, LPTSTR lpszFormatName, int cchMaxCount)
{
    std::lock_guard lock(g_mutex);
    auto it = g_registeredById.find(format);
    if (it == g_registeredById.end() || !lpszFormatName || cchMaxCount <= 0)
        return 0;
    // The count includes the terminator: a buffer of 5 for "abcdef" receives "abcd" and the result
    // is 4.
    const int n = std::min(it->second.GetLength(), cchMaxCount - 1);
    std::memcpy(lpszFormatName, it->second.GetString(), static_cast<size_t>(n));
    lpszFormatName[n] = 0;
    return n;
}

HWND GetClipboardOwner()
{
    std::lock_guard lock(g_mutex);
    return g_owner;
}
