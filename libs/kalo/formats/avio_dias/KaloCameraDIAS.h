/*
 * Answers the identity, image size and lens questions of CKaloCamera for a group of cameras. The
 * answers are constants, except for the lens, which CKaloCameraDIAS works out from the thermogram
 * passed in, so the reader must have stored the angles there before the lens is asked for. The
 * model classes below add only their id, key, model name and resolution to that shared base, and a
 * change to its lens rule reaches them all. CKaloCameraMIDAS stands outside it.
 */
#pragma once
// The camera records of the DIAS pyrometer cameras and of the MIDAS camera. A DIAS camera has no
// lens table: the DIAS readers store each image's angles of view in the thermogram (coefficients
// A3 and A4), and the lens of the image is built from them.

#include "kalo/core/Thermo.h"
#include "kalo/types/KaloCamera.h"

namespace quarnet
{

class CKaloCameraDIAS : public CKaloCamera
{
public:
    CString GetMaker() const override { return "DIAS"; }
    // Both angles must be known; the caller's distance fields are left as they are.
    BOOL GetImageLens(const CThermo* thermo, CameraLens* lens, int* index) const override
    {
        // Written as !(x > 0) and not as x <= 0, so that a NaN angle is refused along with zero
        // and negative ones. All checks come before the first write, so on FALSE the lens and the
        // index keep what the caller had in them: A3 = 25 with A4 = 0 gives FALSE, not half a
        // lens.
        if (!thermo || !lens || !(thermo->m_A[3] > 0) || !(thermo->m_A[4] > 0))
            return FALSE;
        lens->horizontalAngle = thermo->m_A[3];
        lens->verticalAngle = thermo->m_A[4];
        lens->name = "Preset";
        lens->code = 0;
        // Unlike the lens, the index may be null. It is always 0, since this method builds a
        // single lens and has no table to point into.
        if (index)
            *index = 0;
        return TRUE;
    }
};

class CKaloCameraDIAS_VIEW256 : public CKaloCameraDIAS
{
public:
    static constexpr ECameraId kId = 9;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_DIAS_VIEW256"; }
    CString GetModel(const CThermo*) const override { return "PYROVIEW 256"; }
    CSize GetResolution() const override { return CSize(256, 128); }
};

class CKaloCameraDIAS_VIEW100 : public CKaloCameraDIAS
{
public:
    static constexpr ECameraId kId = 13;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_DIAS_VIEW100"; }
    CString GetModel(const CThermo*) const override { return "PYROVIEW 100"; }
    CSize GetResolution() const override { return CSize(100, 98); }
};

class CKaloCameraDIAS_VIEW320 : public CKaloCameraDIAS
{
public:
    static constexpr ECameraId kId = 14;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_DIAS_VIEW320"; }
    CString GetModel(const CThermo*) const override { return "PYROVIEW 320"; }
    CSize GetResolution() const override { return CSize(320, 240); }
};

class CKaloCameraDIAS_LINE128 : public CKaloCameraDIAS
{
public:
    static constexpr ECameraId kId = 15;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_DIAS_LINE128"; }
    CString GetModel(const CThermo*) const override { return "PYROLINE 128"; }
    CSize GetResolution() const override { return CSize(128, 128); }
};

class CKaloCameraDIAS_LINE256 : public CKaloCameraDIAS
{
public:
    static constexpr ECameraId kId = 16;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_DIAS_LINE256"; }
    CString GetModel(const CThermo*) const override { return "PYROLINE 256"; }
    CSize GetResolution() const override { return CSize(256, 128); }
};

class CKaloCameraDIAS_HZK160 : public CKaloCameraDIAS
{
public:
    static constexpr ECameraId kId = 17;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_DIAS_HZK160"; }
    CString GetModel(const CThermo*) const override { return "HZK 160"; }
    CSize GetResolution() const override { return CSize(160, 160); }
};

// Reports the same 256 x 128 as the VIEW256 and LINE256 records, so the resolution cannot tell
// these models apart; the id and the key do.
class CKaloCameraDIAS_HZK256 : public CKaloCameraDIAS
{
public:
    static constexpr ECameraId kId = 18;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_DIAS_HZK256"; }
    CString GetModel(const CThermo*) const override { return "HZK 256"; }
    CSize GetResolution() const override { return CSize(256, 128); }
};

// Derives from CKaloCamera directly, so A3 and A4 are not turned into a lens here, and the image
// lens and the resolution are whatever the base class answers.
class CKaloCameraMIDAS : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 19;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_MIDAS"; }
    CString GetMaker() const override { return "Mikron-DIAS"; }
    CString GetModel(const CThermo*) const override { return "MIDAS"; }
};

} // namespace quarnet
