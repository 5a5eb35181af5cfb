#pragma once
// The atmospheric transmission model shared by the FLIR conversions and the Avio conversions: the
// transmission of a path of air from its temperature, length and humidity, with five constants of
// the camera.

namespace quarnet
{

// temperature in degrees Celsius, distance in metres, humidity as a fraction; k0..k4 the camera's
// constants. The result lies between 0.4 and 1.
double AtmosphericTransmission(double temperatureC, double distance, double humidity, double k0, double k1, double k2,
                               double k3, double k4);

} // namespace quarnet
