/*
 * Turns a small registry script into registry writes or removals. Run expands the placeholders,
 * has Parser build a tree of Root, Key and Value objects from the result, and only then walks that
 * tree with Register or Unregister, so a syntax error surfaces before the registry is touched.
 * Register creates a key before its contents; Unregister empties a key before trying to delete it.
 * Both stop at the first registry error and keep what was done up to then. The replacement map
 * outlives a run, so replacements have to be added before the script that uses them.
 */
#include "com/Registrar.h"
#include "com/detail/RegKey.h"

#include "win/Error.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using quarnet::com::detail::FromRegistry;
using quarnet::com::detail::RegKey;

namespace
{
// Bits, since a key may carry several of them. Delete is tested first in both directions, and on
// unregistration ForceRemove is tested before NoRemove.
enum Flags
{
    kNoRemove = 1,
    kForceRemove = 2,
    kDelete = 4
};

struct Value
{
    CString name;
    char type = 's';
    // Raw script text; SetValue converts it when the value is written, so a bad number or hex
    // string fails there and not in the parser.
    std::string text;
};

struct Key
{
    CString name;
    int flags = 0;
    bool hasDefault = false;
    Value defaultValue;
    std::vector<Value> values;
    std::vector<Key> children;
};

struct Root
{
    HKEY hive = nullptr;
    std::vector<Key> keys;
};

struct Token
{
    std::string text;
    // Keeps quoted text apart from syntax: '{' in quotes can be a key name while a bare { opens a
    // block, and 'val' in quotes is a key and not the start of a named value.
    bool quoted = false;
};

// Recursive descent over the expanded text, with m_pos as the cursor. To look ahead, a method
// saves m_pos, reads a token and puts the position back when the token belongs to someone else.
// After a false result the output may be partly filled.
class Parser
{
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    bool Parse(std::vector<Root>& roots)
    {
        Token t;
        while (Next(t))
        {
            Root root;
            if (t.quoted || (root.hive = HiveOf(t.text)) == nullptr)
                return false;
            if (!Expect("{") || !ParseKeys(root.keys, 0))
                return false;
            roots.push_back(std::move(root));
        }
        // Next returns false both at the end of the text and inside an unclosed quote; m_ok tells
        // the two apart, so a script broken off in a quote is not taken for a finished one.
        return m_ok;
    }

private:
    static HKEY HiveOf(const std::string& name)
    {
        auto is = [&](const char* a) { return _stricmp(name.c_str(), a) == 0; };
        if (is("HKCR") || is("HKEY_CLASSES_ROOT"))
            return HKEY_CLASSES_ROOT;
        if (is("HKCU") || is("HKEY_CURRENT_USER"))
            return HKEY_CURRENT_USER;
        if (is("HKLM") || is("HKEY_LOCAL_MACHINE"))
            return HKEY_LOCAL_MACHINE;
        return nullptr;
    }

    bool Punct(const Token& t, const char* p) const { return !t.quoted && t.text == p; }

    // Keys up to the closing brace of the block.
    bool ParseKeys(std::vector<Key>& keys, int depth)
    {
        for (;;)
        {
            const size_t save = m_pos;
            Token t;
            if (!Next(t))
                return false; // the block never closed
            if (Punct(t, "}"))
                return true;
            if (!t.quoted && _stricmp(t.text.c_str(), "val") == 0)
                return false; // named values belong to a key's body
            m_pos = save;
            Key key;
            if (!ParseOneKey(key, depth))
                return false;
            keys.push_back(std::move(key));
        }
    }

    // What follows a key's name: an optional default value and an optional body.
    bool ParseKeyRest(Key& key, int depth)
    {
        // Position to return to when what comes next is neither a value nor a body, because that
        // token already starts the next sibling or closes the parent's block.
        size_t save = m_pos;
        Token t;
        if (Next(t) && Punct(t, "="))
        {
            if (!ParseTypedValue(key.defaultValue))
                return false;
            key.hasDefault = true;
            save = m_pos;
            if (!Next(t))
                return true;
        }
        if (Punct(t, "{"))
            return ParseBody(key, depth + 1);
        m_pos = save;
        return true;
    }

    bool ParseBody(Key& key, int depth)
    {
        for (;;)
        {
            const size_t save = m_pos;
            Token t;
            if (!Next(t))
                return false;
            if (Punct(t, "}"))
                return true;
            if (!t.quoted && _stricmp(t.text.c_str(), "val") == 0)
            {
                Value value;
                Token name;
                Token eq;
                if (!Next(name) || !Next(eq) || !Punct(eq, "=") || !ParseTypedValue(value))
                    return false;
                value.name = name.text;
                key.values.push_back(std::move(value));
                continue;
            }
            m_pos = save;
            Key child;
            if (!ParseOneKey(child, depth))
                return false;
            key.children.push_back(std::move(child));
        }
    }

    bool ParseOneKey(Key& key, int depth)
    {
        // Limits nesting to depths 0 to 64. Register and Unregister recurse over the same tree, so
        // this bounds their stack use as well as the parser's.
        if (depth > 64)
            return false;
        Token t;
        if (!Next(t))
            return false;
        // Flags may be stacked in any order, and the first token that is not one is the name. A
        // key really called Delete has to be quoted, since quoted tokens skip this loop.
        while (!t.quoted)
        {
            if (_stricmp(t.text.c_str(), "NoRemove") == 0)
                key.flags |= kNoRemove;
            else if (_stricmp(t.text.c_str(), "ForceRemove") == 0)
                key.flags |= kForceRemove;
            else if (_stricmp(t.text.c_str(), "Delete") == 0)
                key.flags |= kDelete;
            else
                break;
            if (!Next(t))
                return false;
        }
        if (!t.quoted && (t.text == "{" || t.text == "}" || t.text == "="))
            return false;
        key.name = t.text;
        if (key.name.IsEmpty())
            return false;
        return ParseKeyRest(key, depth);
    }

    // The type letter may be in either case, and the data may be bare, as in d 5, unless it is a
    // lone brace or equals sign.
    bool ParseTypedValue(Value& value)
    {
        Token type;
        Token data;
        if (!Next(type) || type.quoted || type.text.size() != 1 || !Next(data))
            return false;
        value.type = static_cast<char>(std::tolower(static_cast<unsigned char>(type.text[0])));
        if (value.type != 's' && value.type != 'd' && value.type != 'b' && value.type != 'm')
            return false;
        if (!data.quoted && (data.text == "{" || data.text == "}" || data.text == "="))
            return false;
        value.text = data.text;
        return true;
    }

    bool Expect(const char* p)
    {
        Token t;
        return Next(t) && Punct(t, p);
    }

    // Splits off the next token. A bare token runs to white space, an equals sign or a quote, so
    // braces count as punctuation only when they stand alone: {1234} is one token and can name a
    // key, while CLSID{ is a single name with a brace in it.
    bool Next(Token& t)
    {
        t = Token{};
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        if (m_pos >= m_text.size())
            return false;
        const char c = m_text[m_pos];
        if (c == '\'')
        {
            t.quoted = true;
            ++m_pos;
            for (;;)
            {
                if (m_pos >= m_text.size())
                {
                    m_ok = false;
                    return false;
                }
                if (m_text[m_pos] == '\'')
                {
                    // Two quotes in a row stand for one.
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\'')
                    {
                        t.text += '\'';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    return true;
                }
                t.text += m_text[m_pos++];
            }
        }
        if (c == '=')
        {
            t.text = "=";
            ++m_pos;
            return true;
        }
        while (m_pos < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_pos])) &&
               m_text[m_pos] != '=' && m_text[m_pos] != '\'')
            t.text += m_text[m_pos++];
        return true;
    }

    // A reference, so the string has to outlive the parser; Run declares text ahead of it.
    const std::string& m_text;
    size_t m_pos = 0;
    bool m_ok = true;
};

// True for the two shared keys directly under HKEY_CLASSES_ROOT, where depth is 0. Deleting either
// would take the entries of other programs with it; a deeper key of the same name, such as the
// CLSID under a program's own key, is ordinary.
bool IsProtected(HKEY hive, int depth, const CString& name)
{
    return hive == HKEY_CLASSES_ROOT && depth == 0 &&
           (name.CompareNoCase("CLSID") == 0 || name.CompareNoCase("AppID") == 0);
}

LONG SetValue(HKEY key, const CString& name, const Value& value)
{
    switch (value.type)
    {
    case 'd':
    {
        const std::string& t = value.text;
        uint32_t number = 0;
        const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
        const char* first = t.data() + (hex ? 2 : 0);
        auto r = std::from_chars(first, t.data() + t.size(), number, hex ? 16 : 10);
        // The whole text must be used up: 0x1F gives 31, but 12z stops at z and is refused, as are
        // empty text and numbers beyond 32 bits.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size())
            return ERROR_INVALID_DATA;
        return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    case 'b':
    {
        std::vector<BYTE> bytes;
        const std::string& t = value.text;
        if (t.size() % 2 != 0)
            return ERROR_INVALID_DATA;
        // Takes two digits at a time, so 0AFF becomes the bytes 0A and FF. The pointer check
        // refuses a pair such as 1G, of which only the first digit would be read.
        for (size_t i = 0; i < t.size(); i += 2)
        {
            unsigned v = 0;
            auto r = std::from_chars(t.data() + i, t.data() + i + 2, v, 16);
            if (r.ec != std::errc() || r.ptr != t.data() + i + 2)
                return ERROR_INVALID_DATA;
            bytes.push_back(static_cast<BYTE>(v));
        }
        return RegSetValueEx(key, name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    case 'm':
    {
        // The strings are separated by "\0" in the script.
        std::string data;
        const std::string& t = value.text;
        for (size_t i = 0; i < t.size(); ++i)
        {
            if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '0')
            {
                data += '\0';
                ++i;
            }
            else
                data += t[i];
        }
        // One null ends the last string and the second ends the list: a\0b becomes a, null, b,
        // null, null, five bytes.
        data += '\0';
        data += '\0';
        return RegSetValueEx(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size()));
    }
    default:
        return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                             static_cast<DWORD>(value.text.size() + 1));
    }
}

// Applies one key and recurses into its children, passing its own open handle as their parent. On
// a protected key Delete and ForceRemove are ignored, and the key is created or opened like a
// plain one.
LONG Register(HKEY hive, HKEY parent, const Key& key, int depth)
{
    const bool protectedKey = IsProtected(hive, depth, key.name);
    if ((key.flags & kDelete) && !protectedKey)
        return quarnet::com::detail::DeleteTree(parent, key.name);
    if ((key.flags & kForceRemove) && !protectedKey)
    {
        const LONG error = quarnet::com::detail::DeleteTree(parent, key.name);
        if (error != ERROR_SUCCESS)
            return error;
    }
    RegKey handle;
    LONG error = handle.Create(parent, key.name);
    if (error != ERROR_SUCCESS)
        return error;
    if (key.hasDefault && (error = SetValue(handle.Handle(), "", key.defaultValue)) != ERROR_SUCCESS)
        return error;
    for (const Value& v : key.values)
        if ((error = SetValue(handle.Handle(), v.name, v)) != ERROR_SUCCESS)
            return error;
    for (const Key& child : key.children)
        if ((error = Register(hive, handle.Handle(), child, depth + 1)) != ERROR_SUCCESS)
            return error;
    return ERROR_SUCCESS;
}

LONG Unregister(HKEY hive, HKEY parent, const Key& key, int depth)
{
    const bool protectedKey = IsProtected(hive, depth, key.name);
    // Keys marked Delete are left alone here, with their children, protected or not.
    if (key.flags & kDelete)
        return ERROR_SUCCESS;
    if ((key.flags & kForceRemove) && !protectedKey)
        return quarnet::com::detail::DeleteTree(parent, key.name);
    RegKey handle;
    LONG error = handle.Open(parent, key.name, KEY_ALL_ACCESS);
    // A missing key has no children or values left either, so a repeated unregistration does not
    // fail on it.
    if (error == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (error != ERROR_SUCCESS)
        return error;
    // Deepest first.
    for (auto it = key.children.rbegin(); it != key.children.rend(); ++it)
        if ((error = Unregister(hive, handle.Handle(), *it, depth + 1)) != ERROR_SUCCESS)
            return error;
    for (const Value& v : key.values)
    {
        error = RegDeleteValue(handle.Handle(), v.name);
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            return error;
    }
    if ((key.flags & kNoRemove) || protectedKey)
        return ERROR_SUCCESS;
    // Only a key with nothing left that the script does not know goes.
    DWORD subKeys = 0;
    DWORD values = 0;
    error = RegQueryInfoKey(handle.Handle(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                            nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    // Subkeys still here are unknown to the script or were kept by their own rules; RegDeleteKey
    // refuses a key that has any.
    if (subKeys > 0)
        return ERROR_SUCCESS;
    if (values > 0)
    {
        DWORD type = 0;
        DWORD size = 0;
        const bool hasDefault = RegQueryValueEx(handle.Handle(), "", nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
        // The default value does not keep a key alive: one remaining value is fine if it is the
        // default, while the default plus one unknown value makes 2 > 1 and the key stays.
        if (values > (hasDefault ? 1u : 0u))
            return ERROR_SUCCESS;
    }
    // Windows holds a deleted key until its last handle closes, so this one is closed first.
    handle.Close();
    error = RegDeleteKey(parent, key.name);
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}
} // namespace

namespace quarnet::com
{
struct CRegObject::Impl
{
    std::map<std::string, std::string> replacements; // by upper-case key

    // Applied both when a replacement is stored and when it is looked up; this is what makes the
    // names case-insensitive.
    static std::string Upper(std::string s)
    {
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    // The script with every %NAME% replaced; false for an unknown or unterminated name.
    bool Expand(const char* script, std::string& out) const
    {
        out.clear();
        for (const char* p = script; *p; ++p)
        {
            if (*p != '%')
            {
                out += *p;
                continue;
            }
            if (p[1] == '%')
            {
                out += '%';
                ++p;
                continue;
            }
            const char* end = std::strchr(p + 1, '%');
            if (end == nullptr)
                return false;
            auto it = replacements.find(Upper(std::string(p + 1, end)));
            if (it == replacements.end())
                return false;
            out += it->second;
            // Leaves p on the closing percent sign, which the loop's ++p then steps over.
            p = end;
        }
        return true;
    }

    HRESULT Run(const char* script, bool doRegister)
    {
        if (script == nullptr)
            return E_INVALIDARG;
        std::string text;
        if (!Expand(script, text))
            return DISP_E_EXCEPTION;
        std::vector<Root> roots;
        Parser parser(text);
        if (!parser.Parse(roots))
            return DISP_E_EXCEPTION;
        // Roots are taken in script order in both directions; on removal the keys within each root
        // are reversed.
        for (const Root& root : roots)
        {
            if (doRegister)
            {
                for (const Key& key : root.keys)
                    if (const LONG error = Register(root.hive, root.hive, key, 0); error != ERROR_SUCCESS)
                        return FromRegistry(error);
            }
            else
            {
                for (auto it = root.keys.rbegin(); it != root.keys.rend(); ++it)
                    if (const LONG error = Unregister(root.hive, root.hive, *it, 0); error != ERROR_SUCCESS)
                        return FromRegistry(error);
            }
        }
        return S_OK;
    }
};

CRegObject::CRegObject() : m_impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete; unique_ptr needs that to delete it.
CRegObject::~CRegObject() = default;

HRESULT CRegObject::AddReplacement(LPCSTR key, LPCSTR item)
{
    if (key == nullptr || item == nullptr)
        return E_INVALIDARG;
    m_impl->replacements[Impl::Upper(key)] = item;
    return S_OK;
}

HRESULT CRegObject::ClearReplacements()
{
    m_impl->replacements.clear();
    return S_OK;
}

HRESULT CRegObject::StringRegister(LPCSTR script)
{
    return m_impl->Run(script, true);
}

HRESULT CRegObject::StringUnregister(LPCSTR script)
{
    return m_impl->Run(script, false);
}
} // namespace quarnet::com
