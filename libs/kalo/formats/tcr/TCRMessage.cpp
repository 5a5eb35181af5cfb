/*
 * Flattens a notations object into one display string, walking items and values by index until a
 * getter answers FALSE.
 */
#include "kalo/formats/tcr/TCRMessage.h"

#include "kalo/types/KaloNotationsLoader.h"

namespace quarnet::tcr
{

CString BuildNotationsMessage(IKaloNotationsLoader& notations)
{
    CString message = notations.GetSource();
    if (!message.IsEmpty())
        return message;
    for (size_t i = 0; notations.GetItem(i, nullptr, nullptr); ++i)
    {
        CString value;
        for (size_t j = 0; notations.GetItemValue(i, j, &value, nullptr); ++j)
        {
            // Tests the message, not the index, so leading empty values add no separator.
            if (!message.IsEmpty())
                message += "; ";
            message += value;
        }
    }
    return message;
}

} // namespace quarnet::tcr
