#pragma once
// FLIR sequences read through FLIR's image component ("seq"), asked after every other reader of
// the extension. The component is not available to the library yet: the factory takes no file.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloSq.h"

namespace quarnet
{

class CKaloSqFLIR_OCX : public CKaloSq
{
public:
    class factory : public CKaloSq::factory
    {
    public:
        QUARNET_PENDING_SEQUENCE_FACTORY("seq")
    };
};

} // namespace quarnet
