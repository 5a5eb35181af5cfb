#pragma once
// What a thermogram read from a FLIR FFF or AFF file keeps for its conversions and for a later
// save: the camera model, the five atmospheric constants and the path of its source file. A source
// in the temporary folder (which may vanish, for example when it was extracted from a container)
// gets a private copy that lives as long as any user data sharing it.

#include "basalt/RefCount.h"
#include "basalt/UserData.h"
#include "win/String.h"

namespace quarnet
{

// A private copy of a file in the temporary folder, deleted with its last reference. A copy that
// failed keeps the reason.
class CFlirOriginalFileCopy : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CFlirOriginalFileCopy(const CString& source);
    const CString& GetPath() const { return m_path; }
    bool Failed() const { return !m_error.IsEmpty(); }
    // Why the copy could not be made, naming the source; empty when it was made.
    const CString& GetError() const { return m_error; }

protected:
    ~CFlirOriginalFileCopy() override;

private:
    CString m_path;
    CString m_error;
};

class CKaloTypeFlirUserData : public IUserData
{
public:
    explicit CKaloTypeFlirUserData(const CString& path);
    IUserData* Clone() const override;

    // The private copy's path when there is one, else the source path.
    CString GetSourcePath() const;
    // Empty unless the private copy of the source could not be made: then the text a save reports.
    CString GetSourceError() const;

    CString m_model;
    CString m_sourcePath;
    float m_k[5] = {0.01f, 0.01f, 0.01f, 0.01f, 0.6f};
    CRefcountPtr<CFlirOriginalFileCopy> m_copy;

private:
    CKaloTypeFlirUserData() = default;
};

// The temporary folder, fetched once per process.
const CString& GetFlirTempFolder();

} // namespace quarnet
