// Feeds arbitrary bytes as the structure record of one of the add-in's tables (the text of its
// ADDIN field): whatever a table's structure accepts must write out again and read back to the
// same text. Each input is offered to every kind of table structure; a record of another kind is
// refused by the serializer.
#include "skandor_addin/content/NotationsTable.h"
#include "skandor_addin/content/ReportTable.h"
#include "skandor_addin/content/SummaryTableStructure.h"

#include "skandor_logic/XmlSerializer.h"

#include <cstdint>
#include <cstdlib>

namespace
{
template <class Structure> void RoundTripTableStructure(const CString& text)
{
    using quarnet::CXmlSerializer;
    Structure first;
    if (!CXmlSerializer::Deserialize(text, first))
        return;
    const CString written = CXmlSerializer::Serialize(first);
    Structure second;
    if (!CXmlSerializer::Deserialize(written, second))
        std::abort();
    if (CXmlSerializer::Serialize(second) != written)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CString text(reinterpret_cast<const char*>(data), int(size));
    RoundTripTableStructure<quarnet::CNotationsTableStructure>(text);
    RoundTripTableStructure<quarnet::CReportTableStructure>(text);
    RoundTripTableStructure<quarnet::CSummaryTableStructure>(text);
    return 0;
}
