// The MATLAB export library of this build: exports report failure and write nothing, file names
// are made acceptable to MATLAB, and the library is registered as an extension module.
#include "matfile_export/MatlabExporter.h"
#include "basalt/ExtentionModule.h"
#include "testsupport/TempRoot.h"
#include "win/Module.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quarnet
{
// Reaches the private methods through the friend declaration in CMatlabExporter. It has to stay in
// namespace quarnet under this name, or the declaration would mean another class.
class CMatlabExporterTestAccess
{
public:
    static CString CorrectName(const CMatlabExporter& e, const CString& path) { return e.GetCorrectMatFileName(path); }
    static int Write(const CMatlabExporter& e, const CString& path) { return e.WriteData(path, e_MatFileCreate); }
    // Adds the four results so that one comparison with 0 covers them. A null thermogram will do,
    // as the methods do not look at it.
    static int PrepareAll(CMatlabExporter& e)
    {
        return e.PrepareDateTime(nullptr) + e.PrepareImage(nullptr) + e.PrepareObjectParam(nullptr) +
               e.PrepareScaling(nullptr);
    }
};
} // namespace quarnet

namespace
{
using namespace quarnet;

TEST(MatlabExporterTest, FileNamesAcceptedByMatlab)
{
    struct Case
    {
        const char* path;
        const char* expected;
    };
    // The rows cover a leading digit, replaced signs, an inner dot, folders with either slash, a
    // leading underscore (which also gets the "f"), an extension in capitals, no extension and an
    // empty path. In "run.1 (copy)" the space and the bracket are replaced one by one, which gives
    // two underscores in a row.
    const Case cases[] = {
        {"3D scan.mat", "f3D_scan.mat"},
        {"a-b+c.mat", "a_b_c.mat"},
        {"/data/export/run.1 (copy).mat", "run_1__copy_.mat"},
        {"C:\\export\\_hot{spot}!#'$?@%;:,*.mat", "f_hot_spot____________.mat"},
        {"Plain.MAT", "Plain.MAT"},
        {"noextension", "noextension."},
        {"", "f."},
    };
    CMatlabExporter exporter;
    for (const Case& c : cases)
        EXPECT_EQ(CMatlabExporterTestAccess::CorrectName(exporter, c.path), c.expected) << c.path;
}

TEST(MatlabExporterTest, EveryExportFailsAndWritesNothing)
{
    quarnet::test::TempDir dir;
    const std::string path = dir.File("out.mat");
    EXPECT_EQ(IsMatlabExportAvailable(), 0);
    CMatlabExporter exporter;
    EXPECT_EQ(exporter.ExportThermoPicture(nullptr, path.c_str(), e_MatFileCreate), 0);
    EXPECT_EQ(exporter.ExportThermoPicture(nullptr, path.c_str(), e_MatFileAppend), 0);
    EXPECT_EQ(CMatlabExporterTestAccess::Write(exporter, path.c_str()), 0);
    EXPECT_EQ(CMatlabExporterTestAccess::PrepareAll(exporter), 0);
    // Copying and assigning are exercised too, and three exporters are destroyed at the end.
    CMatlabExporter copy(exporter);
    copy = exporter;
    EXPECT_EQ(copy.ExportThermoPicture(nullptr, path.c_str(), e_MatFileCreate), 0);
    // Checked last, so that it covers every call above, whichever mode was used.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(MatlabExporterTest, RegisteredAsExtensionModuleUnderItsName)
{
    CExtentionModule* module = CExtentionModule::Find("matfile_export.dll");
    ASSERT_NE(module, nullptr);
    // The function lives in the library, so the module of its address is the library and the entry
    // must carry the same handle.
    EXPECT_EQ(module->GetInstanceHandle(),
              quarnet::win::ModuleOfAddress(reinterpret_cast<const void*>(&IsMatlabExportAvailable)));
    // The name is taken: a second module of that name is refused.
    CExtentionModule other;
    // The capitals show that names are compared without regard to case.
    EXPECT_FALSE(other.Init("MATFILE_EXPORT.DLL", module->GetInstanceHandle()));
}

} // namespace
