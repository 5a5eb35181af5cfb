#pragma once
// FLIR files read and written through FLIR's image component (image type 19). The component is
// not available to the library yet, so the type loads nothing; its catalogue answers are final.
// Its images go into document streams in the universal format, through a universal type of its
// own that is not registered.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloTypeDrastic.h"

namespace quarnet
{

class CKaloTypeFLIR_OCX : public CKaloType
{
public:
    static constexpr ETPicFileType kId = 19;
    // The component works by path: the open-file operations are never offered.
    QUARNET_PENDING_FORMAT(CKaloType, RefuseNotSupported, RefuseNotSupported, RefuseNotSupported)

    ETPicFileType GetId() const override { return kId; }
    BOOL Load(CThermo*, const CString&, unsigned) override { return pending::RefuseRead(*this); }
    BOOL Save(const CThermo*, const CString&, const double*) override { return pending::RefuseWrite(*this); }
    CString GetName() override { return "FLIR"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        pending::Cameras({33}, cameras, defaultCamera);
    }
    CKaloType* GetPersistenceType() override { return &m_persistence; }
    BOOL IsFeatureSupported(int feature) override { return feature == 0 || feature == 1; }
    void GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension) override
    {
        pending::Extensions("img;fff;ana;jpg;tif;flr", "img", extensions, defaultExtension);
    }
    // Cameras name their files with running numbers, so an extension of digits only (or none)
    // is taken as well.
    BOOL AcceptsExtension(const CThermo* thermo, const CString& extension) override
    {
        if (CKaloType::AcceptsExtension(thermo, extension))
            return TRUE;
        for (int i = 0; i < extension.GetLength(); ++i)
            if (extension[i] < '0' || extension[i] > '9')
                return FALSE;
        return TRUE;
    }

private:
    CKaloTypeDrastic m_persistence;
};

} // namespace quarnet
