/*
 * Describes each camera model as a record of fixed answers to the virtual methods of CKaloCamera;
 * the thermogram passed in is ignored throughout. For the lenses, GetLenses picks a constexpr
 * table and hands it to AnswerLenses together with the caller's two out-pointers. No row count is
 * passed along, so the tables must stay real arrays: turned into plain pointers, they would lose
 * their length. Records without a GetResolution of their own keep the answer of the base class.
 */
#pragma once
// The camera records of the Avio TVS models and of the maker's sample thermograms.

#include "kalo/types/KaloCamera.h"

namespace quarnet
{

class CKaloCameraTVS100 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 1;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TVS100"; }
    CString GetMaker() const override { return "Avio"; }
    CString GetModel(const CThermo*) const override { return "TVS100"; }
    CSize GetResolution() const override { return CSize(160, 120); }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        // A row holds the horizontal and vertical angle, the two distance fields, the name and the
        // code. The table is static because the answer goes out through a pointer, and a local
        // array would be gone after the return. The first five rows are one lens scaled: 18.4 x
        // 13.5, then times 0.5, 2, 3 and 4 (73.6 x 54.0). The last, 53.0 x 40.0, does not follow
        // that pattern.
        static constexpr CameraLens kLenses[] = {{18.4, 13.5, 0, -1, "", 0}, {9.2, 6.75, 0, -1, "", 0},
                                                 {36.8, 27.0, 0, -1, "", 0}, {55.2, 40.5, 0, -1, "", 0},
                                                 {73.6, 54.0, 0, -1, "", 0}, {53.0, 40.0, 0, -1, "", 0}};
        AnswerLenses(kLenses, table, count);
    }
};

class CKaloCameraTVS600 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 2;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TVS600"; }
    CString GetMaker() const override { return "Avio"; }
    CString GetModel(const CThermo*) const override { return "TVS600"; }
    CSize GetResolution() const override { return CSize(320, 236); }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        // The first row matches the resolution above with nearly square pixels: 25.6 / 320 and
        // 18.9 / 236 both give about 0.08 per pixel. The rows are not sorted by angle, so
        // inserting one shifts the position of those after it.
        static constexpr CameraLens kLenses[] = {{25.6, 18.9, 0, -1, "", 0}, {12.8, 9.4, 0, -1, "", 0},
                                                 {4.2, 3.1, 0, -1, "", 0},   {51.3, 37.8, 0, -1, "", 0},
                                                 {45.6, 34.5, 0, -1, "", 0}, {13.0, 9.6, 0, -1, "", 0}};
        AnswerLenses(kLenses, table, count);
    }
};

// Has no GetResolution, so the size comes from the base class; the TVS200 and TVS500 records do
// the same.
class CKaloCameraTVS700 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 7;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TVS700"; }
    CString GetMaker() const override { return "Avio"; }
    CString GetModel(const CThermo*) const override { return "TVS700"; }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        // The last two rows carry real values in both distance fields, 0.074 and 0.034, where the
        // others have the pair 0 and -1. Keep the two numbers of such a row equal when editing it,
        // as in the other tables here.
        static constexpr CameraLens kLenses[] = {{26.1, 19.6, 0, -1, "", 0},
                                                 {8.7, 6.5, 0, -1, "", 0},
                                                 {52.3, 39.2, 0, -1, "", 0},
                                                 {12.0, 9.0, 0.074, 0.074, "", 0},
                                                 {11.4, 8.5, 0.034, 0.034, "", 0}};
        AnswerLenses(kLenses, table, count);
    }
};

class CKaloCameraTVS200 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 26;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TVS200"; }
    CString GetMaker() const override { return "Avio"; }
    CString GetModel(const CThermo*) const override { return "TVS200"; }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        // A single lens still goes through an array, so that AnswerLenses is called the same way
        // as for the larger tables.
        static constexpr CameraLens kLenses[] = {{30.1, 22.6, 0, -1, "", 0}};
        AnswerLenses(kLenses, table, count);
    }
};

class CKaloCameraTVS500 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 30;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TVS500"; }
    CString GetMaker() const override { return "Avio"; }
    CString GetModel(const CThermo*) const override { return "TVS500"; }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        // Angles alone separate some rows poorly: 10.0 x 7.0 and 10.22 x 7.63 lie close together,
        // and so do 19.4 x 14.6 and 20.25 x 15.26. The distance fields, 0.033 and 0.056 in the
        // second row of each pair, mark the difference.
        static constexpr CameraLens kLenses[] = {
            {19.4, 14.6, 0, -1, "", 0}, {10.0, 7.0, 0, -1, "", 0},           {6.4, 4.9, 0, -1, "", 0},
            {39.0, 29.0, 0, -1, "", 0}, {20.25, 15.26, 0.056, 0.056, "", 0}, {10.22, 7.63, 0.033, 0.033, "", 0}};
        AnswerLenses(kLenses, table, count);
    }
};

class CKaloCameraTVS8500 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 3;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TVS8500"; }
    CString GetMaker() const override { return "Avio"; }
    CString GetModel(const CThermo*) const override { return "TVS8500"; }
    CSize GetResolution() const override { return CSize(256, 236); }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        // The second row is the first times three, with the width rounded: 3 x 14.6 = 43.8 is
        // entered as 44.0, while 3 x 13.5 = 40.5 is exact. Angles are therefore entered one by one
        // and not computed from a factor.
        static constexpr CameraLens kLenses[] = {{14.6, 13.5, 0, -1, "", 0},
                                                 {44.0, 40.5, 0, -1, "", 0},
                                                 {18.9, 17.4, 0.075, 0.075, "", 0},
                                                 {5.4, 5.0, 0.027, 0.027, "", 0}};
        AnswerLenses(kLenses, table, count);
    }
};

// The lenses that both TVS2000 models carry.
inline constexpr CameraLens kTVS2000Lenses[] = {
    {15.0, 10.0, 0, -1, "", 0}, {30.0, 20.0, 0, -1, "", 0}, {45.0, 30.0, 0, -1, "", 0},
    {60.0, 45.0, 0, -1, "", 0}, {7.5, 5.0, 0, -1, "", 0},   {3.75, 2.5, 0, -1, "", 0},
    {13.7, 9.15, 0, -1, "", 0}, {11.4, 8.6, 0, -1, "", 0},  {25.35, 11.4, 0, -1, "", 0}};

// Shares its lens table with CKaloCameraTVS2000MK1 but has its own id, key and image width.
class CKaloCameraTVS2000MK2 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 4;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TVS2000MK2"; }
    CString GetMaker() const override { return "Avio"; }
    CString GetModel(const CThermo*) const override { return "TVS2000MK-II"; }
    // 255 columns, one fewer than the MK1 record's 256, although the lenses are the same; the two
    // sizes are not interchangeable.
    CSize GetResolution() const override { return CSize(255, 200); }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        AnswerLenses(kTVS2000Lenses, table, count);
    }
};

class CKaloCameraTVS2000MK1 : public CKaloCamera
{
public:
    static constexpr ECameraId kId = 8;
    ECameraId GetId() const override { return kId; }
    CString GetKey() const override { return "CAMERA_TVS2000MK1"; }
    CString GetMaker() const override { return "Avio"; }
    CString GetModel(const CThermo*) const override { return "TVS2000MK-I"; }
    CSize GetResolution() const override { return CSize(256, 200); }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        // The same table as for the MK2, so an edit to one of its rows changes the lenses of both
        // models.
        AnswerLenses(kTVS2000Lenses, table, count);
    }
};

// Takes its id from the constant kCameraSample and declares no kId, so code that names kId on a
// record class does not compile for this one.
class CKaloCameraSample : public CKaloCamera
{
public:
    ECameraId GetId() const override { return kCameraSample; }
    CString GetKey() const override { return "CAMERA_SAMPLE"; }
    CString GetMaker() const override { return "Vantrel"; }
    CString GetModel(const CThermo*) const override { return "Sample Thermo"; }
    CSize GetResolution() const override { return CSize(320, 236); }
    void GetLenses(const CThermo*, const CameraLens** table, size_t* count) const override
    {
        // One lens scaled: 25.0 x 20.0, then times 0.5, 2 and 3, which ends at 75.0 x 60.0.
        static constexpr CameraLens kLenses[] = {{25.0, 20.0, 0, -1, "", 0},
                                                 {12.5, 10.0, 0, -1, "", 0},
                                                 {50.0, 40.0, 0, -1, "", 0},
                                                 {75.0, 60.0, 0, -1, "", 0}};
        AnswerLenses(kLenses, table, count);
    }
};

} // namespace quarnet
