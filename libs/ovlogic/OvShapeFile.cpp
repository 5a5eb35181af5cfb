#include "ovlogic/OvShapeFile.h"

namespace quarnet
{
const char* const kShapeFileSuffix = ".ovshapes";
int ParseShapeText(const std::string&, std::vector<COvShapePtr>&, int, int) { return 0; }
std::string FormatShapeText(const std::vector<COvShapePtr>&) { return {}; }
bool ReadShapeFile(const CString&, std::vector<COvShapePtr>&, int, int) { return false; }
bool WriteShapeFile(const CString&, const std::vector<COvShapePtr>&) { return false; }
} // namespace quarnet
