#pragma once
// Tables of text cells separated by a character: the translation tables of the languages use
// ",", companion files of some image formats ";". Cells holding a separator, a double quote or a
// line break are enclosed in double quotes, with their double quotes doubled; every cell is
// trimmed of surrounding white space when it is read.

#include "win/String.h"

#include <fstream>
#include <vector>

class CException;

namespace quarnet
{

// The user's list separator (the window layer's locale settings), the cell separator of tables
// written for the user's spreadsheet; "," when the setting is empty.
CString GetSList();
// The message of a framework exception (empty when it has none); the exception is not deleted.
CString GetErrorString(const CException* exception);

class ITableFile
{
public:
    virtual ~ITableFile() = default;
    // Non-zero when no row is left.
    virtual int Eof() = 0;
    // Appends the cells of the next row.
    virtual void ReadLine(std::vector<CString>& cells) = 0;
    // Writes one row.
    virtual void WriteLine(const std::vector<CString>& cells) = 0;
};

// The table syntax over a source of characters and a sink of text.
class CCSVBase : public ITableFile
{
public:
    explicit CCSVBase(const CString& separators);

    // Throws CArchiveException (badIndex, naming the file) when a quoted cell runs to the end of
    // the table.
    void ReadLine(std::vector<CString>& cells) override;
    void WriteLine(const std::vector<CString>& cells) override;

    // The next character of the input; a line feed ends every line, the last one included.
    virtual char GetChar() = 0;
    // Appends text to the output.
    virtual void PutString(const CString& text) = 0;

protected:
    CString m_fileName;   // for messages
    CString m_separators; // each character separates cells when reading; written whole
    char m_quoting[5];    // double quote, line feed, carriage return, first separator

private:
    bool IsSeparator(char c) const;
};

// A table in a file.
class CCSV : public CCSVBase
{
public:
    enum
    {
        modeRead = 0,
        modeWrite = 1
    };

    // The second argument is accepted for the callers that pass one; it changes nothing.
    explicit CCSV(const CString& separators, int flags = 0);
    ~CCSV() override;
    CCSV(const CCSV&) = delete;
    CCSV& operator=(const CCSV&) = delete;

    // Opens the file for reading (modeRead) or creates or empties it for writing (modeWrite).
    // Throws CFileException from the system's error, naming the file, or CArchiveException
    // (badIndex, naming the file) when the system gave no error.
    void Open(const CString& path, int mode = modeRead);
    // Writes what is left and closes; throws CFileException naming the file when the data cannot
    // be written. Destruction closes without reporting.
    void Close();

    int Eof() override;
    char GetChar() override;
    // Throws CFileException naming the file when the text cannot be written, and
    // CArchiveException (readOnly) when the table was opened for reading.
    void PutString(const CString& text) override;

private:
    std::fstream m_file;
    bool m_writing = false;
    std::string m_line;    // the current line with its line feed
    size_t m_position = 0; // of the next character in it
};

} // namespace quarnet
