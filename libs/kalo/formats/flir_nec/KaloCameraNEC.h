/*
 * Answers what the program asks about NEC-Avio cameras: id, key, maker, model text and, for two
 * families, a lens table. The records hold no data of their own, so an answer is either a constant
 * or taken from the thermogram passed in. Only the model text can depend on that thermogram.
 */
#pragma once
// The NEC-Avio camera records. The two newer models show the model name that the NEC readers
// attach to a thermogram, or the family's text when it has none.

#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/NecReader.h"
#include "kalo/types/KaloCamera.h"

namespace quarnet
{

// The model name the thermogram carries, else the given text.
inline CString NecModelName(const CThermo* thermo, const char* otherwise)
{
    // The fallback covers three cases alike: no thermogram, user data that is missing or of
    // another type, and an empty model name. dynamic_cast of a null pointer yields null, so
    // missing user data needs no test of its own.
    if (thermo)
        if (const auto* user = dynamic_cast<const CKaloTypeNECUserData*>(thermo->m_userData))
            if (!user->m_model.IsEmpty())
                return user->m_model;
    return otherwise;
}

class CKaloCameraNEC_71XX : public CKaloCamera
{
public:
    // Static, so that code can name the id without an object; the ids in this header differ from
    // one another.
    static constexpr ECameraId kId = 27;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_NEC_71XX"; }
    CString GetMaker() const override { return "NEC-Avio"; }
    CString GetModel(const CThermo*) const override { return "NEC TH7XXX"; }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        // The rows have static storage because the caller receives a pointer to them and uses it
        // after the return. The first two numbers follow the lens name: 29 for the standard lens
        // becomes 14.5 with "Telephoto 2X" and 9.7, about a third, with "Telephoto 3X".
        static constexpr CameraLens kLenses[] = {{29, 22, 0, -1, "Standard", 710001},
                                                 {14.5, 11, 0, -1, "Telephoto 2X", 710002},
                                                 {9.7, 7.3, 0, -1, "Telephoto 3X", 710003},
                                                 {55, 42, 0, -1, "Wide Angle 55", 710004}};
        AnswerLenses(kLenses, table, count);
    }
};

class CKaloCameraNEC_91XX : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 28;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_NEC_91XX"; }
    CString GetMaker() const override { return "NEC-Avio"; }
    CString GetModel(const CThermo*) const override { return "NEC TH91XX"; }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        static constexpr CameraLens kLenses[] = {{21.7, 16.4, 0, -1, "Standard", 910001},
                                                 {10.9, 8.2, 0, -1, "Telephoto 2X", 910002},
                                                 {42, 32, 0, -1, "Wide Angle 42", 910003}};
        AnswerLenses(kLenses, table, count);
    }
};

// Has no lens table of its own, so GetLenses stays that of the base class. The key names only
// 92XX, although the model text covers H26XX too.
class CKaloCameraNEC_92XX_26XX : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 37;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_NEC_92XX"; }
    CString GetMaker() const override { return "NEC-Avio"; }
    CString GetModel(const CThermo*) const override { return "NEC TH92XX/H26XX"; }
};

class CKaloCameraNecAvioF30 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 39;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_NECAVIO_F30"; }
    CString GetMaker() const override { return "NEC-Avio"; }
    CString GetModel(const CThermo* thermo) const override { return NecModelName(thermo, "G30/F30"); }
};

class CKaloCameraNecAvioG100 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 40;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_NECAVIO_G100"; }
    CString GetMaker() const override { return "NEC-Avio"; }
    CString GetModel(const CThermo* thermo) const override { return NecModelName(thermo, "F100/G100-F120/G120-R300"); }
};

} // namespace quarnet
