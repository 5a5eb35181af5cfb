/*
 * Hands each imager of a source to a callback, as one record built from the source itself or one
 * per reported imager; each record is a temporary that lives only during its call.
 */
#include "feedcore/ThermoImagerShutter.h"

#include "feedcore/RealtimeSource.h"
#include "feedcore/ThermoImageSource.h"

namespace quarnet
{
void ForEachShutterImager(ThermoImageSource* source, const std::function<void(const ShutterImager&)>& visit)
{
    if (!source || !visit)
        return;
    ThermoMultiImagerSource* multi = source->MultiSource();
    if (!multi)
    {
        visit(ShutterImager{0, GetConnectedImagerName(source), source->GetShutter()});
        return;
    }
    for (int i = 0; i < multi->GetImagerCount(); ++i)
        visit(ShutterImager{i, multi->GetImagerName(i), multi->GetImagerShutter(i)});
}
} // namespace quarnet
