// Feeds arbitrary bytes as the record a report document carries in its "REPORT_DOCUMENT" field:
// the text is read into the document data; whatever is accepted must write out again and read
// back to the same text.
#include "skandor_addin/word/ReportDocumentData.h"

#include "skandor_logic/XmlSerializer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    const CString text(reinterpret_cast<const char*>(data), int(size));
    CRefcountPtr<CReportDocumentData> first(new CReportDocumentData);
    if (!CXmlSerializer::Deserialize(text, *first))
        return 0;
    const CString written = CXmlSerializer::Serialize(*first);
    CRefcountPtr<CReportDocumentData> second(new CReportDocumentData);
    if (!CXmlSerializer::Deserialize(written, *second))
        std::abort();
    if (CXmlSerializer::Serialize(*second) != written)
        std::abort();
    return 0;
}
