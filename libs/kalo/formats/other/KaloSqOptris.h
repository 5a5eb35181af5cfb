#pragma once
// Optris radiometric AVI sequences ("ravi"), asked after the other readers. The reader is not in
// the library yet: the factory takes no file.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloSq.h"

namespace quarnet
{

class CKaloSqOptris : public CKaloSq
{
public:
    class factory : public CKaloSq::factory
    {
    public:
        QUARNET_PENDING_SEQUENCE_FACTORY("ravi")
    };
};

} // namespace quarnet
