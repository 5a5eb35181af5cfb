#pragma once
// The program log: lines written by the libraries and add-ins of a program, each under the scope
// it comes from ("namespace::class::method"). Lines are appended to "Logs/program.log" in the
// user's application-data folder of the company, and the most recent ones are kept in memory
// for the program to read back.

#include "win/String.h"

#include <vector>

namespace quarnet
{
class CProgramLogger
{
public:
    struct Line
    {
        CString scope;
        CString text;
    };

    explicit CProgramLogger(const CString& scope) : m_scope(scope) {}

    // printf-style; the text is written as one line, never failing the caller (a log that
    // cannot be written loses the line).
    void Log(const char* format, ...) const
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // The text as it is, without formatting.
    void LogText(const CString& text) const;

    const CString& GetScope() const
    {
        return m_scope;
    }

    // The most recent lines of the process, oldest first.
    static std::vector<Line> GetRecentLines();
    static void ClearRecentLines();

private:
    CString m_scope;
};
} // namespace quarnet
