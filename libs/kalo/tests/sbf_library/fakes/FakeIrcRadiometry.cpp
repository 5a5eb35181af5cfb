// A stand-in for the camera maker's radiometry library: it accepts every block that starts with
// the word-order marker and gives T = S / 100 + 273.15 K. Built without the temperature function
// it is a library that cannot compute.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t IsRadiometryValid(const void* block)
{
    return static_cast<const uint8_t*>(block)[0] == 0xAC ? 1 : 0;
}

#ifndef FAKE_WITHOUT_TEMPERATURE
extern "C" __attribute__((visibility("default"))) float CalculateObjectTemperature(float signal, const void*,
                                                                                  const void* parameters)
{
    // The record's first word is reserved and 0; anything else marks a broken call.
    if (*static_cast<const int32_t*>(parameters) != 0)
        return -1.0f;
    return signal / 100.0f + 273.15f;
}
#endif
