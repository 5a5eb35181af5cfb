#pragma once
// Emissivity maps for one document: creating a map from reference images whose object temperature
// is known and writing it to a map file ("emf"), choosing a map file and applying it, and the map
// file's writer and readers. An applied map becomes the per-pixel emissivity (and background) of
// the image's emissivity filter. Made on the stack for one operation.

#include "basalt/ErrorInfo.h"
#include "win/String.h"

#include <memory>
#include <vector>

namespace quarnet
{
class AnaFilterEmissivity;
class AnaObject;
class CPreloadImage;
class CThermo;
class EmisMapCreateDialog;
class ThermoDoc;

// What a map file holds once read: an area (maps for areas are refused when applied), the
// emissivities (1 per pixel, row by row) and the background temperatures (current unit; empty when
// the file has none).
struct EmisMapValues
{
    std::shared_ptr<AnaObject> area;
    std::vector<double> emissivity;
    std::vector<double> background;
    int count = 0;
};

class EmisMap : public IErrorInfo
{
public:
    explicit EmisMap(ThermoDoc* document);
    // The file operations for a thermogram of their own (the document's thermogram when null).
    EmisMap(ThermoDoc* document, CThermo* thermo);

    // Asks for reference temperatures, computes the map from the current frame (and the next one),
    // asks for a file, writes it and applies it.
    void Save();
    // Asks for a map file and applies it, unless the image or an area already uses that file.
    void Load();
    // Reads the map file and attaches it to the image's emissivity filter, taking its emissivities
    // and/or its background temperatures. On failure the last error holds the message and the filter
    // is unchanged.
    bool Apply(const CString& path, bool takeEmissivity, bool takeBackground);

    // The map of the document's thermogram for the dialog's temperatures; second is the next image
    // of the sequence (null: none). Returns the number of values, 0 on failure.
    int ComputeMap(CPreloadImage* second, const EmisMapCreateDialog& dialog, std::vector<double>& emissivity,
                   std::vector<double>& background);

    // Writes an "EMIS_MAP_2" file for the document's thermogram (background may be null).
    bool WriteFile(const CString& path, const double* emissivity, const double* background, int count);
    // Reads an "EMIS_MAP_2" file made for the document's thermogram (same type and size).
    bool ReadFile(const CString& path, EmisMapValues& values);
    // Reads an older "EMIS_MAP" file made for the document's image type.
    bool ReadFileV1(const CString& path, EmisMapValues& values);

    // The thermogram maps are made for and read against.
    CThermo* GetThermo() const;

private:
    ThermoDoc* m_document;
    CThermo* m_thermo = nullptr;
};

// The header texts of the two map file forms.
inline constexpr const char* kEmisMapTag = "EMIS_MAP_2";
inline constexpr const char* kEmisMapTagV1 = "EMIS_MAP";

// Whether two paths name the same file: equal once made absolute and resolved (links, "." and
// ".."), letter case counting.
bool IsSameMapFile(const CString& a, const CString& b);

// Whether the filter's dynamic emissivity is a map read from this file (the same file by its
// canonical path; letter case counts).
bool IsAppliedMapFile(const AnaFilterEmissivity* filter, const CString& path);
} // namespace quarnet
