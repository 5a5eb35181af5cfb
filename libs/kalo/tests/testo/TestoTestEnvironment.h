#pragma once
// The Testo image types as registered by the Testo test programs, and the folder they take their
// distortion tables and optional libraries from.

#include "kalo/formats/other/KaloTypeTestoT880.h"
#include "kalo/formats/other/KaloTypeTestoT890.h"

#include <string>
#include <vector>

namespace quarnet::test
{
CKaloTypeTestoT880& T880();
CKaloTypeTestoT890& T890();
// The Testo folder of this test program.
const std::string& TestoFolder();
// Writes (or, with an empty list, removes) one table file of the Testo folder; cells are written
// one row per image row when width is given, else one per line.
void WriteTable(const std::string& name, const std::vector<float>& values, int width = 0);
} // namespace quarnet::test
