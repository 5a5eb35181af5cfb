/*
 * Opens the file before making the reader, whose constructor asks its length.
 */
#include "basalt/IOStreamBinary.h"

namespace quarnet
{

CIOStreamBinary::CIOStreamBinary(const char* path)
    : m_file(path, CFile::modeReadWrite | CFile::typeBinary), m_reader(&m_file), m_writer(&m_file)
{
}

} // namespace quarnet
