#include "korvalis/document/AlphaDC.h"

namespace quarnet
{
CAlphaDC::CAlphaDC(CDC* target, const CRect& rect) : m_target(target), m_rect(rect) {}

CAlphaDC::~CAlphaDC() = default;

void CAlphaDC::Blend(BYTE) {}
} // namespace quarnet
