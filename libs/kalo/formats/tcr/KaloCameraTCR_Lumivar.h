/*
 * Answers camera queries with fixed values, whatever the thermogram; its id 11 equals
 * CKaloTypeLumivar::kCamera, which Load stamps on the pictures it reads.
 */
#pragma once
// The camera record of IR-Lumivar pictures.

#include "kalo/types/KaloCamera.h"

namespace quarnet
{

class CKaloCameraTCR_Lumivar : public CKaloCamera
{
public:
    ECameraId GetId() const override { return 11; }
    CString GetKey() const override { return "CAMERA_TCR_LUMIVAR"; }
    CString GetMaker() const override { return "Tescarra"; }
    CString GetModel(const CThermo*) const override { return "IR-Lumivar"; }
    CSize GetResolution() const override { return CSize(160, 120); }
};

} // namespace quarnet
