/*
 * Gives a FLIR thermogram a source file that can still be read when it is saved. The user data
 * compares the source path with the temporary folder; a match creates a reference-counted copy
 * object, which makes an exclusive file, fills it and keeps an error text when a step fails.
 * Clones share that object, and its last release unlinks the file. Ask GetSourceError before
 * GetSourcePath, since the path of a failed copy may be empty or name an incomplete file.
 */
#include "kalo/formats/flir_nec/FlirUserData.h"

#include "basalt/Utils.h"
#include "win/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quarnet
{

namespace
{

// A new empty file "f5r<hex>.tmp" in the folder, created exclusively so that no other user of the
// folder can take the same name.
CString MakePrivateCopyPath(const CString& folder)
{
    for (int attempt = 0; attempt < kMaxUniqueNameTries; ++attempt)
    {
        CString path;
        path.Format("%s/f5r%X.tmp", folder.GetString(), RandomNameNumber() & 0xFFFF);
        const int fd = ::open(path.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            ::close(fd);
            return path;
        }
        // A taken name is worth another random try. Other errors, such as a missing folder, would
        // only repeat, so the loop ends and leaves errno for the constructor's message.
        if (errno != EEXIST)
            break;
    }
    return CString();
}

bool CopyFileContents(const CString& source, const CString& target, int* error)
{
    const int in = ::open(source.GetString(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        *error = errno;
        return false;
    }
    const int out = ::open(target.GetString(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0)
    {
        *error = errno;
        ::close(in);
        return false;
    }
    bool ok = true;
    if (const int failed = win::CopyAll(in, out); failed != 0)
    {
        *error = failed;
        ok = false;
    }
    ::close(in);
    // Closing the target can report a delayed write error, so that counts as a failed copy too; an
    // earlier error keeps precedence.
    if (::close(out) != 0 && ok)
    {
        *error = errno;
        ok = false;
    }
    return ok;
}

} // namespace

const CString& GetFlirTempFolder()
{
    static const CString folder = GetTempDirectory();
    return folder;
}

CFlirOriginalFileCopy::CFlirOriginalFileCopy(const CString& source)
{
    m_path = MakePrivateCopyPath(GetFlirTempFolder());
    int error = 0;
    if (m_path.IsEmpty())
        error = errno ? errno : EEXIST;
    else if (CopyFileContents(source, m_path, &error))
        return;
    m_error.Format("The private copy of \"%s\" could not be made: %s.", source.GetString(), std::strerror(error));
}

CFlirOriginalFileCopy::~CFlirOriginalFileCopy()
{
    if (!m_path.IsEmpty())
        ::unlink(m_path.GetString());
}

CKaloTypeFlirUserData::CKaloTypeFlirUserData(const CString& path) : m_sourcePath(path)
{
    const CString& temp = GetFlirTempFolder();
    // An empty folder name would be a prefix of every path, hence the first test.
    if (!temp.IsEmpty() && path.GetLength() >= temp.GetLength() && path.Left(temp.GetLength()).CompareNoCase(temp) == 0)
        m_copy = new CFlirOriginalFileCopy(path);
}

IUserData* CKaloTypeFlirUserData::Clone() const
{
    // The private constructor skips the folder test, so a clone shares the existing copy instead
    // of writing another file.
    CKaloTypeFlirUserData* clone = m_copy ? new CKaloTypeFlirUserData : new CKaloTypeFlirUserData(m_sourcePath);
    if (m_copy)
        clone->m_copy = m_copy;
    clone->m_model = m_model;
    for (int i = 0; i < 5; ++i)
        clone->m_k[i] = m_k[i];
    return clone;
}

CString CKaloTypeFlirUserData::GetSourcePath() const
{
    return m_copy ? m_copy->GetPath() : m_sourcePath;
}

CString CKaloTypeFlirUserData::GetSourceError() const
{
    return m_copy ? m_copy->GetError() : CString();
}

} // namespace quarnet
