// The Testo types are tested in processes of their own: the registry is built once per process,
// and the Testo folder must be chosen before the first table or library is looked for.
#include "kalo/tests/testo/TestoTestEnvironment.h"

#include "kalo/formats/other/KaloCameraOtherMakes.h"
#include "kalo/formats/other/TestoDistortion.h"
#include "kalo/types/KaloRegistry.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#ifndef TESTO_LIBRARY_FOLDER
#define TESTO_LIBRARY_FOLDER ""
#endif

namespace quarnet::test
{

CKaloTypeTestoT880& T880()
{
    static CKaloTypeTestoT880 type;
    return type;
}

CKaloTypeTestoT890& T890()
{
    static CKaloTypeTestoT890 type;
    return type;
}

const std::string& TestoFolder()
{
    // A program with fake libraries takes them from their build folder.
    static TempDir* temp = new TempDir;
    static const std::string folder = std::string(TESTO_LIBRARY_FOLDER).empty() ? temp->Path() : TESTO_LIBRARY_FOLDER;
    return folder;
}

void WriteTable(const std::string& name, const std::vector<float>& values, int width)
{
    const std::string path = TestoFolder() + "/" + name;
    if (values.empty())
    {
        std::remove(path.c_str());
        return;
    }
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < values.size(); ++i)
    {
        out << values[i];
        out << (width > 0 && (i + 1) % static_cast<size_t>(width) != 0 ? ";" : "\r\n");
    }
}

} // namespace quarnet::test

namespace
{
class TestoTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        using namespace quarnet;
        SetTestoFolder(test::TestoFolder().c_str());
        static CKaloCameraTestoT880 camera;
        RegisterObject(&camera);
        RegisterObject(&test::T880());
        RegisterObject(&test::T890());
    }
};

[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new TestoTestEnvironment);
} // namespace
