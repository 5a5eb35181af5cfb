// Feeds arbitrary bytes as the XML text of a stored object, as a document may carry it: the text
// is read into a property tree of every kind of value; whatever is accepted must write out again
// and read back to the same text.
#include "basalt/PropImpl.h"
#include "skandor_logic/XmlSerializer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;

class Tree : public CPropCompositeImpl<>
{
public:
    Tree()
        : CPropCompositeImpl<>("sample", nullptr, "sample", CString()), count("count", this, "count", CString()),
          ratio("ratio", this, "ratio", CString()), name("name", this, "name", CString()),
          on("on", this, "on", CString())
    {
    }
    int GetSubPropCount() const override { return 4; }
    IProp* GetSubProp(int index) const override
    {
        IProp* children[] = {const_cast<CPropIntegerImpl<>*>(&count), const_cast<CPropDoubleImpl<>*>(&ratio),
                             const_cast<CPropStringImpl<>*>(&name), const_cast<CPropBoolImpl<>*>(&on)};
        return index >= 0 && index < 4 ? children[index] : nullptr;
    }

    CPropIntegerImpl<> count;
    CPropDoubleImpl<> ratio;
    CPropStringImpl<> name;
    CPropBoolImpl<> on;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CString text(std::string(reinterpret_cast<const char*>(data), size).c_str());
    Tree tree;
    if (!CXmlSerializer::Deserialize(text, tree))
        return 0;
    const CString written = CXmlSerializer::Serialize(tree);
    Tree again;
    if (!CXmlSerializer::Deserialize(written, again) || CXmlSerializer::Serialize(again) != written)
        std::abort();
    return 0;
}
