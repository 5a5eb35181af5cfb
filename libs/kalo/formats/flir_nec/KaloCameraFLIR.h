#pragma once
// The FLIR camera records: files read by the library's own FLIR readers (32) and files read
// through FLIR's image component (33). Until the FLIR readers attach their user data, the model
// text is the default one.

#include "kalo/types/KaloCamera.h"

namespace quarnet
{

class CKaloCameraFLIR : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 32;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_FLIR"; }
    CString GetMaker() const override { return "FLIR"; }
    CString GetModel(const CThermo*) const override { return "FLIR"; }
};

class CKaloCameraFLIR_OCX : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 33;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_FLIR_OCX"; }
    CString GetMaker() const override { return "FLIR"; }
    CString GetModel(const CThermo*) const override { return "FLIRX"; }
};

} // namespace quarnet
