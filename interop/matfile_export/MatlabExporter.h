#pragma once
// The exporter of thermograms to MATLAB data files. This build carries no MATLAB support: the
// interface is complete, but every export reports failure and IsMatlabExportAvailable answers 0,
// so the program keeps its MATLAB export unavailable.

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{

class CThermo;

// Whether MATLAB files can be written at all: 0 in this build.
int IsMatlabExportAvailable();

// How the writing operations open the file.
enum e_MatFileOpenMode
{
    e_MatFileCreate = 0,
    e_MatFileAppend = 1,
    // Creates the file, replacing one that is there (the picture exports of the programs).
    e_MatFileOverwrite = 2
};

class CMatlabExporter
{
public:
    CMatlabExporter();
    ~CMatlabExporter();
    CMatlabExporter(const CMatlabExporter& other);
    CMatlabExporter& operator=(const CMatlabExporter& other);

    // Writes the thermogram as a MATLAB file; 0 here, and nothing is written.
    int ExportThermoPicture(const CThermo* thermo, const CString& path, e_MatFileOpenMode mode);

private:
    friend class CMatlabExporterTestAccess;

    int WriteData(const CString& path, e_MatFileOpenMode mode) const;
    int PrepareDateTime(const CThermo* thermo);
    int PrepareImage(const CThermo* thermo);
    int PrepareObjectParam(const CThermo* thermo);
    int PrepareScaling(const CThermo* thermo);
    void DestroyArrays();
    // The file name made acceptable to MATLAB: a name that does not start with a letter gets
    // an "f" in front, and each of " -+/*(){}!#'$?@%;:,." becomes '_'; the extension stays.
    CString GetCorrectMatFileName(const CString& path) const;

    // The arrays the export prepares (date and time, image, object parameters, scaling); they
    // stay empty in this build.
    void* m_dateTime;
    void* m_image;
    void* m_objectParam;
    void* m_scaling;
};

} // namespace quarnet
