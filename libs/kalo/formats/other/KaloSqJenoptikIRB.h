#pragma once
// Jenoptik IRB sequences ("irb"). The reader is not in the library yet: the factory takes no
// file.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloSq.h"

namespace quarnet
{

class CKaloSqJenoptikIRB : public CKaloSq
{
public:
    class factory : public CKaloSq::factory
    {
    public:
        QUARNET_PENDING_SEQUENCE_FACTORY("irb")
    };
};

} // namespace quarnet
