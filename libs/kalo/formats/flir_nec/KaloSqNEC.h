#pragma once
// NEC sequences: "svt" files and "svx" files. The readers are not in the library yet: the
// factories take no file.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloSq.h"

namespace quarnet
{

class CKaloSqNEC : public CKaloSq
{
public:
    class factory : public CKaloSq::factory
    {
    public:
        QUARNET_PENDING_SEQUENCE_FACTORY("svt")
    };
};

class CKaloSqNEC_SVX : public CKaloSq
{
public:
    class factory : public CKaloSq::factory
    {
    public:
        QUARNET_PENDING_SEQUENCE_FACTORY("svx")
    };
};

} // namespace quarnet
