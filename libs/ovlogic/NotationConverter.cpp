#include "ovlogic/NotationConverter.h"

#include "ovlogic/LegacyNotations.h"
#include "win/Exception.h"

#include <set>

namespace quarnet
{
void CNotationConverter::ConvertThenToNow(const CLegacyNotations& legacy, Notation::CNotationSchemaPersistent& out)
{
    Notation::CNotationSchemaPersistent converted;
    std::set<CString> names;
    for (int i = 0; i < legacy.GetFieldCount(); ++i)
    {
        const CLegacyNotations::Field& field = legacy.GetField(i);
        // Items are named by their field; a nameless or repeated one could not be told apart.
        if (field.name.IsEmpty() || !names.insert(field.name).second)
            AfxThrowInvalidArgException();
        converted.AddItem(field.name, field.value);
    }
    converted.SetText(legacy.GetValue());
    out = std::move(converted);
}
} // namespace quarnet
