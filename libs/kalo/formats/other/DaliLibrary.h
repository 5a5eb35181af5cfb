#pragma once
// The Dali image library: an optional outside library that decodes the radiometric block of Dali
// image pairs and converts their signals. It is looked for as "libdaliimage.so" in the folder
// "Dali" beside the program and bound once, on first use; without it (or without any of its
// fourteen functions) no Dali file is recognised.
//
// The functions, as the library exports them (C linkage):
//     DaliHandle DaliOpenImage(void* window, const uint8_t* block, int32_t byteCount);   0: failure
//     int32_t DaliGetImageSize(DaliHandle, int32_t* width, int32_t* height);             0: success
//     void DaliReleaseImage(DaliHandle);  void DaliCloseImage(DaliHandle);
//     void DaliSetDataCallback(DaliHandle, DaliDataCallback);
//     void DaliRequestData(DaliHandle);    the pixels arrive through the callback before it returns
//     int32_t DaliGetEmissivityDistance(DaliHandle, float* emissivity, float* distance);
//     int32_t DaliGetReflectedHumidity(DaliHandle, float* reflectedCelsius, float* humidity);
//     int32_t DaliGetAtmosphere(DaliHandle, float* atmosphereCelsius);
//     void DaliSetEmissivityDistance(DaliHandle, float, float);
//     void DaliSetReflectedHumidity(DaliHandle, float, float);
//     void DaliSetAtmosphere(DaliHandle, float);
//     float DaliSignalToTemperature(DaliHandle, int32_t signal);                        degrees Celsius
//     int32_t DaliTemperatureToSignal(DaliHandle, float celsius);

#include "win/String.h"

#include <cstdint>

namespace quarnet
{

typedef intptr_t DaliHandle;
// The pixels of an image: signed 16-bit values, rows of width values.
typedef void (*DaliDataCallback)(DaliHandle image, const void* pixels, int32_t byteCount);

struct DaliFunctions
{
    DaliHandle (*OpenImage)(void*, const uint8_t*, int32_t);
    int32_t (*GetImageSize)(DaliHandle, int32_t*, int32_t*);
    void (*ReleaseImage)(DaliHandle);
    void (*CloseImage)(DaliHandle);
    void (*SetDataCallback)(DaliHandle, DaliDataCallback);
    void (*RequestData)(DaliHandle);
    int32_t (*GetEmissivityDistance)(DaliHandle, float*, float*);
    int32_t (*GetReflectedHumidity)(DaliHandle, float*, float*);
    int32_t (*GetAtmosphere)(DaliHandle, float*);
    void (*SetEmissivityDistance)(DaliHandle, float, float);
    void (*SetReflectedHumidity)(DaliHandle, float, float);
    void (*SetAtmosphere)(DaliHandle, float);
    float (*SignalToTemperature)(DaliHandle, int32_t);
    int32_t (*TemperatureToSignal)(DaliHandle, float);
};

// The bound library, or null when it is not there.
const DaliFunctions* GetDaliLibrary();
// Looks for the library in another folder from the next use on (a library bound before stays
// loaded, for the images it decoded). For tests and for hosts that ship it elsewhere.
void SetDaliLibraryFolder(const CString& folder);

} // namespace quarnet
