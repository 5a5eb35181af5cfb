// Feeds arbitrary bytes as an image file to the load dispatcher, over every type the programs
// register (and the test types the seeds were made for), and uses what loads as a program would.
// The input is named with one of the registered types' extensions, chosen by its length, so that
// a type found only by its extension is reached too. With KALO_LOAD_TYPES set in the environment
// the names of the types that loaded an input are written to standard error at the end.
#include "kalo/core/Thermo.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSaveFilter.h"
#include "kalo/types/KaloType.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
const std::string& WorkDir()
{
    static const std::string dir = []
    {
        std::string path = quarnet::fuzz::ProgramWorkDir("kalo_load_fuzz");
        quarnet::test::RegisterTestTypes(false);
        return path;
    }();
    return dir;
}

// The names an input is given: the test types' names, then one for each registered extension.
const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> made = {"image.lin", "image.lin2", "image", "image.brk", "image.xyz"};
        const std::string filter = quarnet::GetKaloOpenFilter(0).GetString();
        size_t at = 0;
        while (at < filter.size())
        {
            size_t end = filter.find(';', at);
            if (end == std::string::npos)
                end = filter.size();
            const std::string item = filter.substr(at, end - at); // "*.ext"
            if (item.size() > 2)
                made.push_back("image" + item.substr(1));
            at = end + 1;
        }
        return made;
    }();
    return names;
}

// The types that loaded an input, by name, with how often.
std::map<std::string, int>& Reached()
{
    static std::map<std::string, int> reached;
    return reached;
}

void TellReached()
{
    for (const auto& [name, count] : Reached())
        std::fprintf(stderr, "kalo_load reached %s: %d\n", name.c_str(), count);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool tell = []
    {
        const bool wanted = std::getenv("KALO_LOAD_TYPES") != nullptr;
        if (wanted)
        {
            Reached(); // made before the handler is registered, so destroyed after it ran
            std::atexit(TellReached);
        }
        return wanted;
    }();
    const std::string& dir = WorkDir();
    const std::vector<std::string>& names = Names();
    const std::string path = dir + "/" + names[size % names.size()];
    quarnet::fuzz::WriteInput(path, data, size);
    auto thermo = quarnet::CThermo::Create();
    CString error;
    int visual = 0;
    if (quarnet::CKalo::Load(thermo, path.c_str(), quarnet::CKalo::lfPixels, &error, &visual))
    {
        if (tell)
            if (quarnet::CKaloType* type = quarnet::CKalo::GetType(thermo->m_typeId))
                ++Reached()[type->GetName().GetString()];
        quarnet::fuzz::UseThermogram(thermo);
    }
    std::remove(path.c_str());
    return 0;
}
