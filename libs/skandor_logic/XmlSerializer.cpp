/*
 * Turns a persistent object into XML text and back by way of a stream in memory. Serialize lets
 * the object save itself into the stream and WriteRecords copies the records as elements under a
 * "skandor" root; Deserialize has ReadRecords rebuild such a stream from the elements and the
 * object load from it. A record becomes an element with its name and one child whose tag tells the
 * kind of the value, so the writer and the reader must agree on the tags. The object is loaded
 * only after the whole text has been converted, so a malformed text does not touch it.
 */
#include "skandor_logic/XmlSerializer.h"

#include "basalt/Persistent.h"
#include "basalt/StreamMemory.h"
#include "win/Exception.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// Deeper nesting than any object writes is refused before it costs stack.
constexpr int kMaxDepth = 64;

// These words are part of the text format: ReadRecords compares with the same ones, and changing
// one here makes texts written earlier unreadable. Composites are missing because WriteRecords
// handles them before it asks; a kind not listed is written as "nothing".
const char* KindName(int kind)
{
    switch (kind)
    {
    case IStream::e_Bool:
        return "bool";
    case IStream::e_Int:
        return "int";
    case IStream::e_Double:
        return "double";
    case IStream::e_String:
        return "string";
    case IStream::e_Binary:
        return "binary";
    default:
        return "nothing";
    }
}

// The records of the current composite (or of the stream's top level) as elements of parent.
void WriteRecords(IIStream& in, pugi::xml_node parent, int depth)
{
    CString name;
    while (in.BeginRecordIn(name))
    {
        pugi::xml_node record = parent.append_child("record");
        record.append_attribute("name").set_value(name.GetString());
        int kind = 0;
        const void* data = nullptr;
        int length = 0;
        in.ReadValue(kind, data, length);
        if (kind == IStream::e_Composite)
        {
            // The top level is depth 0, so 64 composites inside one another pass and the 65th
            // throws. ReadRecords has the same limit, so what is written here is not refused there
            // for its depth. Serialize does not catch this exception; its caller gets it.
            if (depth >= kMaxDepth)
                AfxThrowArchiveException(CArchiveException::badIndex);
            WriteRecords(in, record.append_child("composite"), depth + 1);
            continue;
        }
        pugi::xml_node value = record.append_child(KindName(kind));
        const auto* bytes = static_cast<const unsigned char*>(data);
        switch (kind)
        {
        case IStream::e_Bool:
        case IStream::e_Int:
        {
            int32_t number = 0;
            // Copied instead of read through a cast pointer, since the stream's bytes need not be
            // aligned for a number.
            std::memcpy(&number, bytes, sizeof number);
            value.text().set(std::to_string(number).c_str());
            break;
        }
        case IStream::e_Double:
        {
            double number = 0;
            std::memcpy(&number, bytes, sizeof number);
            char text[64];
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // double, so 0.1 becomes "0.1" and nothing is lost. It adds no terminating zero, hence
            // the string built from the range.
            const auto end = std::to_chars(text, text + sizeof text, number);
            value.text().set(std::string(text, end.ptr).c_str());
            break;
        }
        case IStream::e_String:
            // The length may count a terminating zero, as ReadRecords does when it writes a
            // string; strnlen stops at the first zero and never goes past the length.
            value.text().set(length > 0 ? std::string(reinterpret_cast<const char*>(bytes),
                                                      strnlen(reinterpret_cast<const char*>(bytes), size_t(length)))
                                              .c_str()
                                        : "");
            break;
        case IStream::e_Binary:
        {
            static const char digits[] = "0123456789abcdef";
            std::string hex;
            hex.reserve(size_t(length) * 2);
            for (int i = 0; i < length; ++i)
            {
                // High half first: the byte 0xa5 becomes "a5".
                hex += digits[bytes[i] >> 4];
                hex += digits[bytes[i] & 15];
            }
            value.text().set(hex.c_str());
            break;
        }
        default:
            break;
        }
    }
}

// Reads a number only if it uses up the whole text: "12x" and an empty text fail, and so does a
// number too large for T. from_chars ignores the locale, so the decimal separator is a point on
// any system, as to_chars writes it.
template <class T> bool ParseWhole(const char* text, T& value)
{
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end;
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

// The record elements under parent as items of the stream; false at the first malformed one.
bool ReadRecords(pugi::xml_node parent, IOStream& out, int depth)
{
    for (pugi::xml_node record : parent.children())
    {
        // The parser keeps text made only of whitespace as nodes, so line breaks between records
        // turn up here and are passed over.
        if (record.type() != pugi::node_element)
            continue;
        const pugi::xml_attribute name = record.attribute("name");
        if (std::strcmp(record.name(), "record") != 0 || !name)
            return false;
        pugi::xml_node value = record.first_child();
        // The first child element is the value; whitespace before it is skipped in the same way.
        while (value && value.type() != pugi::node_element)
            value = value.next_sibling();
        if (!value)
            return false;
        // Records go out as they are read, so a false further on leaves the stream half written,
        // even inside an open composite; Deserialize then throws the stream away.
        out.BeginRecordOut(name.value());
        const std::string kind = value.name();
        const char* text = value.child_value();
        if (kind == "composite")
        {
            if (depth >= kMaxDepth)
                return false;
            out.BeginCompositeOut();
            if (!ReadRecords(value, out, depth + 1))
                return false;
            out.EndCompositeOut();
        }
        else if (kind == "int" || kind == "bool")
        {
            // Bools share the 32-bit form of ints, as in WriteRecords. A number outside that
            // range, such as 2147483648, is refused.
            int32_t number = 0;
            if (!ParseWhole(text, number))
                return false;
            out.WriteValue(kind == "int" ? IStream::e_Int : IStream::e_Bool, &number, sizeof number, 0);
        }
        else if (kind == "double")
        {
            double number = 0;
            if (!ParseWhole(text, number))
                return false;
            out.WriteValue(IStream::e_Double, &number, sizeof number, 0);
        }
        else if (kind == "string")
            out.WriteValue(IStream::e_String, text, int(std::strlen(text)) + 1, 0);
        else if (kind == "binary")
        {
            const size_t length = std::strlen(text);
            // Two digits make a byte, so an odd length is malformed; an empty text is a value of
            // no bytes.
            if (length % 2 != 0)
                return false;
            std::vector<unsigned char> bytes(length / 2);
            for (size_t i = 0; i < bytes.size(); ++i)
            {
                const int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
                if (high < 0 || low < 0)
                    return false;
                // "a5" gives 10 * 16 + 5 = 165.
                bytes[i] = static_cast<unsigned char>(high * 16 + low);
            }
            out.WriteValue(IStream::e_Binary, bytes.data(), int(bytes.size()), IOStream::e_PackNone);
        }
        else if (kind == "nothing")
            out.WriteValue(IStream::e_Nothing, nullptr, 0, 0);
        else
            return false;
    }
    return true;
}
} // namespace

CString CXmlSerializer::Serialize(const IPersistent& object)
{
    CStreamMemory items;
    object.Save(&items);
    // Saving leaves the stream at its end; the records are read from the start.
    items.SeekBegin();
    pugi::xml_document document;
    WriteRecords(items, document.append_child("skandor"), 0);
    std::ostringstream text;
    // Raw output adds no indentation or line breaks, and no declaration precedes the root.
    document.save(text, "", pugi::format_raw | pugi::format_no_declaration);
    return CString(text.str().c_str());
}

bool CXmlSerializer::Deserialize(const CString& xml, IPersistent& object)
{
    pugi::xml_document document;
    // No end-of-line or whitespace normalisation: texts keep every character they were written with.
    if (!document.load_buffer(xml.GetString(), size_t(xml.GetLength()),
                              pugi::parse_minimal | pugi::parse_escapes | pugi::parse_ws_pcdata))
        return false;
    const pugi::xml_node root = document.document_element();
    // Any other root tag means the text was not written by Serialize.
    if (std::strcmp(root.name(), "skandor") != 0)
        return false;
    try
    {
        CStreamMemory items;
        if (!ReadRecords(root, items, 0))
            return false;
        items.SeekBegin();
        // The object is first touched here. If loading raises a CException midway the answer is
        // false, and what was loaded until then stays in the object, so the caller should not use
        // its contents after a false.
        object.LoadKnown(&items);
        return true;
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
}
} // namespace quarnet
