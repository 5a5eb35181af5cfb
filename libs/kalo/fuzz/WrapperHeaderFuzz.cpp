// Feeds arbitrary bytes to the wrapper-header reader, as a vendor format does before its data.
#include "kalo/tests/StubKaloType.h"
#include "kalo/types/FormatSizer.h"
#include "win/Exception.h"
#include "win/File.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

class SizedType : public quarnet::test::StubKaloType<>
{
public:
    CString GetName() override { return "TVS2000i"; }
    void EnumCameras(std::set<quarnet::ECameraId>& cameras, quarnet::ECameraId* defaultCamera) override
    {
        cameras.insert(5);
        if (defaultCamera)
            *defaultCamera = 5;
    }
};

class ReadAll : public quarnet::CFormatSizer::IStandardCheck
{
public:
    quarnet::ECameraId CheckStandardFile(CFile& file) override
    {
        char buffer[64];
        while (file.Read(buffer, sizeof(buffer)) == sizeof(buffer))
        {
        }
        return 5;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so any read past it is caught.
    std::vector<BYTE> bytes(data, data + size);
    static SizedType type;
    ReadAll check;
    CMemFile file(bytes.empty() ? nullptr : bytes.data(), static_cast<UINT>(bytes.size()));
    quarnet::CFormatSizer sizer(&type, 320, 240, &check);
    try
    {
        const quarnet::ECameraId camera = sizer.ReadWrapperHeader(file);
        if (camera != 0 && camera != 5)
            std::abort();
        if (camera != 0 && (sizer.GetWidth() <= 0 || sizer.GetHeight() <= 0))
            std::abort();
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 0;
}
