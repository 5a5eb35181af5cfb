#include "korvalis/acquisition/AcquisitionStatistics.h"

#include "com/Variant.h"
#include "korvalis/acquisition/RealtimeSupply.h"

namespace quarnet
{
namespace
{
bool SourceReceivedFrames(ThermoImageSource* source)
{
    VARIANT answer;
    VariantInit(&answer);
    const int answered = source->GetInfo(e_TISP_ReceivedFrames, &answer);
    const bool received = answered && answer.vt == VT_UI8 && answer.ullVal != 0;
    VariantClear(&answer);
    return received;
}
} // namespace

bool AcquisitionStatistics::ReceivedAnyFrames(RealtimeSupply* supply)
{
    ThermoImageSource* source = supply ? supply->GetImageSource() : nullptr;
    if (!source)
        return false;
    return SourceReceivedFrames(source);
}
} // namespace quarnet
