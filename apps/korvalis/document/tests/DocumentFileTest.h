#pragma once
// What the document file tests share: a temporary folder with a gradient thermogram written on
// request, a modal hook that answers every window with IDOK and keeps the requests, and the reading
// of a saved document record's names.

#include "afx/ModalHook.h"
#include "basalt/IStreamBinary.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quarnet::test
{
inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The names of the records inside the document record, in file order.
inline std::vector<std::string> DocumentRecordNames(const std::string& path)
{
    CIStreamBinary stream(path.c_str());
    CImageStreamReader reader(&stream);
    std::vector<std::string> names;
    if (!reader.EnterDocument())
        return names;
    CString name;
    while (stream.BeginRecordIn(name))
    {
        names.push_back(name.GetString());
        stream.SkipRecord();
    }
    return names;
}

class DocumentFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestTypes(true);
        m_previousHook = afx::SetModalHook(
            [this](const afx::ModalRequest& r, afx::ModalAnswer& a)
            {
                requests.push_back(r);
                a.result = IDOK;
                return true;
            });
    }
    void TearDown() override { afx::SetModalHook(m_previousHook); }

    // A 64 x 48 gradient in the universal format, written to the folder.
    std::string WriteGradientFile(const std::string& name)
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        quarnet::testing::GradientImage(64, 48).LoadThermo(thermo, 1);
        const std::string path = dir.File(name);
        EXPECT_TRUE(GetKaloTypeDrastic().Save(thermo, CString(path.c_str()), nullptr));
        return path;
    }

    TempDir dir;
    std::vector<afx::ModalRequest> requests;
    afx::ModalHook m_previousHook;
};
} // namespace quarnet::test
