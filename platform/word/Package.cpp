/*
 * Unpacks a ZIP based Office package into a map of part names to bytes, lets parts, content types
 * and relationships be read and changed there, and packs the map into a new ZIP. FromFile goes
 * through FromBytes and ToFile through ToBytes, so the limits and checks of reading and the
 * rebuilding of the content types each stand in one place. The content types list is not held as a
 * part: reading splits it into defaults by extension and overrides by part name, and writing
 * composes it again. Relationships are ordinary parts, parsed and serialised on each call.
 * Failures are thrown as PackageError. Two base64 helpers for binary data in XML text stand at the
 * end.
 */
#include "word/Package.h"

#include "win/RegularFile.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace quarnet::word
{
namespace
{
const char* const kContentTypes = "[Content_Types].xml";

std::string Lower(std::string s)
{
    // std::tolower is undefined for negative values, so bytes above 127 must arrive as unsigned
    // char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Lower case, to match the keys FromBytes puts into defaults_. "word/media/A.PNG" gives "png" and
// "_rels/.rels" gives "rels".
std::string Extension(const std::string& part)
{
    const size_t slash = part.rfind('/');
    const size_t dot = part.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return Lower(part.substr(dot + 1));
}

// The relationships of "word/document.xml" are in "word/_rels/document.xml.rels"; an empty source
// stands for the package itself.
std::string RelsPartOf(const std::string& source)
{
    if (source.empty())
        return "_rels/.rels";
    const size_t slash = source.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    return folder + "_rels/" + name + ".rels";
}

// A part name as stored: relative, with '/' separators, no empty, "." or ".." segments.
bool IsPlainName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    std::istringstream in(name);
    std::string segment;
    while (std::getline(in, segment, '/'))
        if (segment.empty() || segment == "." || segment == "..")
            return false;
    // getline yields no empty segment after a final '/', so the loop above would let "word/" pass.
    return name.back() != '/';
}

// Discards instead of closing, as an archive opened for reading has nothing to write back.
struct ZipCloser
{
    void operator()(zip_t* z) const { zip_discard(z); }
};
} // namespace

// Takes all or nothing: a single unreadable, oversized, misnamed or repeated part fails the whole
// document.
Package Package::FromBytes(const std::string& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the bytes with the caller and uncopied, so they must outlive the archive, which
    // is gone when this function returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr)
        throw PackageError("The document cannot be read: out of memory.");
    zip_t* raw = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (raw == nullptr)
    {
        // A failed open leaves the source with us; after a successful one the archive owns it and
        // frees it.
        zip_source_free(source);
        throw PackageError("The file is not a Word document: it is no ZIP package or its directory is damaged.");
    }
    std::unique_ptr<zip_t, ZipCloser> archive(raw);
    Package package;
    const zip_int64_t count = zip_get_num_entries(raw, 0);
    if (count < 0 || static_cast<size_t>(count) > kMaxParts)
        throw PackageError("The document holds more parts than a document may have.");
    size_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i)
    {
        const char* rawName = zip_get_name(raw, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (rawName == nullptr)
            throw PackageError("The document's package directory is damaged.");
        std::string name = rawName;
        if (!name.empty() && name.back() == '/')
            continue; // a folder entry
        if (!IsPlainName(name))
            throw PackageError("The document holds a part with an invalid name: " + name);
        zip_file_t* file = zip_fopen_index(raw, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr)
            throw PackageError("The document's part " + name + " cannot be read (unknown compression or damaged).");
        std::string data;
        char buffer[65536];
        zip_int64_t got = 0;
        bool failed = false;
        while ((got = zip_fread(file, buffer, sizeof buffer)) > 0)
        {
            data.append(buffer, static_cast<size_t>(got));
            // Sizes are counted on the unpacked bytes as they arrive, so a part exceeds a limit by
            // at most one 65536 byte chunk before it is refused. total holds the finished parts,
            // data the current one.
            if (data.size() > kMaxPartSize || total + data.size() > kMaxTotalSize)
            {
                zip_fclose(file);
                throw PackageError("The document's part " + name + " is larger than a document part may be.");
            }
        }
        // zip_fread returns 0 at the end and a negative value on an error, such as a checksum that
        // does not match, so the reason the loop ended is kept before the file is closed.
        failed = got < 0;
        zip_fclose(file);
        if (failed)
            throw PackageError("The document's part " + name + " is damaged.");
        total += data.size();
        // A ZIP directory can list one name twice; plain assignment would silently let the later
        // entry win.
        if (package.parts_.count(name))
            throw PackageError("The document holds the part " + name + " twice.");
        package.parts_[name] = std::move(data);
    }
    // The list is split up below and then dropped from the parts. If it stayed, ToBytes would add
    // it after the fresh one and overwrite that.
    auto types = package.parts_.find(kContentTypes);
    if (types == package.parts_.end())
        throw PackageError("The document has no content types: it is no Office package.");
    pugi::xml_document xml;
    if (!xml.load_buffer(types->second.data(), types->second.size()))
        throw PackageError("The document's content types are no well-formed XML.");
    for (pugi::xml_node node : xml.document_element().children())
    {
        // pugixml does not resolve namespaces, so the tag may carry any prefix, as in
        // "ct:Override".
        const std::string tag = node.name();
        if (tag == "Default" || tag.ends_with(":Default"))
            package.defaults_[Lower(node.attribute("Extension").value())] = node.attribute("ContentType").value();
        else if (tag == "Override" || tag.ends_with(":Override"))
        {
            // The list writes "/word/document.xml" where the parts are keyed "word/document.xml".
            std::string part = node.attribute("PartName").value();
            if (!part.empty() && part.front() == '/')
                part.erase(0, 1);
            package.overrides_[part] = node.attribute("ContentType").value();
        }
    }
    package.parts_.erase(kContentTypes);
    return package;
}

Package Package::FromFile(const std::string& path)
{
    // Only a regular file is read, and the open never waits (a FIFO named like a document).
    std::string bytes;
    int error = 0;
    // The limit for all unpacked parts together also caps the packed file; FromBytes then counts
    // again while unpacking.
    if (!quarnet::win::ReadRegularFile(CString(path), kMaxTotalSize, bytes, error))
    {
        if (error == EFBIG)
            throw PackageError("The document " + path + " is larger than a document may be.");
        throw PackageError("The document " + path +
                           " cannot be opened: " + quarnet::win::RegularFileErrorText(error).GetString() + ".");
    }
    return FromBytes(bytes);
}

// An absent part and an empty one look the same here. The reference points into the package, so it
// must not be used after the part is removed.
const std::string& Package::Get(const std::string& part) const
{
    static const std::string empty;
    auto it = parts_.find(part);
    return it == parts_.end() ? empty : it->second;
}

// Replaces the part or adds it. With an empty contentType the type known so far stays in force.
void Package::Put(const std::string& part, std::string bytes, const std::string& contentType)
{
    parts_[part] = std::move(bytes);
    if (!contentType.empty())
    {
        const std::string ext = Extension(part);
        auto def = defaults_.find(ext);
        // When the extension's default already says the same, an older override has to go, because
        // ContentType would prefer it. Otherwise the part gets an override and the default stays
        // as it is for the other parts.
        if (def != defaults_.end() && def->second == contentType)
            overrides_.erase(part);
        else
            overrides_[part] = contentType;
    }
}

// Relationships that point to the part, and the part's own relationships, stay; the caller has to
// update them.
void Package::Remove(const std::string& part)
{
    parts_.erase(part);
    overrides_.erase(part);
}

// An override wins over the extension's default. The result is empty when neither is known, and
// the part need not exist.
std::string Package::ContentType(const std::string& part) const
{
    auto it = overrides_.find(part);
    if (it != overrides_.end())
        return it->second;
    auto def = defaults_.find(Extension(part));
    return def == defaults_.end() ? std::string() : def->second;
}

// A source without a relationships part has an empty list, which is no error; a part that is not
// well-formed XML throws.
std::vector<Relationship> Package::Relationships(const std::string& source) const
{
    std::vector<Relationship> result;
    const std::string& bytes = Get(RelsPartOf(source));
    if (bytes.empty())
        return result;
    pugi::xml_document xml;
    if (!xml.load_buffer(bytes.data(), bytes.size()))
        throw PackageError("The relationships of " + (source.empty() ? std::string("the package") : source) +
                           " are no well-formed XML.");
    for (pugi::xml_node node : xml.document_element().children())
    {
        Relationship rel;
        rel.id = node.attribute("Id").value();
        rel.type = node.attribute("Type").value();
        rel.target = node.attribute("Target").value();
        // An absent TargetMode means a target inside the package.
        rel.external = std::string(node.attribute("TargetMode").value()) == "External";
        // An entry without an id cannot be referred to and is left out.
        if (!rel.id.empty())
            result.push_back(std::move(rel));
    }
    return result;
}

// Writes the whole list anew, so relationships not in rels are gone. To add one, read them with
// Relationships, append and pass them all back.
void Package::SetRelationships(const std::string& source, const std::vector<Relationship>& rels)
{
    pugi::xml_document xml;
    auto decl = xml.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    auto root = xml.append_child("Relationships");
    root.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/relationships";
    for (const Relationship& rel : rels)
    {
        auto node = root.append_child("Relationship");
        node.append_attribute("Id") = rel.id.c_str();
        node.append_attribute("Type") = rel.type.c_str();
        node.append_attribute("Target") = rel.target.c_str();
        if (rel.external)
            node.append_attribute("TargetMode") = "External";
    }
    std::ostringstream out;
    xml.save(out, "", pugi::format_raw);
    Put(RelsPartOf(source), out.str(), "application/vnd.openxmlformats-package.relationships+xml");
}

// Turns a relationship's target into a part name as the package keys it. From "word/document.xml",
// "media/image1.png" gives "word/media/image1.png" and "../docProps/app.xml" gives
// "docProps/app.xml". An empty result means that the target names no part.
std::string Package::ResolveTarget(const std::string& source, const std::string& target)
{
    if (target.empty() || target.find("://") != std::string::npos)
        return {};
    std::vector<std::string> segments;
    std::string path = target;
    if (path.front() != '/')
    {
        // A relative target starts at the source's folder; for the package itself, with an empty
        // source, that is the root.
        const size_t slash = source.rfind('/');
        path = (slash == std::string::npos ? std::string() : source.substr(0, slash + 1)) + path;
    }
    std::istringstream in(path);
    std::string segment;
    while (std::getline(in, segment, '/'))
    {
        // The leading '/' of an absolute target yields an empty first segment, and skipping it
        // gives the name without a slash.
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..")
        {
            // The target climbs above the package's root.
            if (segments.empty())
                return {};
            segments.pop_back();
        }
        else
            segments.push_back(segment);
    }
    std::string result;
    for (const std::string& s : segments)
        result += (result.empty() ? "" : "/") + s;
    return result;
}

// The reverse of ResolveTarget. From "word/document.xml", "word/media/image1.png" becomes
// "media/image1.png", while "docProps/app.xml" lies outside the folder and becomes the absolute
// "/docProps/app.xml". For a source in the root the result is always absolute.
std::string Package::RelativeTarget(const std::string& source, const std::string& part)
{
    const size_t slash = source.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
    if (!folder.empty() && part.starts_with(folder))
        return part.substr(folder.size());
    return "/" + part;
}

std::string Package::ToBytes() const
{
    pugi::xml_document types;
    auto decl = types.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    auto root = types.append_child("Types");
    root.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/content-types";
    // Works on a copy, as the package is const here; emplace adds the two usual defaults only
    // where the package has none of its own.
    std::map<std::string, std::string> defaults = defaults_;
    defaults.emplace("rels", "application/vnd.openxmlformats-package.relationships+xml");
    defaults.emplace("xml", "application/xml");
    for (const auto& [ext, type] : defaults)
    {
        auto node = root.append_child("Default");
        node.append_attribute("Extension") = ext.c_str();
        node.append_attribute("ContentType") = type.c_str();
    }
    for (const auto& [part, type] : overrides_)
    {
        // An override may have come from the list that was read without its part being there.
        if (!parts_.count(part))
            continue;
        auto node = root.append_child("Override");
        node.append_attribute("PartName") = ("/" + part).c_str();
        node.append_attribute("ContentType") = type.c_str();
    }
    std::ostringstream typesText;
    types.save(typesText, "", pugi::format_raw);
    const std::string typesBytes = typesText.str();

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr)
    {
        if (buffer)
            zip_source_free(buffer);
        throw PackageError("The document cannot be written: out of memory.");
    }
    // zip_close releases the archive's hold on the buffer. This second reference keeps the
    // finished bytes readable afterwards and must be freed on every path below.
    zip_source_keep(buffer);
    auto add = [&](const std::string& name, const std::string& data)
    {
        // The data is not copied and is read only in zip_close, so typesBytes and parts_ must stay
        // unchanged until then.
        zip_source_t* s = zip_source_buffer(archive, data.data(), data.size(), 0);
        if (s == nullptr || zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0)
        {
            // zip_file_add takes the source over only when it succeeds.
            if (s)
                zip_source_free(s);
            return false;
        }
        return true;
    };
    bool ok = add(kContentTypes, typesBytes);
    for (const auto& [name, data] : parts_)
        ok = ok && add(name, data);
    // The archive is actually written in zip_close. When that fails the archive stays open and
    // still has to be discarded.
    if (!ok || zip_close(archive) < 0)
    {
        if (ok)
            zip_discard(archive);
        else
            zip_discard(archive);
        zip_source_free(buffer);
        throw PackageError("The document cannot be written.");
    }
    std::string bytes;
    if (zip_source_open(buffer) == 0)
    {
        char chunk[65536];
        zip_int64_t got = 0;
        while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, static_cast<size_t>(got));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    if (bytes.empty())
        throw PackageError("The document cannot be written.");
    return bytes;
}

// Writes a neighbouring file and renames it over the target, so a save that fails midway leaves
// the earlier document as it was.
void Package::ToFile(const std::string& path) const
{
    // Packing comes first: if it throws, no file has been touched.
    const std::string bytes = ToBytes();
    const std::string temporary = path + ".saving~";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // The explicit flush brings out a late write error, such as a full disk, which the
        // stream's destructor would swallow.
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
        {
            out.close();
            ::unlink(temporary.c_str());
            throw PackageError("The document cannot be saved as " + path + ".");
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        throw PackageError("The document cannot be saved as " + path + ".");
    }
}

namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64Encode(const std::string& bytes)
{
    std::string out;
    // Four characters for each three bytes begun: 2 bytes reserve 4, 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        // Three bytes form a 24-bit number that is cut into four 6-bit indices. "Ma" is 0x4D6100,
        // giving 19, 22 and 4, so "TWE" and one '=' for the missing third byte.
        uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// Collects six bits per character and emits a byte once eight are there. For "TWE=", 19 and 22
// make 1238; shifted right by 4 that is 77, 'M'. Adding 4 leaves ten bits, whose upper eight are
// 97, 'a'.
std::string Base64Decode(const std::string& text)
{
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    bool ended = false;
    for (char c : text)
    {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        if (c == '=')
        {
            ended = true;
            continue;
        }
        // strchr also finds the terminating zero, so a zero character would pass as index 64
        // without this test.
        const char* p = c ? std::strchr(kAlphabet, c) : nullptr;
        if (p == nullptr || ended)
            throw PackageError("A binary field of the document is no base64 text.");
        // Old bits run out at the top of the unsigned value harmlessly, since fewer than 14 are
        // ever needed.
        acc = (acc << 6) | static_cast<uint32_t>(p - kAlphabet);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // Fewer than eight bits can be left over; they are dropped, so text without its '=' decodes to
    // the same bytes.
    return out;
}
} // namespace quarnet::word
