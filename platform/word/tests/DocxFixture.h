/*
 * Builds test packages and pictures in memory as byte strings, so no test here needs a binary file
 * on disk. A body passed to Docx is wrapped in a document element that declares the usual
 * namespaces, then handed to DocxRaw, which makes it the main part of a Package and returns the
 * zipped bytes. MakePng writes a whole PNG by hand, checksums included, and TinyPng calls it for a
 * fixed 2 x 2 picture. The functions share no state and are inline, because several test files
 * include the header.
 */
#pragma once
// Packages written by hand for the reader's tests: a body's WordprocessingML wrapped into a
// minimal .docx, and small PNG pictures.

#include "WordTestHelpers.h"
#include "word/Package.h"

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace quarnet::word::test
{
using Rel = std::tuple<std::string, std::string, std::string>; // id, type, target

// Takes the whole XML of the main part, so a test can pass a root without a body. The
// relationships in rels belong to word/document.xml, while the package's own list gets the one
// entry that leads to that part.
inline std::string DocxRaw(const std::string& documentXml, const std::vector<Rel>& rels = {})
{
    Package package;
    package.Put("word/document.xml", documentXml,
                "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    package.SetRelationships(
        "", {{"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
              "word/document.xml", false}});
    std::vector<Relationship> mainRels;
    for (const auto& [id, type, target] : rels)
        mainRels.push_back({id, type, target, false});
    package.SetRelationships("word/document.xml", mainRels);
    return package.ToBytes();
}

// The body is pasted in unchecked, so broken XML reaches the reader as written. Prefixes not
// declared here, such as mc or wps, must be declared inside the body.
inline std::string Docx(const std::string& body, const std::vector<Rel>& rels = {})
{
    return DocxRaw("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                   "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                   "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                   "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
                   "xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body>" +
                       body + "</w:body></w:document>",
                   rels);
}

// An RGB PNG with uncompressed (stored) deflate blocks.
inline std::string MakePng(int width, int height, const std::function<uint32_t(int, int)>& rgb)
{
    // CRC-32 bit by bit without a table. The term 0u - (c & 1u) is all ones when the low bit is
    // set and zero otherwise, so the polynomial is mixed in without a branch.
    auto crc = [](const std::string& data)
    {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : data)
        {
            c ^= b;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    auto be32 = [](uint32_t v)
    {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The length counts the data alone, but the checksum covers the type and the data.
    auto chunk = [&](const std::string& type, const std::string& data)
    { return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc(type + data)); };
    std::string raw;
    for (int y = 0; y < height; ++y)
    {
        // Each row starts with filter type 0, so its pixel bytes are taken as they are.
        raw += '\0';
        for (int x = 0; x < width; ++x)
        {
            const uint32_t c = rgb(x, y);
            raw += static_cast<char>(c >> 16);
            raw += static_cast<char>(c >> 8);
            raw += static_cast<char>(c);
        }
    }
    std::string z = "\x78\x01";
    // A stored block holds at most 65535 bytes. The test for at == 0 lets an empty picture still
    // get its one, final block.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535)
    {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        // Block header: the final flag, then the length and its complement, both low byte first.
        // For the 14 bytes of TinyPng that is 01 0E 00 F1 FF.
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
        if (last)
            break;
    }
    // Adler-32 over the uncompressed bytes, which ends the zlib stream with the high byte first.
    uint32_t a = 1, b = 0;
    for (unsigned char ch : raw)
    {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    z += be32((b << 16) | a);
    // Bit depth 8 and colour type 2 (RGB). The explicit length 5 is needed because the string
    // would otherwise end at its first zero byte.
    std::string header = be32(static_cast<uint32_t>(width)) + be32(static_cast<uint32_t>(height)) +
                         std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", z) + chunk("IEND", "");
}

inline std::string TinyPng()
{
    return MakePng(2, 2, [](int x, int y) { return (x + y) % 2 ? 0xFF0000u : 0x0000FFu; });
}
} // namespace quarnet::word::test
