/*
 * Answers the camera interface for the SAT models. The HY6800 record stands alone with constant
 * texts, while the others build on the HY6900 record and take its maker text and its model lookup.
 * A change to either in that class therefore reaches the S160, S180 and G90 as well.
 */
#pragma once
// The camera records of the SAT models. The later models name the camera kind that the SAT
// readers find in an image (or in its serial number); without one the record's own text is shown.

#include "kalo/formats/other/SatHY6900.h"
#include "kalo/types/KaloCamera.h"

namespace quarnet
{

class CKaloCameraSAT_HY6800 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 22;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_SAT_HY6800"; }
    CString GetMaker() const override { return "GSAT"; }
    CString GetModel(const CThermo*) const override { return "6000-6800"; }
};

class CKaloCameraSAT_HY6900 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 23;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_SAT_HY6900"; }
    CString GetMaker() const override { return "GSAT"; }
    CString GetModel(const CThermo* thermo) const override { return ModelOr(thermo, "6900/E8/HM2/HM3"); }

protected:
    // A code of 0 means that no camera kind is known, and the calling record's own text is used:
    // an S160 image without a code shows "S160/MinIR". Any other code is turned into its name,
    // whichever record asked.
    static CString ModelOr(const CThermo* thermo, const char* fallback)
    {
        const int code = SatThermogramCameraType(thermo);
        return code ? SatCameraTypeName(code) : CString(fallback);
    }
};

class CKaloCameraSAT_S160 : public CKaloCameraSAT_HY6900
{
public:
    static constexpr ECameraId kId = 24;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_SAT_S160"; }
    CString GetModel(const CThermo* thermo) const override { return ModelOr(thermo, "S160/MinIR"); }
};

// Overrides the model with a constant, since the inherited version would show the HY6900 text when
// no kind is known.
class CKaloCameraSAT_S180 : public CKaloCameraSAT_HY6900
{
public:
    static constexpr ECameraId kId = 21;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_SAT_S180"; }
    CString GetModel(const CThermo*) const override { return "S180"; }
};

class CKaloCameraSAT_G90 : public CKaloCameraSAT_HY6900
{
public:
    static constexpr ECameraId kId = 25;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_SAT_G90"; }
    CString GetModel(const CThermo* thermo) const override { return ModelOr(thermo, "G90/G96/S280"); }
};

} // namespace quarnet
