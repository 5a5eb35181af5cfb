#pragma once
// The camera record of IR-Lumivar images.

#include "kalo/types/KaloCamera.h"

namespace quarnet
{

class CKaloCameraTCR_Lumivar : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 11;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TCR_LUMIVAR"; }
    CString GetMaker() const override { return "Tescarra"; }
    CString GetModel(const CThermo*) const override { return "IR-Lumivar"; }
    CSize GetResolution() const override { return CSize(160, 120); }
};

} // namespace quarnet
