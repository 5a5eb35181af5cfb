/*
 * Reads a folder in one go, keeps the matching names sorted, and hands them out one by one.
 * FindFirstFile builds a FindState on the heap and gives out its address as the handle;
 * FindNextFile steps through it and FindClose frees it, both after checking the handle against
 * g_finds. Size, times and attributes are read when an entry is handed out, so they can be newer
 * than the list of names. CFileFind sits on these functions and stays one entry ahead, so that it
 * can tell whether the current entry is the last.
 */
#include "win/FileFind.h"

#include "win/Error.h"
#include "win/detail/FileHelpers.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

using namespace quarnet::win::detail;

namespace
{
struct FindState
{
    std::string folder; // absolute, '/' separators
    std::vector<std::string> names;
    size_t next = 0;
};

// Live search handles, so that a stale or foreign handle is refused instead of followed.
std::mutex g_findMutex;
// The set does not own the states: FindFirstFile adds one, FindClose removes and deletes it, and a
// search left unclosed keeps its memory.
std::unordered_set<FindState*> g_finds;

FindState* Lookup(HANDLE h)
{
    // The handle is only compared as a pointer value, so INVALID_HANDLE_VALUE or a closed handle
    // can be looked up without being followed.
    auto* state = static_cast<FindState*>(h);
    std::lock_guard lock(g_findMutex);
    return g_finds.count(state) ? state : nullptr;
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Puts "." and ".." first, then compares without regard to case; a shorter name comes before a
// longer one that begins with it.
bool LessByName(const std::string& a, const std::string& b)
{
    auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return Upper(a[i]) < Upper(b[i]);
    if (a.size() != b.size())
        return a.size() < b.size();
    // Names that differ only in case still need a fixed order; byte order puts "A" before "a".
    return a < b;
}

void Fill(const FindState& state, const std::string& name, WIN32_FIND_DATA& data)
{
    std::memset(&data, 0, sizeof data);
    const std::string path = state.folder == "/" ? "/" + name : state.folder + "/" + name;
    struct stat st;
    // stat describes a link's target, and lstat steps in for a link whose target is missing. If
    // both fail, as for an entry deleted since the listing, the entry is still reported, with size
    // 0.
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0)
        std::memset(&st, 0, sizeof st);
    data.dwFileAttributes = AttributesFromStat(st, name);
    data.ftCreationTime = FileTimeFromTimespec(st.st_mtim);
    data.ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
    data.ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
    const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

HANDLE FindFirstFile(LPCTSTR pattern, LPWIN32_FIND_DATA data)
{
    if (!pattern || !data)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string native = Native(pattern);
    const size_t slash = native.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
    const std::string mask = slash == std::string::npos ? native : native.substr(slash + 1);
    if (mask.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!IsFolder(folder))
    {
        const CString found = quarnet::win::FindPathNoCase(CString(folder));
        // FindPathNoCase also answers with plain files, so what it found is tested again.
        if (found.IsEmpty() || !IsFolder(found.str()))
        {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        folder = found.str();
    }
    DIR* d = opendir(folder.c_str());
    if (!d)
    {
        SetLastError(PathError(errno, folder));
        return INVALID_HANDLE_VALUE;
    }
    auto state = std::make_unique<FindState>();
    state->folder = FullPath(folder);
    while (const dirent* e = readdir(d))
    {
        const std::string name(e->d_name);
        // cFileName has MAX_PATH bytes including the NUL. Longer names are left out here, which
        // lets Fill copy without checking the length.
        if (name.size() < MAX_PATH && WildcardMatch(mask, name))
            state->names.push_back(name);
    }
    closedir(d);
    if (state->names.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::sort(state->names.begin(), state->names.end(), LessByName);
    Fill(*state, state->names[0], *data);
    state->next = 1;
    FindState* raw = state.release();
    {
        std::lock_guard lock(g_findMutex);
        g_finds.insert(raw);
    }
    SetLastError(ERROR_SUCCESS);
    return raw;
}

BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA data)
{
    FindState* state = Lookup(find);
    if (!state || !data)
    {
        SetLastError(state ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (state->next >= state->names.size())
    {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    Fill(*state, state->names[state->next++], *data);
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    auto* state = static_cast<FindState*>(find);
    {
        std::lock_guard lock(g_findMutex);
        // Whoever erases the entry owns the state, so of two calls with the same handle only one
        // reaches the delete.
        if (!g_finds.erase(state))
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete state;
    return TRUE;
}

namespace
{
// The folder a live search lists.
std::string FolderOf(HANDLE find)
{
    const FindState* state = Lookup(find);
    return state ? state->folder : std::string();
}
} // namespace

CFileFind::CFileFind() = default;

CFileFind::~CFileFind()
{
    Close();
}

void CFileFind::Close()
{
    if (m_find != INVALID_HANDLE_VALUE)
        FindClose(m_find);
    m_find = INVALID_HANDLE_VALUE;
    m_hasFound = m_hasNext = false;
    m_root.Empty();
}

BOOL CFileFind::FindFile(LPCTSTR name, DWORD)
{
    Close();
    m_find = FindFirstFile(name ? name : "*.*", &m_next);
    if (m_find == INVALID_HANDLE_VALUE)
        return FALSE;
    m_hasNext = true;
    m_root = FolderOf(m_find);
    return TRUE;
}

BOOL CFileFind::FindNextFile()
{
    if (!m_hasNext)
        return FALSE;
    // With entries a and b, FindFile has already read a into m_next. The first call here exposes
    // a, reads b and answers TRUE; the second exposes b and answers FALSE; a third changes
    // nothing, so b stays readable.
    m_found = m_next;
    m_hasFound = true;
    m_hasNext = ::FindNextFile(m_find, &m_next) != FALSE;
    return m_hasNext;
}

CString CFileFind::GetFileName() const
{
    return m_hasFound ? CString(m_found.cFileName) : CString();
}

CString CFileFind::GetFilePath() const
{
    if (!m_hasFound)
        return CString();
    // A root that already ends in '/' gets no second one: "/" and "a" give "/a". An empty root
    // leaves the bare name.
    if (m_root.IsEmpty() || m_root.Right(1) == "/")
        return m_root + m_found.cFileName;
    return m_root + "/" + m_found.cFileName;
}

CString CFileFind::GetFileTitle() const
{
    const CString name = GetFileName();
    // Only the last extension goes, so "a.tar.gz" gives "a.tar". A dot in first place does not
    // count, so ".profile" stays whole.
    const int dot = name.ReverseFind('.');
    return dot > 0 ? name.Left(dot) : name;
}

CString CFileFind::GetRoot() const
{
    return m_root;
}

ULONGLONG CFileFind::GetLength() const
{
    if (!m_hasFound)
        return 0;
    // For 5000000000 bytes the high half is 1 and the low half 705032704. The cast must come
    // before the shift, or the high half would be lost.
    return static_cast<ULONGLONG>(m_found.nFileSizeHigh) << 32 | m_found.nFileSizeLow;
}

BOOL CFileFind::GetLastWriteTime(FILETIME* time) const
{
    if (!m_hasFound || !time)
        return FALSE;
    *time = m_found.ftLastWriteTime;
    return TRUE;
}

BOOL CFileFind::GetLastWriteTime(CTime& time) const
{
    if (!m_hasFound)
        return FALSE;
    const uint64_t ticks =
        static_cast<uint64_t>(m_found.ftLastWriteTime.dwHighDateTime) << 32 | m_found.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100 ns ticks since 1601: 116444736000000000 ticks are 11644473600 seconds,
    // which gives 0, the start of 1970. Parts of a second are dropped.
    time = CTime(static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL);
    return TRUE;
}

BOOL CFileFind::GetCreationTime(FILETIME* time) const
{
    if (!m_hasFound || !time)
        return FALSE;
    *time = m_found.ftCreationTime;
    return TRUE;
}

BOOL CFileFind::GetLastAccessTime(FILETIME* time) const
{
    if (!m_hasFound || !time)
        return FALSE;
    *time = m_found.ftLastAccessTime;
    return TRUE;
}

BOOL CFileFind::MatchesMask(DWORD mask) const
{
    // One common bit is enough; the entry need not have all the bits of the mask.
    return m_hasFound && (m_found.dwFileAttributes & mask) != 0;
}

BOOL CFileFind::IsDots() const
{
    if (!m_hasFound || !IsDirectory())
        return FALSE;
    return std::strcmp(m_found.cFileName, ".") == 0 || std::strcmp(m_found.cFileName, "..") == 0;
}
