/*
 * Makes a source that keeps a pointer to this factory, or null when memory runs out.
 */
#include "rtl_avio_usb/SourceFactoryNecAvioR.h"

#include "rtl_avio_usb/RealtimeNecAvioR.h"

#include <new>

namespace quarnet
{
ThermoImageSource* CSourceFactoryNecAvioR::CreateSource()
{
    return new (std::nothrow) CRealtimeNecAvioR(this);
}
} // namespace quarnet
