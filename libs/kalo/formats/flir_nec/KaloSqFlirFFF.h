#pragma once
// FLIR FFF sequences ("seq") and FLIR "fcf" sequences of the same build. The reader is not in
// the library yet: the factories take no file.

#include "kalo/formats/PendingFormat.h"
#include "kalo/types/KaloSq.h"

namespace quarnet
{

// Only the factories exist so far; the reader arrives with them.
class CKaloSqFlirFFF : public CKaloSq
{
public:
    class factory : public CKaloSq::factory
    {
    public:
        QUARNET_PENDING_SEQUENCE_FACTORY("seq")
    };

    // The same reader for files with the other extension.
    class factory2 : public factory
    {
    public:
        CString GetExtension() override { return "fcf"; }
    };
};

} // namespace quarnet
