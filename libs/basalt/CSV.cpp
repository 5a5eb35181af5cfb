/*
 * Reads and writes tables of text cells, one row per call. The row syntax in CCSVBase works on
 * single characters and whole strings; CCSV supplies these from a file stream through GetChar, Eof
 * and PutString. Reading buffers one line at a time, and the buffer, its position and the stream
 * state together decide when the table has ended. Open must come first and sets the direction;
 * after writing, Close is the call that reports a failed flush.
 */
#include "basalt/CSV.h"

#include "basalt/detail/OpenFile.h"
#include "win/Exception.h"
#include "win/Locale.h"

#include <cerrno>
#include <cstring>

namespace quarnet
{

CCSVBase::CCSVBase(const CString& separators) : m_separators(separators)
{
    // The set for FindOneOf in WriteLine. With no separators the fourth entry is the terminator,
    // so the set ends after the carriage return.
    m_quoting[0] = '"';
    m_quoting[1] = '\n';
    m_quoting[2] = '\r';
    m_quoting[3] = separators.IsEmpty() ? '\0' : separators[0];
    m_quoting[4] = '\0';
}

bool CCSVBase::IsSeparator(char c) const
{
    return c != '\0' && std::memchr(m_separators.GetString(), c, static_cast<size_t>(m_separators.GetLength()));
}

// Cells are appended, so the caller clears the vector between rows. When the file ends in a line
// feed, Eof can still be 0 after the last row; the next call then appends nothing.
void CCSVBase::ReadLine(std::vector<CString>& cells)
{
    CString cell;
    // Once a character of the row was taken, the end of the table ends the row like a line feed,
    // so the last cell of a file whose last line has no line break is kept.
    bool started = false;
    bool fetch = true;
    char c = '\0';
    for (;;)
    {
        if (fetch)
        {
            c = GetChar();
            if (Eof() && !started)
                return;
        }
        fetch = true;
        started = true;

        if (IsSeparator(c))
        {
            cells.push_back(cell.Trim());
            cell.Empty();
        }
        else if (c == '\n')
        {
            cells.push_back(cell.Trim());
            return;
        }
        else if (c == '"')
        {
            for (;;)
            {
                if (Eof())
                    throw new CArchiveException(CArchiveException::badIndex, m_fileName);
                c = GetChar();
                if (c != '"')
                {
                    // Inside quotes separators and line breaks are plain text, so one row may span
                    // several lines of the file.
                    cell += c;
                    continue;
                }
                c = GetChar();
                if (c == '"')
                {
                    cell += '"';
                    continue;
                }
                // The character after the closing quote is taken as it is.
                fetch = false;
                // The outer loop handles the character already held in c: in "a,b";c with
                // separator ";" it is the semicolon, which ends the cell a,b.
                break;
            }
        }
        else if (c != '\r')
        {
            cell += c;
        }
    }
}

void CCSVBase::WriteLine(const std::vector<CString>& cells)
{
    CString line;
    for (const CString& cell : cells)
    {
        // With separator ";" the cells a and b"c are written as a;"b""c".
        if (cell.FindOneOf(m_quoting) >= 0)
        {
            CString quoted = cell;
            quoted.Replace("\"", "\"\"");
            line += '"';
            line += quoted;
            line += '"';
        }
        else
        {
            line += cell;
        }
        line += m_separators;
    }
    // Takes off the separator after the last cell. A row without cells has none and becomes a bare
    // line feed.
    if (!cells.empty())
        line.Truncate(line.GetLength() - m_separators.GetLength());
    line += '\n';
    PutString(line);
}

CCSV::CCSV(const CString& separators, int) : CCSVBase(separators) {}

CCSV::~CCSV()
{
    if (m_file.is_open())
        m_file.close();
}

void CCSV::Open(const CString& path, int mode)
{
    if (m_file.is_open())
        m_file.close();
    // Reopening must drop the end and failure flags of the previous file, or Eof would report the
    // end at once.
    m_file.clear();
    m_line.clear();
    m_position = 0;
    m_fileName = path;
    m_writing = mode == modeWrite;
    const std::ios::openmode how =
        std::ios::binary | (m_writing ? std::ios::out | std::ios::trunc : std::ios::openmode(std::ios::in));
    const int error = detail::OpenFileStream(m_file, path, how);
    if (error > 0)
        CFileException::ThrowErrno(error, path);
    if (error != 0)
        throw new CArchiveException(CArchiveException::badIndex, path);
}

void CCSV::Close()
{
    if (!m_file.is_open())
        return;
    bool failed = false;
    int error = 0;
    if (m_writing)
    {
        // Flushing before closing makes a write failure visible while errno still belongs to it.
        // The file is closed before the throw, so the object can be reopened.
        errno = 0;
        m_file.flush();
        failed = m_file.fail();
        error = errno;
    }
    m_file.close();
    if (failed)
        CFileException::ThrowErrno(error != 0 ? error : EIO, m_fileName);
}

int CCSV::Eof()
{
    return m_position >= m_line.size() && (m_file.eof() || m_file.fail());
}

// Past the end every call returns another line feed, so callers need Eof to stop.
char CCSV::GetChar()
{
    if (m_position >= m_line.size())
    {
        m_line.clear();
        if (m_file.good())
            std::getline(m_file, m_line);
        m_line += '\n';
        m_position = 0;
    }
    return m_line[m_position++];
}

void CCSV::PutString(const CString& text)
{
    if (!m_writing)
        throw new CArchiveException(CArchiveException::readOnly, m_fileName);
    errno = 0;
    m_file.write(text.GetString(), text.GetLength());
    if (m_file.fail())
        CFileException::ThrowErrno(errno != 0 ? errno : EIO, m_fileName);
}

CString GetSList()
{
    const std::string list = win::GetUserLocale().list;
    return list.empty() ? CString(",") : CString(list.c_str());
}

CString GetErrorString(const CException* exception)
{
    if (!exception)
        return CString();
    char text[1024];
    exception->GetErrorMessage(text, sizeof(text));
    return CString(text);
}

} // namespace quarnet
