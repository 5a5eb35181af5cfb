#pragma once
// The text and voice notations stored with an image, as an image type hands them out
// (CKaloType::LoadNotations). Each notation has a name, a kind and a list of values with kinds.

#include "basalt/RefCount.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstddef>

namespace quarnet
{

class IKaloNotationsLoader : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // TRUE when there is no notation.
    virtual BOOL IsEmpty() = 0;
    // The name and kind of notation index; FALSE when index is out of range. Outputs may be null.
    virtual BOOL GetItem(size_t index, CString* name, int* kind) = 0;
    // Value valueIndex of notation index and its kind; FALSE when either is out of range.
    virtual BOOL GetItemValue(size_t index, size_t valueIndex, CString* value, int* kind) = 0;
    // Where the notations came from (set by the implementation).
    virtual CString GetSource() { return m_source; }

protected:
    CString m_source;
};

} // namespace quarnet
