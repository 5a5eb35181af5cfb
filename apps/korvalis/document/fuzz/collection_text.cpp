// Feeds arbitrary bytes to the analysis collection as a collection file; whatever it accepts must
// go on as the program would: written again as text and read back, every object walked.
#include "basalt/OStreamText.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ThermoDoc.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
using namespace quarnet;

// Spots as the program's own object classes store them: index and state only.
class FuzzSpot : public AnaObject
{
public:
    FuzzSpot(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index) : AnaObject(info, owner, index) {}
};

struct Registration
{
    Registration() { RegisterAnaObjectClass(&info); }
    AnaObjectClassInfoImpl<FuzzSpot> info{"point", 1, nullptr};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Registration registration;
    static ThermoDoc* document = new ThermoDoc();

    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("collection_" + std::to_string(::getpid()) + ".clt");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CCollection* collection = document->GetCollection();
    const bool read = collection->LoadFromText(CString(path.string().c_str()));
    std::filesystem::remove(path);
    if (!read)
        return 0;

    unsigned sum = 0;
    AnalysisObjects* objects = document->GetAnalysisObjects();
    for (int i = 0; i < objects->GetCount(); ++i)
    {
        AnaObject* object = objects->GetAt(i);
        sum += static_cast<unsigned>(object->GetIndex());
        for (AnaObject* linked : object->GetLinkedObjects())
            sum += static_cast<unsigned>(linked->GetType());
    }
    sum += static_cast<unsigned>(document->GetNotationsText().GetLength());
    COStreamText again;
    if (collection->SaveToStream(&again))
        collection->LoadFromTextData(again.GetString(), "again");
    return static_cast<int>(sum & 0);
}
