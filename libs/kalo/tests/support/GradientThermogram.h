#pragma once
// A universal-format thermogram file for tests that only need some real image to open: the given
// size, 10 °C at the left edge rising towards 40 °C at the right.

#include <string>

namespace quarnet::test
{
bool WriteGradientThermogram(const std::string& path, int width, int height);
} // namespace quarnet::test
