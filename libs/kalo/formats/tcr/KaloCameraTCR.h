#pragma once
// The camera records of the TC2 family. The model text of an image comes from the camera data
// that the TC2 readers attach to it.

#include "kalo/types/KaloCamera.h"

namespace quarnet
{

// The camera-info model text kept with an IR-Brisavo thermogram, else the fallback.
CString BrisavoModelText(const CThermo* thermo, const char* fallback);

// The lenses that the three IR-Brisavo models share.
class CKaloCameraTCR_BrisavoBase : public CKaloCamera
{
public:
    CString GetMaker() const override { return "Halvo"; }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        static constexpr CameraLens kLenses[] = {{23, 17, 0, -1, "Standard (20mm)", 1},
                                                 {9, 6, 0, -1, "Telephoto (54mm)", 2},
                                                 {42, 32, 0, -1, "Wide Angle (10.5mm)", 3}};
        AnswerLenses(kLenses, table, count);
    }
};

class CKaloCameraTCR_Brisavo : public CKaloCameraTCR_BrisavoBase
{
public:
    static constexpr ECameraId kId = 10;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TCR_BRISAVO"; }
    CString GetModel(const CThermo* thermo) const override { return BrisavoModelText(thermo, "IR-Brisavo"); }
};

class CKaloCameraTCR_Brisavo_T : public CKaloCameraTCR_BrisavoBase
{
public:
    static constexpr ECameraId kId = 12;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TCR_BRISAVO_T"; }
    CString GetModel(const CThermo* thermo) const override { return BrisavoModelText(thermo, "IR-Brisavo-T"); }
};

class CKaloCameraTCR_Brisavo_320 : public CKaloCameraTCR_BrisavoBase
{
public:
    static constexpr ECameraId kId = 31;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TCR_BRISAVO_320"; }
    CString GetModel(const CThermo* thermo) const override { return BrisavoModelText(thermo, "IR-Brisavo-320"); }
};

class CKaloCameraTCRVomtar : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 36;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TCR_VOMTAR"; }
    CString GetMaker() const override { return "Halvo"; }
    // The camera description kept with the thermogram names the model.
    CString GetModel(const CThermo* thermo) const override;
};

class CKaloCameraTCROstrane : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 42;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TCR_OSTRANE"; }
    CString GetMaker() const override { return "Halvo"; }
    // A Viroka thermogram names its model in its serial number.
    CString GetModel(const CThermo* thermo) const override;
};

} // namespace quarnet
