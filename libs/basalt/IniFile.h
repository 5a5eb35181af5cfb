#pragma once
// INI files: the settings file of a language, calibration and header files of image formats.
// Sections and keys are found without regard to letter case; keys before the first section
// header belong to the section with the empty name. Values escape line feeds, carriage returns
// and backslashes ("\n", "\r", "\\") so that every value fits on its line.

#include "win/String.h"

#include <fstream>
#include <map>

namespace quarnet
{

// Orders texts as CString::CompareNoCase does.
struct CStringLessNoCase
{
    bool operator()(const CString& a, const CString& b) const { return a.CompareNoCase(b) < 0; }
};

class IIniReader
{
public:
    virtual ~IIniReader() = default;
    // The next line without its line feed; 0 at the end of the input.
    virtual int ReadLine(CString& line) = 0;
};

class IIniWriter
{
public:
    virtual ~IIniWriter() = default;
    // Writes the text as it is; the caller supplies the line feeds.
    virtual void WriteLine(const CString& text) = 0;
};

class CIniReaderFile : public IIniReader
{
public:
    // Throws CFileException (accessDenied, naming the file) when the file cannot be opened.
    explicit CIniReaderFile(const CString& path);
    // A carriage return before the line feed stays in the line.
    int ReadLine(CString& line) override;

private:
    std::fstream m_file;
};

// Reads the lines of a text held in memory (lines end with LF or CR LF).
class CIniReaderString : public IIniReader
{
public:
    explicit CIniReaderString(const CString& text) : m_text(text) {}

    int ReadLine(CString& line) override;

private:
    CString m_text;
    size_t m_position = 0;
};

class CIniWriterFile : public IIniWriter
{
public:
    // Creates the file or empties it. Throws CFileException (accessDenied, naming the file) when
    // it cannot be opened.
    explicit CIniWriterFile(const CString& path);
    // Line feeds are written as carriage return and line feed. Throws CFileException naming the
    // file when the text cannot be written.
    void WriteLine(const CString& text) override;

private:
    std::fstream m_file;
    CString m_path;
};

class CIniSection : public std::map<CString, CString, CStringLessNoCase>
{
public:
    iterator Find(const CString& key) { return find(key); }
    const_iterator Find(const CString& key) const { return find(key); }
    // 1 and the value when the key exists; else 0 with the value untouched.
    int GetValueString(const CString& key, CString& value) const;
};

class CIniFile : public std::map<CString, CIniSection, CStringLessNoCase>
{
public:
    // Replaces the content by that of the file; the reader's exception propagates.
    void Read(const CString& path);
    // Replaces the content by what the reader delivers. Every line is either skipped (empty or a
    // ";" comment), a "[section]" header or a "key = value" line, so reading never fails.
    void Read(IIniReader& reader);
    // Each section with a header and an empty line (the unnamed section without them), its keys
    // as "key = value", and an empty line after a section with keys.
    void Write(IIniWriter& writer) const;

    // The section of that name, created empty when missing.
    CIniSection& AddSection(const CString& name);
    // Sets the value of the key (creating section and key) to the formatted text.
    void SetValueFormat(const CString& section, const CString& key, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    static CString EscapeValue(const CString& value);
    static CString UnescapeValue(const CString& value);
};

} // namespace quarnet
