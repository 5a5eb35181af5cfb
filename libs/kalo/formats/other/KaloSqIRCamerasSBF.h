#pragma once
// IRCameras SBF sequences ("img"). The factory reads the frames with an SBF type of its own, not
// the registered one. The reader is not in the library yet: the factory takes no file.

#include "kalo/formats/PendingFormat.h"
#include "kalo/formats/other/KaloTypeIRCamerasSBF.h"
#include "kalo/types/KaloSq.h"

namespace quarnet
{

class CKaloSqIRCamerasSBF : public CKaloSq
{
public:
    class factory : public CKaloSq::factory
    {
    public:
        QUARNET_PENDING_SEQUENCE_FACTORY("img")

        CKaloTypeIRCamerasSBF& GetFrameType() { return m_type; }

    private:
        CKaloTypeIRCamerasSBF m_type;
    };
};

} // namespace quarnet
