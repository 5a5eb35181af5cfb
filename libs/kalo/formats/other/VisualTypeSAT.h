#pragma once
// The daylight photos of the SAT cameras: "ccd" files of the older (CCD) and newer (CCD2) kind,
// and frames in the SAT1 layout that hold a grey picture (6000). The SAT readers are not in the
// library yet, so none of them takes a file.

#include "kalo/types/VisualType.h"

namespace quarnet
{

class CVisualTypeSAT_CCD : public CVisualType
{
public:
    void GetExtensions(CString& extensions) override { extensions = "ccd"; }
    BOOL IsVisual(const CString&) override { return FALSE; }
    CDIBWrapper* Load(const CString&) override { return nullptr; }
};

class CVisualTypeSAT_CCD2 : public CVisualType
{
public:
    void GetExtensions(CString& extensions) override { extensions = "ccd"; }
    BOOL IsVisual(const CString&) override { return FALSE; }
    CDIBWrapper* Load(const CString&) override { return nullptr; }
};

class CVisualTypeSAT_6000 : public CVisualType
{
public:
    void GetExtensions(CString& extensions) override { extensions = "sat"; }
    BOOL IsVisual(const CString&) override { return FALSE; }
    CDIBWrapper* Load(const CString&) override { return nullptr; }
};

} // namespace quarnet
