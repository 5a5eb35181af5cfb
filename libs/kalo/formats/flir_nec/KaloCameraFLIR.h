#pragma once
// The camera records of FLIR thermograms: files read by the FFF and AFF types (32), and files read
// through the FLIR image component (33).

#include "kalo/types/KaloCamera.h"

namespace quarnet
{

class CKaloCameraFLIR : public CKaloCamera
{
public:
    ECameraId GetId() const override { return 32; }
    CString GetKey() const override { return "CAMERA_FLIR"; }
    CString GetMaker() const override { return "FLIR"; }
    // The model text of the thermogram's FLIR data without the family names, else "FLIR".
    CString GetModel(const CThermo* thermo) const override;
};

class CKaloCameraFLIR_OCX : public CKaloCamera
{
public:
    ECameraId GetId() const override { return 33; }
    CString GetKey() const override { return "CAMERA_FLIR_OCX"; }
    CString GetMaker() const override { return "FLIR"; }
    // The component's camera name without the family and video-norm names, followed by ".";
    // "FLIRX" for a thermogram without the component.
    CString GetModel(const CThermo* thermo) const override;
};

} // namespace quarnet
