#pragma once
// Avio TVS sequences ("tvs"). The reader is not in the library yet: the factory takes no file.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloSq.h"

namespace quarnet
{

class CKaloSqTVS : public CKaloSq
{
public:
    class factory : public CKaloSq::factory
    {
    public:
        QUARNET_PENDING_SEQUENCE_FACTORY("tvs")
    };
};

} // namespace quarnet
