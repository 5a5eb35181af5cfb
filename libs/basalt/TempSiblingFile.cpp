#include "basalt/TempSiblingFile.h"

#include "basalt/Utils.h"
#include "win/Error.h"
#include "win/Exception.h"
#include "win/FileSystem.h"

#include <cerrno>
#include <cstdio>

namespace quarnet
{
namespace
{
constexpr int kMaxTries = 10001;
} // namespace

CTempSiblingFile::CTempSiblingFile(const CString& target) : m_targetPath(target)
{
    if (target.IsEmpty())
        return;
    CString base, ext;
    SplitName2(target, &base, &ext);
    for (int i = 0; i < kMaxTries; ++i)
    {
        CString name;
        name.Format("%s~%u~", base.GetString(), RandomNameNumber());
        if (!ext.IsEmpty())
            name += "." + ext;
        if (GetFileAttributes(name) == INVALID_FILE_ATTRIBUTES)
        {
            m_tempPath = name;
            return;
        }
    }
    m_tempPath.Empty();
    throw new CFileException(CFileException::directoryFull);
}

CTempSiblingFile::~CTempSiblingFile()
{
    if (!m_tempPath.IsEmpty() && !m_keep)
        DeleteFile(m_tempPath);
    m_tempPath.Empty();
}

void CTempSiblingFile::Commit()
{
    if (m_targetPath.IsEmpty() || m_tempPath.IsEmpty())
        return;
    // rename() replaces the target in one step: at every moment the target is either the old
    // file or the new one, and a missing target is simply created.
    const std::string from = win::ToNativePath(m_tempPath).GetString();
    const std::string to = win::ToNativePath(m_targetPath).GetString();
    if (std::rename(from.c_str(), to.c_str()) != 0)
    {
        const LONG osError = static_cast<LONG>(win::Win32ErrorFromErrno(errno));
        // The new content stays on disk under the temporary name, so nothing written is lost.
        m_keep = true;
        throw new CFileException(CFileException::OsErrorToException(osError), osError, m_targetPath);
    }
    m_targetPath.Empty();
    m_tempPath.Empty();
}

} // namespace quarnet
