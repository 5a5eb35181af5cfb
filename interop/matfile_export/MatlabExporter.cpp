/*
 * Keeps the exporter's interface usable without writing anything: the export, write and prepare
 * methods ignore their arguments and return 0. The four array pointers start null and nothing here
 * allocates, so DestroyArrays has nothing to free. Only GetCorrectMatFileName does real work,
 * turning a path into a file name without its folder.
 */
#include "matfile_export/MatlabExporter.h"

#include "basalt/ExtentionModule.h"
#include "basalt/Utils.h"

#include <cstring>

namespace quarnet
{

int IsMatlabExportAvailable()
{
    return 0;
}

CMatlabExporter::CMatlabExporter() : m_dateTime(nullptr), m_image(nullptr), m_objectParam(nullptr), m_scaling(nullptr)
{
}

CMatlabExporter::~CMatlabExporter()
{
    DestroyArrays();
}

// Copies the pointers, not what they point to. That is enough while they are null; with real
// arrays both objects would hold the same ones.
CMatlabExporter::CMatlabExporter(const CMatlabExporter& other)
    : m_dateTime(other.m_dateTime), m_image(other.m_image), m_objectParam(other.m_objectParam),
      m_scaling(other.m_scaling)
{
}

CMatlabExporter& CMatlabExporter::operator=(const CMatlabExporter& other)
{
    m_dateTime = other.m_dateTime;
    m_image = other.m_image;
    m_objectParam = other.m_objectParam;
    m_scaling = other.m_scaling;
    return *this;
}

int CMatlabExporter::ExportThermoPicture(const CThermo*, const CString&, e_MatFileOpenMode)
{
    return 0;
}

int CMatlabExporter::WriteData(const CString&, e_MatFileOpenMode) const
{
    return 0;
}

int CMatlabExporter::PrepareDateTime(const CThermo*)
{
    return 0;
}

int CMatlabExporter::PrepareImage(const CThermo*)
{
    return 0;
}

int CMatlabExporter::PrepareObjectParam(const CThermo*)
{
    return 0;
}

int CMatlabExporter::PrepareScaling(const CThermo*)
{
    return 0;
}

void CMatlabExporter::DestroyArrays() {}

CString CMatlabExporter::GetCorrectMatFileName(const CString& path) const
{
    // The name without folder and extension, and the extension.
    CString file;
    SplitPath2(path, nullptr, &file, 0);
    CString name = file;
    CString extension;
    // The last dot separates the extension: "run.1 (copy).mat" gives "run.1 (copy)" and "mat", and
    // the dot left in the name is replaced below.
    const int dot = file.ReverseFind('.');
    if (dot >= 0)
    {
        name = file.Left(dot);
        extension = file.Mid(dot + 1);
    }
    // MATLAB names start with a letter.
    const char first = name.IsEmpty() ? '\0' : name[0];
    // Tested before the replacement, so "3D scan" becomes "f3D scan" and then "f3D_scan". An empty
    // name becomes "f".
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')))
        name = "f" + name;
    static const char kReplaced[] = " -+/*(){}!#'$?@%;:,.";
    for (int i = 0; i < name.GetLength(); ++i)
        if (std::strchr(kReplaced, name[i]) != nullptr)
            name.SetAt(i, '_');
    // The dot is added even without an extension: "noextension" becomes "noextension.".
    return name + "." + extension;
}

} // namespace quarnet

// The library registers as an extension module of the base library while it is loaded.
namespace
{
quarnet::CExtentionModuleEntry g_module("matfile_export.dll");
} // namespace
