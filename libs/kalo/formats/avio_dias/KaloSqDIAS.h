#pragma once
// DIAS sequences ("ird") and IRDx sequences ("irdx"). The readers are not in the library yet:
// the factories take no file.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloSq.h"

namespace quarnet
{

class CKaloSqDIAS : public CKaloSq
{
public:
    class factory : public CKaloSq::factory
    {
    public:
        QUARNET_PENDING_SEQUENCE_FACTORY("ird")
    };
};

class CKaloSqDIASx : public CKaloSq
{
public:
    class factory : public CKaloSq::factory
    {
    public:
        QUARNET_PENDING_SEQUENCE_FACTORY("irdx")
    };
};

} // namespace quarnet
