#pragma once
// The camera record of the maker's own line scanner.

#include "kalo/types/KaloCamera.h"

namespace quarnet
{

class CKaloCameraLSF : public CKaloCamera
{
public:
    ECameraId GetId() const override { return kCameraLineScanner; }
    CString GetKey() const override { return "CAMERA_LSF"; }
    CString GetMaker() const override { return "Vantrel"; }
    CString GetModel(const CThermo*) const override { return "Linescanner"; }
    CSize GetResolution() const override { return CSize(500, 250); }
};

} // namespace quarnet
