#pragma once
// Names of live frames: a letter and a six-digit number ("i000001"). The number counts up for
// each processing frame; when frames go into another document, counting resumes after the names
// that document already holds.

#include "win/String.h"

namespace quarnet
{
class ThermoDoc;

class FrameNameCounter
{
public:
    // The next number. A document other than the one remembered (when one was) seeds letter and
    // number from the titles of its frames first.
    void Advance(ThermoDoc* document);
    // "%c%06d" of letter and number.
    CString Name() const;

    char GetLetter() const { return m_letter; }
    int GetNumber() const { return m_number; }

private:
    void Seed(ThermoDoc* document);

    char m_letter = 'i';
    int m_number = 0;
    ThermoDoc* m_document = nullptr;
};
} // namespace quarnet
