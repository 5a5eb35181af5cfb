#include "kalo/formats/avio_dias/AtmosphericTransmission.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{

double AtmosphericTransmission(double temperatureC, double distance, double humidity, double k0, double k1, double k2,
                               double k3, double k4)
{
    const double t = std::clamp(temperatureC, -30.0, 90.0);
    // Water content of the air, capped where the model stops being meaningful.
    const double h = std::min(
        std::sqrt(std::exp(1.5587 + 0.06939 * t - 0.00027816 * t * t + 0.00000068455 * t * t * t) * humidity), 6.2365);
    const double w = std::sqrt(distance);
    const double a = -(k2 * h + k0);
    const double c = -(k3 * h + k1);
    const double tau = k4 * std::exp(w * a) + (1 - k4) * std::exp(w * c);
    if (tau <= 0.4)
        return 0.4;
    if (tau <= 1)
    {
        // A transmission that grows with the distance means the constants do not describe air.
        if (distance > 0 && (1 - k4) * std::exp(w * c) * c + k4 * std::exp(w * a) * a > 0)
            return 0.4;
        return tau;
    }
    if (k4 * std::exp(1000 * a) + (1 - k4) * std::exp(1000 * c) > 1)
        return 0.4;
    return 1;
}

} // namespace quarnet
