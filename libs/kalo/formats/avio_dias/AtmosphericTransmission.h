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

// The same model under the name the Avio conversions use: the camera's five constants (alpha1,
// alpha2, beta1, beta2, X) are single-precision numbers, so a constant written in decimal is
// rounded to float before the model sees it.
inline double AvioPolynomialTemperature(double atmosphereC, double distance, double humidity, float alpha1,
                                        float alpha2, float beta1, float beta2, float x)
{
    return AtmosphericTransmission(atmosphereC, distance, humidity, alpha1, alpha2, beta1, beta2, x);
}

} // namespace quarnet
