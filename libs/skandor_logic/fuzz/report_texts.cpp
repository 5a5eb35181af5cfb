// Feeds arbitrary bytes as the text of a field scheme, field values, notation rows, clipart scheme
// and policy scheme, as another process may send them; whatever is accepted must write out again
// and read back to the same text.
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportFieldValues.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
template <class Object> void RoundTrip(Object& object, const CString& text)
{
    if (!object.FromText(text))
        return;
    const CString written = object.ToText();
    if (!object.FromText(written) || object.ToText() != written)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    const CString text(std::string(reinterpret_cast<const char*>(data), size).c_str());
    CRefcountPtr<CReportFieldScheme> scheme = new CReportFieldScheme;
    RoundTrip(*scheme, text);
    for (const auto& group : scheme->GetGroups())
        for (const auto& field : group->GetFields())
            (void)scheme->FindField(field->GetId());
    CRefcountPtr<CReportFieldValueCollection> values = new CReportFieldValueCollection;
    RoundTrip(*values, text);
    CRefcountPtr<CNotationsTableData> table = new CNotationsTableData;
    RoundTrip(*table, text);
    CRefcountPtr<CReportClipartScheme> cliparts = new CReportClipartScheme;
    RoundTrip(*cliparts, text);
    CRefcountPtr<CReportPolicyScheme> policy = CReportPolicyScheme::Create();
    RoundTrip(*policy, text);
    return 0;
}
