/*
 * Serves a list of UTF-8 label and value pairs as notation items with one value each, converting
 * and trimming the text when it is asked for.
 */
#include "kalo/formats/flir_nec/FlirNotations.h"

#include "basalt/Utils.h"

namespace quarnet
{

namespace
{
CString Text(const std::string& utf8)
{
    CString text = Utf8ToString(CString(utf8.c_str()));
    text.Trim();
    return text;
}
} // namespace

BOOL FlirNotations::GetItem(size_t index, CString* name, int* kind)
{
    if (index >= m_pairs.size())
        return FALSE;
    // Null outputs are skipped, so a caller can ask for one alone.
    if (name)
        *name = Text(m_pairs[index].first);
    if (kind)
        *kind = 0;
    return TRUE;
}

BOOL FlirNotations::GetItemValue(size_t index, size_t valueIndex, CString* value, int* kind)
{
    if (index >= m_pairs.size() || valueIndex != 0)
        return FALSE;
    if (value)
        *value = Text(m_pairs[index].second);
    if (kind)
        *kind = 1;
    return TRUE;
}

} // namespace quarnet
