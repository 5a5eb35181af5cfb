#include "feedcore/RealtimeSource.h"

#include "com/Bstr.h"
#include "com/Variant.h"

namespace quarnet
{
int ThermoImageSource::IsConnectedToCamera(const ThermoSourceSettings&) const
{
    return IsConnected();
}

void Destroy(ThermoImageSource*& source)
{
    ThermoImageSource* doomed = source;
    source = nullptr;
    delete doomed;
}

int Reconnect(ThermoImageSource* source, ThermoImageSourceId /*id*/, const ThermoSourceSettings& settings,
              ThermoWriteBuffer* buffer)
{
    if (!source || !buffer)
        return 0;
    source->Stop();
    source->Disconnect();
    if (!source->Connect(settings, 0))
        return 0;
    return source->Start(buffer) ? 1 : 0;
}

CString GetConnectedImagerName(ThermoImageSource* source)
{
    CString name;
    if (!source)
        return name;
    VARIANT answer;
    VariantInit(&answer);
    if (source->GetInfo(e_TISP_ConnectedName, &answer) && answer.vt == VT_BSTR)
        com::BstrToText(answer.bstrVal, &name);
    VariantClear(&answer);
    return name;
}

bool GetSourceBoolProperty(ThermoImageSource* source, e_ThermoImageSourceProperty property)
{
    if (!source)
        return false;
    VARIANT answer;
    VariantInit(&answer);
    const bool yes = source->GetInfo(property, &answer) && answer.vt == VT_BOOL && answer.boolVal == VARIANT_TRUE;
    VariantClear(&answer);
    return yes;
}
} // namespace quarnet
