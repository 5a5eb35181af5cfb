#pragma once
// A temporary file beside a target, for writers that update a file in place: the writer writes the
// complete new file under the temporary name, closes it and commits, which replaces the target in
// one step. When the writer fails before the commit, the temporary file goes with this object and
// the target stays untouched.

#include "win/String.h"

namespace quarnet
{

class CTempSiblingFile
{
public:
    // Chooses a free name "<target without extension>~<number>~.<extension>" beside the target
    // (nothing for an empty target). Throws CFileException (directoryFull) when none is found.
    explicit CTempSiblingFile(const CString& target);
    // Deletes the temporary file unless it was committed or kept.
    ~CTempSiblingFile();
    CTempSiblingFile(const CTempSiblingFile&) = delete;
    CTempSiblingFile& operator=(const CTempSiblingFile&) = delete;

    // Replaces the target by the temporary file atomically (creating it when it does not exist yet)
    // and clears both names. When that fails, throws CFileException naming the target; the target
    // is unchanged and the temporary file is kept on disk (m_tempPath still names it).
    void Commit();

    // The caller may read and empty these; an empty temporary path is neither committed nor deleted.
    CString m_targetPath;
    CString m_tempPath;

private:
    bool m_keep = false;
};

} // namespace quarnet
