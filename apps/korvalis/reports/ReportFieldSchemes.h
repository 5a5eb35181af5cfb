#pragma once
// The report fields the program offers: the global field scheme (eight groups and the suggested
// rows of the image and analysis information tables), built once and shared, with the field sets
// that the value fill names; and the notations field schemes of images.

#include "basalt/RefCount.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "win/String.h"

namespace quarnet
{
class CLegacyNotations;

// The fields of one object kind's correction parameters. The two external-optics places have no
// field and stay null.
struct TemperatureParamsFieldSet
{
    CRefcountPtr<CReportFieldGroup> group;
    CRefcountPtr<CReportFieldTraits> emissivity, ambient, correctionMode, transmission, distance, humidity, atmosphere,
        extOpticsTemperature, extOpticsTransmission;
};

struct ImageFieldSet
{
    CRefcountPtr<CReportFieldGroup> group;
    TemperatureParamsFieldSet params;
    CRefcountPtr<CReportFieldTraits> fileName, size, date, time, sensitivity, message, dewPoint, max, min, displayMax,
        displayMin;
};

struct CameraFieldSet
{
    CRefcountPtr<CReportFieldGroup> group;
    CRefcountPtr<CReportFieldTraits> camera, unit;
};

struct CommentsFieldSet
{
    CRefcountPtr<CReportFieldGroup> group;
    CRefcountPtr<CReportFieldTraits> comments;
};

// Spots and hot/cold spots: their parameters and their value.
struct SpotFieldSet
{
    CRefcountPtr<CReportFieldGroup> group;
    TemperatureParamsFieldSet params;
    CRefcountPtr<CReportFieldTraits> value;
};

// Lines and areas: their parameters, maximum, average and minimum.
struct ExtentFieldSet
{
    CRefcountPtr<CReportFieldGroup> group;
    TemperatureParamsFieldSet params;
    CRefcountPtr<CReportFieldTraits> max, average, min;
};

struct DeltaFieldSet
{
    CRefcountPtr<CReportFieldGroup> group;
    CRefcountPtr<CReportFieldTraits> difference;
};

struct ReportFieldSets
{
    CRefcountPtr<CReportFieldScheme> scheme;
    ImageFieldSet image;
    CameraFieldSet camera;
    CommentsFieldSet comments;
    SpotFieldSet spot;
    SpotFieldSet extremeSpot;
    ExtentFieldSet line;
    ExtentFieldSet area;
    DeltaFieldSet delta;
};

// The program's field sets and global scheme, built on first use (safe from any thread) and never
// changed afterwards.
const ReportFieldSets& GetReportFieldSets();

// Fills the scheme with the notations fields of the image at the path (the notation set that
// applies to its folder); 1 on success, 0 without a notations briefcase or for notations that
// cannot be converted.
int BuildImageNotationFieldScheme(const CString& imagePath, CReportFieldScheme& scheme);
int BuildNotationFieldScheme(const CLegacyNotations& notations, CReportFieldScheme& scheme);
} // namespace quarnet
