/*
 * Extends the framework's recent file list so that one slot can hold several files. Such an entry
 * is a single text: a folder, then file names, separated by semicolons, with full paths for files
 * from other folders. Adding builds this text from the paths, and reading splits it and puts the
 * folder back in front of the names. Texts that are not such entries go to the base class, and
 * both kinds share the same array of names.
 */
#include "korvalis/shell/RecentFileList.h"

#include "basalt/Utils.h"
#include "win/FileSystem.h"

#include <filesystem>
#include <string>

namespace quarnet
{
namespace
{
// Keeps empty parts, so "a;;b" gives three and an empty text gives one; the code that uses the
// parts as files skips the empty ones.
std::vector<CString> SplitEntry(const CString& text)
{
    std::vector<CString> parts;
    int start = 0;
    for (;;)
    {
        const int semi = text.Find(';', start);
        parts.push_back(semi < 0 ? text.Mid(start) : text.Mid(start, semi - start));
        if (semi < 0)
            break;
        start = semi + 1;
    }
    return parts;
}

bool FullPathName(const CString& path, CString& full)
{
    if (path.IsEmpty())
        return false;
    char buffer[4096];
    if (!_fullpath(buffer, path.GetString(), sizeof buffer))
        return false;
    full = buffer;
    return true;
}

// Folder (without its trailing separator) and file name with extension of a full path.
void SplitFull(const CString& full, CString& folder, CString& name)
{
    const std::string& s = full.str();
    const size_t cut = s.find_last_of("\\/");
    if (cut == std::string::npos)
    {
        folder.Empty();
        name = full;
        return;
    }
    folder = CString(s.substr(0, cut));
    name = CString(s.substr(cut + 1));
}

bool IsExistingFile(const CString& path)
{
    std::error_code ec;
    // The error_code form makes a path that cannot be queried count as no file instead of
    // throwing.
    return std::filesystem::is_regular_file(std::filesystem::path(path.str()), ec);
}

bool IsAbsolute(const CString& path)
{
    const std::string& s = path.str();
    return !s.empty() && (s[0] == '/' || s[0] == '\\' || (s.size() > 1 && s[1] == ':'));
}

CString Join(const CString& folder, const CString& name)
{
    // The folder's own separator keeps the path readable on either kind of system.
    const char separator = folder.Find('\\') >= 0 && folder.Find('/') < 0 ? '\\' : '/';
    return folder + CString(std::string(1, separator)) + name;
}
} // namespace

RecentFileList::RecentFileList() : CRecentFileList(0, "Recent File List", "File%d", kSize, kDisplayLength) {}

bool RecentFileList::IsMultiText(const CString& entry)
{
    // A semicolon may also belong to a real file name, so a text that names an existing file is a
    // single entry. The answer therefore depends on the disk at the time of the call.
    return entry.Find(';') >= 0 && !IsExistingFile(entry);
}

void RecentFileList::Add(LPCTSTR lpszPathName)
{
    const CString text(lpszPathName ? lpszPathName : "");
    if (!IsMultiText(text) || SplitEntry(text).size() < 2)
    {
        CRecentFileList::Add(lpszPathName);
        return;
    }
    AddMultiple(SplitEntry(text));
}

void RecentFileList::Add(LPCTSTR lpszPathName, LPCTSTR lpszAppID)
{
    const CString text(lpszPathName ? lpszPathName : "");
    if (!IsMultiText(text) || SplitEntry(text).size() < 2)
    {
        CRecentFileList::Add(lpszPathName, lpszAppID);
        return;
    }
    AddMultiple(SplitEntry(text));
}

void RecentFileList::AddMultiple(const std::vector<CString>& paths)
{
    CString entry;
    CString entryFolder;
    bool haveFolder = false;
    for (const CString& path : paths)
    {
        CString full;
        if (!FullPathName(path, full))
            continue;
        CString folder, name;
        SplitFull(full, folder, name);
        // The first path that resolves sets the folder for the entry. C:\a\x.jpg, C:\a\y.jpg and
        // D:\z.jpg become C:\a;x.jpg;y.jpg;D:\z.jpg.
        if (!haveFolder)
        {
            haveFolder = true;
            entryFolder = folder;
            entry = folder + ";" + name;
        }
        else if (folder.CompareNoCase(entryFolder) == 0)
            entry += ";" + name;
        else
            entry += ";" + full; // opened as it stands
    }
    if (entry.IsEmpty() || m_nSize <= 0)
        return;
    // Slot i is the one to be overwritten. With four slots and the entry found at 2, slots 0 and 1
    // move to 1 and 2 and slot 3 stays. The last slot needs no comparison: it is overwritten
    // either way, as a duplicate or as the oldest entry.
    int i = m_nSize - 1;
    for (int k = 0; k + 1 < m_nSize; ++k)
        if (m_arrNames[static_cast<size_t>(k)].CompareNoCase(entry) == 0)
        {
            i = k;
            break;
        }
    for (; i > 0; --i)
        m_arrNames[static_cast<size_t>(i)] = m_arrNames[static_cast<size_t>(i - 1)];
    m_arrNames[0] = entry;
}

bool RecentFileList::IsMultiEntry(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_nSize && IsMultiText(m_arrNames[static_cast<size_t>(nIndex)]);
}

std::vector<CString> RecentFileList::GetEntryFiles(int nIndex) const
{
    std::vector<CString> files;
    if (nIndex < 0 || nIndex >= m_nSize)
        return files;
    const CString& entry = m_arrNames[static_cast<size_t>(nIndex)];
    if (!IsMultiEntry(nIndex))
    {
        if (!entry.IsEmpty())
            files.push_back(entry);
        return files;
    }
    const std::vector<CString> parts = SplitEntry(entry);
    // Part 0 is the shared folder, so the files start at 1.
    for (size_t k = 1; k < parts.size(); ++k)
        if (!parts[k].IsEmpty())
            files.push_back(IsAbsolute(parts[k]) ? parts[k] : Join(parts[0], parts[k]));
    return files;
}

BOOL RecentFileList::GetDisplayName(CString& strName, int nIndex, LPCTSTR lpszCurDir, int nCurDir,
                                    BOOL bAtLeastName) const
{
    if (!IsMultiEntry(nIndex))
        return CRecentFileList::GetDisplayName(strName, nIndex, lpszCurDir, nCurDir, bAtLeastName);
    const std::vector<CString> files = GetEntryFiles(nIndex);
    if (files.empty())
        return FALSE; // a hand-edited entry that names no file
    // The first file stands for the entry for the moment, as the framework shows a path.
    auto& self = const_cast<RecentFileList&>(*this);
    CString& slot = self.m_arrNames[static_cast<size_t>(nIndex)];
    // This must be a copy: slot refers into the array, where the base method finds the text to
    // show, and the full entry has to be put back afterwards.
    const CString entry = slot;
    slot = files[0];
    const BOOL shown = CRecentFileList::GetDisplayName(strName, nIndex, lpszCurDir, nCurDir, bAtLeastName);
    slot = entry;
    // The folder part is not counted: C:\a;x.jpg;y.jpg splits into three parts and shows [2].
    if (shown)
        strName += ",...[" + IntToString(static_cast<int>(SplitEntry(entry).size()) - 1) + "]";
    return shown;
}
} // namespace quarnet
