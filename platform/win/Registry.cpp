/*
 * Keeps a Windows-style registry in three text files, one per hive, with a parsed tree of each in
 * memory. A call turns its HKEY into a Handle (file, key names, rights), lets Refresh read the
 * file again if it changed, and walks the tree from the root. Changes go through Modify, which
 * locks the hive against other processes, refreshes, edits the tree and has Save replace the file.
 * g_mutex guards the hives, handles and read-only flags. The public functions take it; it is not
 * recursive, so the helpers must not.
 */
#include "win/Registry.h"

#include "win/Error.h"
#include "win/Folders.h"
#include "win/WriteAll.h"
#include "win/detail/FileHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

using namespace std::string_view_literals;

namespace
{
// The values index kHiveNames and g_readOnly, so their order must match the names and kHiveCount
// must stay last.
enum HiveKind
{
    kClassesRoot,
    kCurrentUser,
    kLocalMachine,
    kHiveCount
};

constexpr const char* kHiveNames[kHiveCount] = {"HKCR", "HKCU", "HKLM"};
constexpr size_t kMaxDepth = 512;         // levels of keys below a hive's root
constexpr size_t kMaxKeyName = 255;       // bytes in one key name
constexpr size_t kMaxValueName = 16383;   // bytes in one value name
constexpr off_t kMaxHiveFile = 256 << 20; // a larger file is not read into memory
// Rights that a read-only hive refuses when a key is opened or created. KEY_READ has none of them,
// so a caller that asks for MAXIMUM_ALLOWED still gets a handle.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x10000 /*DELETE*/ |
                                0x40000 /*WRITE_DAC*/ | 0x80000 /*WRITE_OWNER*/;

// Changes ASCII letters only, whatever the locale: "run" and "RUN" are one key. The bytes of other
// UTF-8 letters stay as they are, so names that differ in the case of such a letter are two names.
std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

struct Value
{
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Children are found by upper-case name, while name keeps the spelling given at creation. The
// map's order is also the order in which WriteKey writes sub-keys and RegEnumKeyEx counts them;
// values keep the order in which they were added.
struct Key
{
    std::string name;
    std::map<std::string, std::unique_ptr<Key>> children; // by upper-case name
    std::vector<Value> values;

    Key* Child(std::string_view childName) const
    {
        const auto it = children.find(Upper(childName));
        return it == children.end() ? nullptr : it->second.get();
    }
    // Names stay unique without regard to case because callers append a value only when this finds
    // none. The pointer is good until values gains or loses an element.
    Value* FindValue(std::string_view valueName)
    {
        const std::string u = Upper(valueName);
        for (auto& v : values)
            if (Upper(v.name) == u)
                return &v;
        return nullptr;
    }
};

// What identifies one version of a hive file.
struct FileId
{
    // False while there is no file. Refresh uses it to recognise an empty hive that it has already
    // set up.
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtimeNs = 0;
    off_t size = 0;

    bool operator==(const FileId&) const = default;
    static FileId Of(const struct stat& st)
    {
        // The time is kept in nanoseconds, so two writes within one second can still be told
        // apart. The inode helps too, as Save renames a new file into place.
        return FileId{true, st.st_dev, st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                      st.st_size};
    }
};

struct Hive
{
    HiveKind kind = kCurrentUser;
    std::string file;
    Key root;
    FileId id;
    bool loaded = false;
    bool damaged = false; // lines were skipped when reading; keep the file before replacing it
    FILETIME lastWrite{0, 0};
};

// What an HKEY stands for. It holds names and no Key pointer because Refresh replaces the whole
// tree, so the path is looked up again in each call. A handle whose key was deleted therefore
// answers ERROR_KEY_DELETED, and works again once a key with the same path exists.
struct Handle
{
    HiveKind kind = kCurrentUser;
    // Set when the key is opened: the handle stays with this file even if QuarnetRoot later names
    // another folder, while a predefined key follows the current folder in each call.
    std::string file;
    std::vector<std::string> path; // key names from the hive's root
    REGSAM access = 0;
};

std::mutex g_mutex;
std::map<std::string, std::unique_ptr<Hive>> g_hives; // by file path
std::unordered_map<uintptr_t, Handle> g_handles;
// Goes up by 4 with each handle, so the number of a closed handle is not given out again and using
// it later ends in ERROR_INVALID_HANDLE.
uintptr_t g_nextHandle = 0x1000;
bool g_readOnly[kHiveCount] = {};

bool PredefinedKind(HKEY key, HiveKind& kind)
{
    if (key == HKEY_CLASSES_ROOT)
        kind = kClassesRoot;
    else if (key == HKEY_CURRENT_USER)
        kind = kCurrentUser;
    else if (key == HKEY_LOCAL_MACHINE)
        kind = kLocalMachine;
    else
        return false;
    return true;
}

std::string RegistryFolder()
{
    return quarnet::win::QuarnetRoot().str() + "/registry";
}

std::string HiveFile(HiveKind kind)
{
    return RegistryFolder() + "/" + kHiveNames[kind] + ".reg";
}

// The handle behind key (a predefined key opens its hive under the current root).
LONG ResolveHandle(HKEY key, Handle& out)
{
    HiveKind kind;
    if (PredefinedKind(key, kind))
    {
        // The empty path is the hive's root. The full rights given here do not open a read-only
        // hive to changes, as Modify checks g_readOnly itself.
        out = Handle{kind, HiveFile(kind), {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    const auto it = g_handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == g_handles.end())
        return ERROR_INVALID_HANDLE;
    out = it->second;
    return ERROR_SUCCESS;
}

// --- text form --------------------------------------------------------------------------------

void Escape(std::string& out, std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const char ch : text)
    {
        // char may be signed. Without the cast a byte from 0x80 up would be negative, count as
        // below 0x20 and give a negative index into kHex.
        const auto c = static_cast<unsigned char>(ch);
        // These characters have a meaning in the file: a newline ends a line, quotes and brackets
        // enclose names, and % starts an escape, so "50%" becomes "50%25". The backslash passes
        // unchanged because it separates the names in a key path.
        if (c < 0x20 || c == 0x7F || c == '%' || c == '"' || c == '[' || c == ']')
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        else
            out += ch;
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Unescape(std::string_view text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        // Two digits must follow the %. In "a%4" i is 1 and 1 + 2 reaches the size 3, so the text
        // is refused; in "%41" 0 + 2 is below 3 and the result is "A".
        if (i + 2 >= text.size())
            return false;
        const int hi = HexDigit(text[i + 1]);
        const int lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
    }
    return true;
}

void AppendHex(std::string& out, const BYTE* data, size_t size)
{
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < size; ++i)
    {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 15];
    }
}

// Two digits make one byte: "0aFF" gives 0x0A and 0xFF, and an odd number of digits is refused.
// Empty text is valid and gives no bytes. After a bad digit out holds the bytes read so far, so a
// caller must drop it when the answer is false.
bool ParseHex(std::string_view text, std::vector<BYTE>& out)
{
    if (text.size() % 2)
        return false;
    out.clear();
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2)
    {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<BYTE>(hi << 4 | lo));
    }
    return true;
}

// Whether data is one text with its terminating NUL and no other NUL.
bool IsPlainText(const std::vector<BYTE>& data)
{
    // An empty text is the single byte 0: back() is 0 and memchr looks at no bytes, so it counts
    // as plain. A text without its NUL, or with one inside, does not, and WriteValue then uses hex
    // to keep the exact bytes.
    return !data.empty() && data.back() == 0 && std::memchr(data.data(), 0, data.size() - 1) == nullptr;
}

// Uses a readable form only where reading it back gives the same bytes. The number 10 in a
// REG_DWORD named Size becomes "Size"=dword:0000000a. What does not fit its type, such as a
// REG_DWORD with 2 bytes of data, is written as hex with the type number in front.
void WriteValue(std::string& out, const Value& v)
{
    out += '"';
    Escape(out, v.name);
    out += "\"=";
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && IsPlainText(v.data))
    {
        out += v.type == REG_SZ ? "sz:\"" : "expand_sz:\"";
        Escape(out, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
        out += '"';
    }
    else if (v.type == REG_DWORD && v.data.size() == 4)
    {
        uint32_t x;
        // Copied because the bytes need not be aligned for a number. ParseValueLine copies them
        // back in the same way, so the stored bytes come out equal whatever the machine's byte
        // order.
        std::memcpy(&x, v.data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", x);
        out += buf;
    }
    else if (v.type == REG_QWORD && v.data.size() == 8)
    {
        uint64_t x;
        std::memcpy(&x, v.data.data(), 8);
        char buf[32];
        std::snprintf(buf, sizeof buf, "qword:%016llx", static_cast<unsigned long long>(x));
        out += buf;
    }
    else
    {
        out += "hex(" + std::to_string(v.type) + "):";
        AppendHex(out, v.data.data(), v.data.size());
    }
    out += '\n';
}

// Writes a key before its children, each under its full path: the root as "[]", then "[A]", then
// "[A\B]". A key without values gets its line too, or it would be gone after the next read. The
// test for an empty path avoids a leading '\', which SplitPath would refuse.
void WriteKey(std::string& out, const Key& key, const std::string& path)
{
    out += '[';
    Escape(out, path);
    out += "]\n";
    for (const auto& v : key.values)
        WriteValue(out, v);
    for (const auto& [upper, child] : key.children)
        WriteKey(out, *child, path.empty() ? child->name : path + "\\" + child->name);
}

std::string Serialize(const Key& root)
{
    std::string out = "quarnet registry 1\n";
    WriteKey(out, root, std::string());
    return out;
}

// Reads "quoted" at the start of s; rest is what follows the closing quote.
bool ParseQuoted(std::string_view s, std::string& text, std::string_view& rest)
{
    if (s.empty() || s[0] != '"')
        return false;
    // The next quote closes the text, since Escape writes a quote inside it as %22.
    const size_t close = s.find('"', 1);
    if (close == std::string_view::npos)
        return false;
    if (!Unescape(s.substr(1, close - 1), text))
        return false;
    rest = s.substr(close + 1);
    return true;
}

// Wants exactly the given number of digits, so "a" is refused where 8 are expected and "0000000a"
// gives 10. The caller passes 8 or 16, and 16 digits just fill the 64 bits.
bool ParseUnsignedHex(std::string_view s, size_t digits, uint64_t& x)
{
    if (s.size() != digits)
        return false;
    x = 0;
    for (const char c : s)
    {
        const int d = HexDigit(c);
        if (d < 0)
            return false;
        x = x << 4 | static_cast<uint64_t>(d);
    }
    return true;
}

// Takes apart what WriteValue wrote: a quoted name, '=', the kind up to the first ':', then the
// payload. When the answer is false v may be partly filled and must be dropped, as Parse does.
bool ParseValueLine(std::string_view line, Value& v)
{
    std::string_view rest;
    if (!ParseQuoted(line, v.name, rest) || v.name.size() > kMaxValueName || rest.empty() || rest[0] != '=')
        return false;
    rest.remove_prefix(1);
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view kind = rest.substr(0, colon);
    const std::string_view payload = rest.substr(colon + 1);
    if (kind == "sz"sv || kind == "expand_sz"sv)
    {
        std::string text;
        std::string_view after;
        if (!ParseQuoted(payload, text, after) || !after.empty())
            return false;
        v.type = kind == "sz"sv ? REG_SZ : REG_EXPAND_SZ;
        v.data.assign(text.begin(), text.end());
        // The file leaves out the NUL that ends a text; the stored data has it.
        v.data.push_back(0);
        return true;
    }
    if (kind == "dword"sv || kind == "qword"sv)
    {
        const bool dword = kind == "dword"sv;
        uint64_t x;
        if (!ParseUnsignedHex(payload, dword ? 8 : 16, x))
            return false;
        v.type = dword ? REG_DWORD : REG_QWORD;
        v.data.resize(dword ? 4 : 8);
        if (dword)
        {
            const uint32_t d = static_cast<uint32_t>(x);
            std::memcpy(v.data.data(), &d, 4);
        }
        else
            std::memcpy(v.data.data(), &x, 8);
        return true;
    }
    if (kind.size() > 5 && kind.substr(0, 4) == "hex("sv && kind.back() == ')')
    {
        // Cuts off "hex(" and ")": "hex(11)" has 7 characters, and 7 - 5 leaves the 2 of "11". Ten
        // digits are enough for the largest DWORD, 4294967295, and too few to overflow the 64-bit
        // sum below.
        const std::string_view number = kind.substr(4, kind.size() - 5);
        if (number.empty() || number.size() > 10)
            return false;
        uint64_t type = 0;
        for (const char c : number)
        {
            if (c < '0' || c > '9')
                return false;
            type = type * 10 + static_cast<uint64_t>(c - '0');
        }
        if (type > 0xFFFFFFFFu)
            return false;
        v.type = static_cast<DWORD>(type);
        return ParseHex(payload, v.data);
    }
    return false;
}

// Splits a key path at '\' into its names; false for an empty name or too many levels.
bool SplitPath(std::string_view path, std::vector<std::string>& parts)
{
    parts.clear();
    // No names means the key itself; this is how "[]" leads to the root and an empty sub-key to
    // the key it was asked of. "A\B\" gives A and B, while a lone '\' or two separators in a row
    // leave an empty name and are refused.
    if (path.empty())
        return true;
    if (path.back() == '\\')
        path.remove_suffix(1); // one trailing separator is tolerated, as Windows does
    size_t start = 0;
    for (;;)
    {
        const size_t sep = path.find('\\', start);
        const std::string_view part = path.substr(start, sep == std::string_view::npos ? sep : sep - start);
        if (part.empty() || part.size() > kMaxKeyName || parts.size() >= kMaxDepth)
            return false;
        parts.emplace_back(part);
        if (sep == std::string_view::npos)
            return true;
        start = sep + 1;
    }
}

// Adds the missing levels and returns the last key; a key that exists keeps its spelling. *created
// is set to true but not to false, so the caller must start it at false.
Key* CreatePath(Key& root, const std::vector<std::string>& parts, bool* created = nullptr)
{
    Key* k = &root;
    for (const auto& part : parts)
    {
        Key* child = k->Child(part);
        if (!child)
        {
            auto fresh = std::make_unique<Key>();
            fresh->name = part;
            child = fresh.get();
            k->children.emplace(Upper(part), std::move(fresh));
            if (created)
                *created = true;
        }
        k = child;
    }
    return k;
}

// Returns null at the first name that is missing, and root itself for an empty path.
Key* FindPath(Key& root, const std::vector<std::string>& parts)
{
    Key* k = &root;
    for (const auto& part : parts)
    {
        k = k->Child(part);
        if (!k)
            return nullptr;
    }
    return k;
}

// Reads the text form into root; false when lines had to be skipped.
bool Parse(std::string_view text, Key& root)
{
    bool clean = true;
    Key* current = nullptr;
    size_t pos = 0;
    bool first = true;
    std::vector<std::string> parts;
    while (pos < text.size())
    {
        size_t eol = text.find('\n', pos);
        // The last line may lack its newline; pos then moves past the end and the loop stops.
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first)
        {
            first = false;
            if (line.substr(0, 17) == "quarnet registry "sv)
                continue;
            clean = false; // no header: read on, what can be read is kept
        }
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[')
        {
            std::string path;
            // Cleared before the path is read, so that the values below a bad heading are skipped
            // and do not land in the key before it. A heading that repeats an earlier one leads to
            // the same key, and the values of both are merged.
            current = nullptr;
            if (line.back() != ']' || !Unescape(line.substr(1, line.size() - 2), path) || !SplitPath(path, parts))
            {
                clean = false;
                continue;
            }
            current = CreatePath(root, parts);
            continue;
        }
        Value v;
        if (!current || !ParseValueLine(line, v))
        {
            clean = false;
            continue;
        }
        // When a name comes twice the later line wins. Two entries would break the rule that
        // FindValue relies on, and the second could not be reached by name.
        if (Value* existing = current->FindValue(v.name))
            *existing = std::move(v);
        else
            current->values.push_back(std::move(v));
    }
    return clean;
}

// --- hive files -------------------------------------------------------------------------------

void EnsureInitialKeys(Hive& hive)
{
    // These keys are added in memory only and reach the file with the next change that is saved.
    // Those that the file already has are left alone.
    if (hive.kind == kClassesRoot)
    {
        CreatePath(hive.root, {"CLSID"});
        CreatePath(hive.root, {"AppID"});
    }
}

FILETIME FileTimeOf(const struct stat& st)
{
    return quarnet::win::detail::FileTimeFromTimespec(st.st_mtim);
}

// Reads the hive again when its file changed since it was last read.
LONG Refresh(Hive& hive)
{
    struct stat st;
    if (stat(hive.file.c_str(), &st) != 0)
    {
        // A missing file is an empty hive and no error. Another failure is reported and leaves the
        // tree as it was. A hive already set up as empty is kept, so the tree is not built anew in
        // each call.
        if (errno != ENOENT)
            return static_cast<LONG>(quarnet::win::Win32ErrorFromErrno(errno));
        if (hive.loaded && !hive.id.exists)
            return ERROR_SUCCESS;
        hive.root = Key();
        hive.id = FileId();
        hive.damaged = false;
        hive.lastWrite = FILETIME{0, 0};
        EnsureInitialKeys(hive);
        hive.loaded = true;
        return ERROR_SUCCESS;
    }
    if (hive.loaded && hive.id == FileId::Of(st))
        return ERROR_SUCCESS;

    const int fd = open(hive.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return static_cast<LONG>(quarnet::win::Win32ErrorFromErrno(errno));
    // Asked of the open file, because another process may have renamed a new one into place since
    // the stat above: size and id then belong to the bytes that are read. More than 256 MiB is
    // refused.
    if (fstat(fd, &st) != 0 || st.st_size > kMaxHiveFile)
    {
        close(fd);
        return ERROR_CANTREAD;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size())
    {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    text.resize(got);
    Key root;
    const bool clean = Parse(text, root);
    // Replaces the whole tree, so Key pointers taken before a Refresh must not be used after it.
    hive.root = std::move(root);
    hive.id = FileId::Of(st);
    hive.damaged = !clean;
    hive.lastWrite = FileTimeOf(st);
    hive.loaded = true;
    EnsureInitialKeys(hive);
    if (!clean)
        std::fprintf(stderr, "registry: %s has lines that cannot be read; they were skipped\n", hive.file.c_str());
    return ERROR_SUCCESS;
}

// The map holds pointers, so a Hive stays where it is when others are added, until
// ForgetRegistryCache drops it. A new one has read nothing yet: loaded is false until Refresh.
Hive& GetHive(HiveKind kind, const std::string& file)
{
    auto& slot = g_hives[file];
    if (!slot)
    {
        slot = std::make_unique<Hive>();
        slot->kind = kind;
        slot->file = file;
    }
    return *slot;
}

// Keeps a copy of a damaged hive file before it is replaced, so nothing of it is lost.
void KeepDamagedCopy(const Hive& hive)
{
    const std::string copy = hive.file + ".damaged";
    const int in = open(hive.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out >= 0)
    {
        quarnet::win::CopyAll(in, out);
        close(out);
    }
    close(in);
}

// Writes a new file in the same folder and renames it over the hive. Readers take no lock, and
// this way they find either the old content or the new, not a half-written file. fsync comes
// before the rename so that the name does not reach the disk ahead of the content.
LONG Save(Hive& hive)
{
    const std::string text = Serialize(hive.root);
    std::string temp = hive.file + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return static_cast<LONG>(quarnet::win::Win32ErrorFromErrno(errno));
    int err = quarnet::win::WriteAll(fd, text.data(), text.size());
    bool ok = err == 0 && fsync(fd) == 0;
    // err is still 0 when WriteAll succeeded, so the reason of a failed fsync is fetched here,
    // before close can change errno. If fsync succeeded too, this picks up an old errno, which
    // does no harm: err is read only when ok is false.
    if (err == 0)
        err = errno;
    if (close(fd) != 0 && ok)
    {
        ok = false;
        err = errno;
    }
    // Done before the rename, while the damaged file still has its name, and only once the new
    // file is complete.
    if (ok && hive.damaged)
        KeepDamagedCopy(hive);
    if (ok && rename(temp.c_str(), hive.file.c_str()) != 0)
    {
        ok = false;
        err = errno;
    }
    if (!ok)
    {
        unlink(temp.c_str());
        return static_cast<LONG>(quarnet::win::Win32ErrorFromErrno(err ? err : EIO));
    }
    struct stat st;
    if (stat(hive.file.c_str(), &st) == 0)
    {
        // Remembers the file just written, so that the next Refresh does not read our own change
        // back. If stat fails the old id stays, and the file is simply read again.
        hive.id = FileId::Of(st);
        hive.lastWrite = FileTimeOf(st);
    }
    hive.damaged = false;
    return ERROR_SUCCESS;
}

// Holds the hive's lock file locked for writing.
class HiveLock
{
public:
    // Creates the registry folder when needed, then waits until no other process holds the lock.
    // The lock is on a file of its own because Save replaces the hive file, and a lock on that
    // would stay with the old inode. A constructor cannot answer an error code, so ask Error()
    // before going on.
    explicit HiveLock(const std::string& hiveFile)
    {
        const std::string folder = quarnet::win::detail::ParentOf(hiveFile);
        const std::string root = quarnet::win::detail::ParentOf(folder);
        if (!quarnet::win::CreateFolderTree(CString(root)) || (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST))
        {
            m_error = errno;
            return;
        }
        // Takes off the four characters of ".reg": HKCU.reg is guarded by HKCU.lock.
        const std::string lockFile = hiveFile.substr(0, hiveFile.size() - 4) + ".lock";
        m_fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
        {
            m_error = errno;
            return;
        }
        while (flock(m_fd, LOCK_EX) != 0)
        {
            // A signal may interrupt the wait, which then starts again. After another error the
            // descriptor must become -1, as Error() and the destructor go by it.
            if (errno != EINTR)
            {
                m_error = errno;
                close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~HiveLock()
    {
        if (m_fd >= 0)
        {
            // The lock file is left in place. If it were deleted, a process already waiting on it
            // and one that creates it anew would hold locks on different files.
            flock(m_fd, LOCK_UN);
            close(m_fd);
        }
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

    LONG Error() const
    {
        return m_fd >= 0 ? ERROR_SUCCESS : static_cast<LONG>(quarnet::win::Win32ErrorFromErrno(m_error));
    }

private:
    int m_fd = -1;
    int m_error = 0;
};

// Runs change on the current state of the hive and writes the hive when it changed anything.
// change answers an error code and sets `changed`.
template <typename Change> LONG Modify(const Handle& h, Change change)
{
    // Asked at each change, so making a hive read-only also stops handles that were opened with
    // write rights before.
    if (g_readOnly[h.kind])
        return ERROR_ACCESS_DENIED;
    // The lock comes before Refresh, so that the change is made on what other processes wrote last
    // and does not overwrite it. When change answers an error it must have left the tree alone,
    // since the tree stays in memory without being saved.
    HiveLock lock(h.file);
    if (const LONG rc = lock.Error())
        return rc;
    Hive& hive = GetHive(h.kind, h.file);
    if (const LONG rc = Refresh(hive))
        return rc;
    bool changed = false;
    const LONG rc = change(hive, changed);
    if (rc != ERROR_SUCCESS || !changed)
        return rc;
    const LONG saved = Save(hive);
    if (saved != ERROR_SUCCESS)
        hive.loaded = false; // the change did not reach the file: read it again next time
    return saved;
}

// The current state of the hive behind h, read again when its file changed.
LONG ReadHive(const Handle& h, Hive*& hive)
{
    hive = &GetHive(h.kind, h.file);
    return Refresh(*hive);
}

// The key behind h in a refreshed hive; ERROR_KEY_DELETED when it is gone.
LONG ReadKey(HKEY key, REGSAM needed, Key*& out)
{
    Handle h;
    if (const LONG rc = ResolveHandle(key, h))
        return rc;
    // All the needed bits must have been granted when the key was opened. The Key handed out is
    // good only while g_mutex is held and until the next Refresh.
    if ((h.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    Hive* hive;
    if (const LONG rc = ReadHive(h, hive))
        return rc;
    out = FindPath(hive->root, h.path);
    return out ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

HKEY NewHandle(Handle h)
{
    const uintptr_t id = g_nextHandle;
    g_nextHandle += 4;
    g_handles.emplace(id, std::move(h));
    return reinterpret_cast<HKEY>(id);
}

REGSAM Granted(HiveKind kind, REGSAM desired)
{
    // MAXIMUM_ALLOWED is turned into plain rights here, so that later checks need not know it. The
    // flags for the 32-bit and 64-bit views are dropped, as both lead to the same hive.
    if (desired & MAXIMUM_ALLOWED)
        desired = g_readOnly[kind] ? KEY_READ : KEY_ALL_ACCESS;
    return desired & ~static_cast<REGSAM>(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
}

std::string_view ValueNameOf(LPCTSTR name)
{
    // Null means the value with the empty name, which is a key's default value.
    return name ? std::string_view(name) : std::string_view();
}

// Copies name into an output buffer of *size characters (NUL included); the size becomes the
// length without the NUL.
LONG PutName(const std::string& name, LPTSTR buffer, LPDWORD size)
{
    if (!buffer || !size)
        return ERROR_INVALID_PARAMETER;
    // The name "Run" needs a *size of at least 4 and sets it to 3. When the buffer is too small
    // *size is left as it was.
    if (*size < name.size() + 1)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Copies data to the caller as RegQueryValueEx does.
LONG PutData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (type)
        *type = v.type;
    const DWORD size = static_cast<DWORD>(v.data.size());
    if (!dataSize)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // Without a buffer only type and size are told, so a caller can ask first and then allocate.
    // With room for 2 bytes and a value of 4, *dataSize becomes 4, nothing is copied and the
    // answer is ERROR_MORE_DATA.
    if (!data)
    {
        *dataSize = size;
        return ERROR_SUCCESS;
    }
    if (*dataSize < size)
    {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (size)
        std::memcpy(data, v.data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}
} // namespace

// Looks for the key first and goes through Modify only when it is missing, so opening an existing
// key neither waits for the hive's lock nor writes the file.
LONG RegCreateKeyEx(HKEY key, LPCTSTR subKey, DWORD, LPTSTR, DWORD, REGSAM desired, LPSECURITY_ATTRIBUTES, PHKEY result,
                    LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard lock(g_mutex);
    Handle parent;
    if (const LONG rc = ResolveHandle(key, parent))
        return rc;
    std::vector<std::string> parts;
    const std::string_view sub = subKey ? std::string_view(subKey) : std::string_view();
    // The depth counts from the hive's root: a parent at level 510 can take 2 more names.
    // SplitPath refuses a leading '\' too; a null or empty sub-key stands for the key itself.
    if ((!sub.empty() && sub[0] == '\\') || !SplitPath(sub, parts) || parent.path.size() + parts.size() > kMaxDepth)
        return ERROR_BAD_PATHNAME;
    const REGSAM granted = Granted(parent.kind, desired);
    if (g_readOnly[parent.kind] && (granted & kWriteRights))
        return ERROR_ACCESS_DENIED;

    std::vector<std::string> full = parent.path;
    full.insert(full.end(), parts.begin(), parts.end());
    Hive* hive;
    if (const LONG rc = ReadHive(parent, hive))
        return rc;
    if (!FindPath(hive->root, parent.path))
        return ERROR_KEY_DELETED;
    bool created = false;
    if (!FindPath(hive->root, full))
    {
        // The right to create is asked only when something has to be created; a handle without it
        // can still open what exists.
        if (!(parent.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        const LONG rc = Modify(parent,
                               [&](Hive& h, bool& changed) -> LONG
                               {
                                   // Modify may have read a newer file in which the parent is
                                   // gone. Another process may also have created the key in the
                                   // meantime: created then stays false, nothing is written, and
                                   // the key counts as opened.
                                   if (!FindPath(h.root, parent.path))
                                       return ERROR_KEY_DELETED;
                                   CreatePath(h.root, full, &created);
                                   changed = created;
                                   return ERROR_SUCCESS;
                               });
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    // Keep the names as the hive spells them.
    Key* k = &hive->root;
    // Walks from the root again because Modify may have replaced the tree. The Hive itself is
    // still the same object.
    for (auto& part : full)
    {
        k = k->Child(part);
        if (!k)
            return ERROR_KEY_DELETED;
        part = k->name;
    }
    *result = NewHandle(Handle{parent.kind, parent.file, std::move(full), granted});
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY key, LPCTSTR subKey, PHKEY result)
{
    return RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, result, nullptr);
}

LONG RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard lock(g_mutex);
    Handle parent;
    if (const LONG rc = ResolveHandle(key, parent))
        return rc;
    std::vector<std::string> parts;
    const std::string_view sub = subKey ? std::string_view(subKey) : std::string_view();
    if ((!sub.empty() && sub[0] == '\\') || !SplitPath(sub, parts) || parent.path.size() + parts.size() > kMaxDepth)
        return ERROR_BAD_PATHNAME;
    const REGSAM granted = Granted(parent.kind, desired);
    if (g_readOnly[parent.kind] && (granted & kWriteRights))
        return ERROR_ACCESS_DENIED;
    HiveKind kind;
    // A predefined key without a sub-key is answered with itself. No entry is made in g_handles,
    // which fits RegCloseKey, where closing such a key does nothing.
    if (parts.empty() && PredefinedKind(key, kind))
    {
        *result = key;
        return ERROR_SUCCESS;
    }
    Hive* hive;
    if (const LONG rc = ReadHive(parent, hive))
        return rc;
    Key* k = FindPath(hive->root, parent.path);
    if (!k)
        return ERROR_KEY_DELETED;
    std::vector<std::string> full = parent.path;
    // A sub-key that is missing gives ERROR_FILE_NOT_FOUND, unlike a starting key that has gone.
    // The handle stores the hive's spelling of each name, not the caller's.
    for (const auto& part : parts)
    {
        k = k->Child(part);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        full.push_back(k->name);
    }
    *result = NewHandle(Handle{parent.kind, parent.file, std::move(full), granted});
    return ERROR_SUCCESS;
}

LONG RegOpenKey(HKEY key, LPCTSTR subKey, PHKEY result)
{
    return RegOpenKeyEx(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

LONG RegCloseKey(HKEY key)
{
    HiveKind kind;
    if (PredefinedKind(key, kind))
        return ERROR_SUCCESS;
    std::lock_guard lock(g_mutex);
    // Only the handle goes. The key stays in the hive, and other handles to it keep working.
    return g_handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, LPCTSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(g_mutex);
    Key* k;
    if (const LONG rc = ReadKey(key, KEY_QUERY_VALUE, k))
        return rc;
    const Value* v = k->FindValue(ValueNameOf(valueName));
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    return PutData(*v, type, data, dataSize);
}

LONG RegSetValueEx(HKEY key, LPCTSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    if (!data && dataSize)
        return ERROR_NOACCESS;
    const std::string_view name = ValueNameOf(valueName);
    if (name.size() > kMaxValueName)
        return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> bytes(data, data + dataSize);
    // Texts are stored with their NUL even when the caller's size leaves it out: "AB" with size 2
    // becomes 3 bytes. A list gets a second one, so "A" becomes A, 0, 0, while an empty list stays
    // a single 0. This has to come before the comparison below, or an unchanged text passed
    // without its NUL would look changed.
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
    {
        if (bytes.empty() || bytes.back() != 0)
            bytes.push_back(0);
        if (type == REG_MULTI_SZ && bytes.size() > 1 && bytes[bytes.size() - 2] != 0)
            bytes.push_back(0);
    }
    std::lock_guard lock(g_mutex);
    Handle h;
    if (const LONG rc = ResolveHandle(key, h))
        return rc;
    if (!(h.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    // A value set to what the hive holds now (read again when its file changed) changes nothing:
    // it is answered as a read is, without taking the hive's lock. Programs write settings that
    // did not change on every close.
    if (!g_readOnly[h.kind])
    {
        // A failed read is not answered here; Modify reads the hive again and reports the error. A
        // read-only hive skips this step, so that it refuses even a value that would not change.
        Hive* current = nullptr;
        if (ReadHive(h, current) == ERROR_SUCCESS)
            if (Key* k = FindPath(current->root, h.path))
                if (const Value* v = k->FindValue(name); v && v->type == type && v->data == bytes)
                    return ERROR_SUCCESS;
    }
    return Modify(h,
                  [&](Hive& hive, bool& changed) -> LONG
                  {
                      Key* k = FindPath(hive.root, h.path);
                      if (!k)
                          return ERROR_KEY_DELETED;
                      if (Value* v = k->FindValue(name))
                      {
                          // Compared before the old data is overwritten, and again under the lock:
                          // if another process has stored the same value by now, the file is not
                          // written. The name keeps the spelling it has.
                          changed = v->type != type || v->data != bytes;
                          v->type = type;
                          v->data = std::move(bytes);
                      }
                      else
                      {
                          k->values.push_back(Value{std::string(name), type, std::move(bytes)});
                          changed = true;
                      }
                      return ERROR_SUCCESS;
                  });
}

LONG RegDeleteValue(HKEY key, LPCTSTR valueName)
{
    const std::string_view name = ValueNameOf(valueName);
    std::lock_guard lock(g_mutex);
    Handle h;
    if (const LONG rc = ResolveHandle(key, h))
        return rc;
    if (!(h.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return Modify(h,
                  [&](Hive& hive, bool& changed) -> LONG
                  {
                      Key* k = FindPath(hive.root, h.path);
                      if (!k)
                          return ERROR_KEY_DELETED;
                      const std::string u = Upper(name);
                      for (auto it = k->values.begin(); it != k->values.end(); ++it)
                          if (Upper(it->name) == u)
                          {
                              // Returns at once because erase makes the iterator invalid. There is
                              // no second match to look for, as names are unique without regard to
                              // case.
                              k->values.erase(it);
                              changed = true;
                              return ERROR_SUCCESS;
                          }
                      return ERROR_FILE_NOT_FOUND;
                  });
}

LONG RegDeleteKey(HKEY key, LPCTSTR subKey)
{
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(g_mutex);
    Handle h;
    if (const LONG rc = ResolveHandle(key, h))
        return rc;
    std::vector<std::string> parts;
    const std::string_view sub(subKey);
    if ((!sub.empty() && sub[0] == '\\') || !SplitPath(sub, parts))
        return ERROR_BAD_PATHNAME;
    // With an empty sub-key this is the path of the key behind the handle, so that key itself is
    // deleted.
    std::vector<std::string> full = h.path;
    full.insert(full.end(), parts.begin(), parts.end());
    if (full.empty())
        return ERROR_ACCESS_DENIED; // a hive's root stays
    return Modify(h,
                  [&](Hive& hive, bool& changed) -> LONG
                  {
                      if (!FindPath(hive.root, h.path))
                          return ERROR_KEY_DELETED;
                      // A key is owned by its parent's map, so the parent is looked up and the
                      // last name taken from it. For "A\B" that is A and then B.
                      const std::vector<std::string> parentPath(full.begin(), full.end() - 1);
                      Key* parent = FindPath(hive.root, parentPath);
                      Key* target = parent ? parent->Child(full.back()) : nullptr;
                      if (!target)
                          return ERROR_FILE_NOT_FOUND;
                      // Only a key without sub-keys can be deleted, so a caller removes a branch
                      // from its ends inward. The key's values go with it.
                      if (!target->children.empty())
                          return ERROR_ACCESS_DENIED;
                      parent->children.erase(Upper(full.back()));
                      changed = true;
                      return ERROR_SUCCESS;
                  });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPTSTR name, LPDWORD nameSize, LPDWORD, LPTSTR keyClass, LPDWORD classSize,
                  LPFILETIME lastWriteTime)
{
    std::lock_guard lock(g_mutex);
    Key* k;
    if (const LONG rc = ReadKey(key, KEY_ENUMERATE_SUB_KEYS, k))
        return rc;
    // The index counts in the order of upper-case names. It shifts when keys come or go: after
    // deleting the key at index 0 the next one is found at 0 again.
    if (index >= k->children.size())
        return ERROR_NO_MORE_ITEMS;
    auto it = k->children.begin();
    std::advance(it, index);
    if (const LONG rc = PutName(it->second->name, name, nameSize))
        return rc;
    if (keyClass && classSize && *classSize > 0)
        keyClass[0] = '\0';
    if (classSize)
        *classSize = 0;
    if (lastWriteTime)
    {
        // ReadKey has just resolved the same handle under the same lock, so this cannot fail. Keys
        // have no time of their own; the answer is that of the hive file, and GetHive gives it
        // without a new Refresh, so it belongs to the tree that was read.
        Handle h;
        ResolveHandle(key, h);
        *lastWriteTime = GetHive(h.kind, h.file).lastWrite;
    }
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, LPTSTR valueName, LPDWORD valueNameSize, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD dataSize)
{
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(g_mutex);
    Key* k;
    if (const LONG rc = ReadKey(key, KEY_QUERY_VALUE, k))
        return rc;
    if (index >= k->values.size())
        return ERROR_NO_MORE_ITEMS;
    // Values are counted in the order in which they were added. The name is copied first, so when
    // its buffer is too small type and data are left untouched.
    const Value& v = k->values[index];
    if (const LONG rc = PutName(v.name, valueName, valueNameSize))
        return rc;
    return PutData(v, type, data, dataSize);
}

LONG RegQueryInfoKey(HKEY key, LPTSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLength,
                     LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                     LPDWORD securityDescriptorSize, LPFILETIME lastWriteTime)
{
    std::lock_guard lock(g_mutex);
    Key* k;
    if (const LONG rc = ReadKey(key, KEY_QUERY_VALUE, k))
        return rc;
    if (keyClass && classSize && *classSize > 0)
        keyClass[0] = '\0';
    if (classSize)
        *classSize = 0;
    // Name lengths are in bytes without the NUL, so a buffer for RegEnumKeyEx or RegEnumValue
    // needs one more: for a longest name of 3 bytes, 4. maxData counts the stored bytes, with the
    // NUL of a text. A key with no sub-keys or values gives 0.
    DWORD maxKey = 0, maxName = 0, maxData = 0;
    for (const auto& [upper, child] : k->children)
        maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(child->name.size()));
    for (const auto& v : k->values)
    {
        maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
        maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (subKeys)
        *subKeys = static_cast<DWORD>(k->children.size());
    if (maxSubKeyLength)
        *maxSubKeyLength = maxKey;
    if (maxClassLength)
        *maxClassLength = 0;
    if (values)
        *values = static_cast<DWORD>(k->values.size());
    if (maxValueNameLength)
        *maxValueNameLength = maxName;
    if (maxValueLength)
        *maxValueLength = maxData;
    if (securityDescriptorSize)
        *securityDescriptorSize = 0;
    if (lastWriteTime)
    {
        Handle h;
        ResolveHandle(key, h);
        *lastWriteTime = GetHive(h.kind, h.file).lastWrite;
    }
    return ERROR_SUCCESS;
}

namespace quarnet::win
{
void SetHiveReadOnly(HKEY hive, bool readOnly)
{
    HiveKind kind;
    if (!PredefinedKind(hive, kind))
        return;
    std::lock_guard lock(g_mutex);
    // Handles that are already open keep the rights they were given, but their changes are refused
    // by Modify from now on.
    g_readOnly[kind] = readOnly;
}

void ForgetRegistryCache()
{
    std::lock_guard lock(g_mutex);
    // Loses no change, as Modify has either saved it or reported an error. Open handles stay valid
    // because they hold paths; the next call through one reads its hive from the file again.
    g_hives.clear();
}
} // namespace quarnet::win
