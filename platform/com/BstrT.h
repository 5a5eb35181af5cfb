#pragma once
// _bstr_t: a shared, reference-counted BSTR that converts to and from the system's 8-bit text.

#include "com/ComError.h"

class _variant_t;

class _bstr_t
{
public:
    _bstr_t() noexcept = default;
    _bstr_t(const _bstr_t& s) noexcept;
    _bstr_t(_bstr_t&& s) noexcept;
    // Text in the system code page (UTF-8).
    _bstr_t(const char* s);
    _bstr_t(const OLECHAR* s);
    _bstr_t(const _variant_t& var);
    // Copies bstr, or takes it over when fCopy is false.
    _bstr_t(BSTR bstr, bool fCopy);
    ~_bstr_t();

    _bstr_t& operator=(const _bstr_t& s) noexcept;
    _bstr_t& operator=(_bstr_t&& s) noexcept;
    _bstr_t& operator=(const char* s);
    _bstr_t& operator=(const OLECHAR* s);
    _bstr_t& operator=(const _variant_t& var);

    _bstr_t& operator+=(const _bstr_t& s);
    _bstr_t operator+(const _bstr_t& s) const;

    operator const OLECHAR*() const noexcept;
    operator OLECHAR*() const noexcept;
    // The text in the system code page, kept with the string.
    operator const char*() const;
    operator char*() const;

    bool operator!() const noexcept { return length() == 0; }
    bool operator==(const _bstr_t& s) const noexcept { return Compare(s) == 0; }
    bool operator!=(const _bstr_t& s) const noexcept { return Compare(s) != 0; }
    bool operator<(const _bstr_t& s) const noexcept { return Compare(s) < 0; }

    unsigned int length() const noexcept;
    // A new BSTR with the text (fCopy) or the string itself (still owned by this object).
    BSTR copy(bool fCopy = true) const;
    void Assign(BSTR s);
    // Takes over s, dropping what was held.
    void Attach(BSTR s);
    // Gives up the BSTR to the caller; this object is empty afterwards.
    BSTR Detach() noexcept;
    // The address of the held BSTR after emptying it, for an out parameter.
    BSTR* GetAddress();
    BSTR& GetBSTR();

private:
    struct Data;
    int Compare(const _bstr_t& s) const noexcept;
    void Own(BSTR s);
    Data* Unique();

    Data* m_data = nullptr;
};
