#pragma once
// An Open Packaging Conventions package (the ZIP container of .docx and .dotx files): its parts
// by name, their content types and the relationships between them.
//
// Reading checks what a hostile file could abuse: the container must be a ZIP archive, part
// names must be plain relative paths, and each part and the whole package are held to size caps
// (a part that inflates past its cap is refused, never read in full). Failures are thrown as
// PackageError with a text for the user.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarnet::word
{
class PackageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One relationship of a part: its id, type (a URI) and target (relative to the source part's
// folder, or an outside address when external).
struct Relationship
{
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};

class Package
{
public:
    // Caps of what a package may hold.
    static constexpr size_t kMaxPartSize = 64u << 20;
    static constexpr size_t kMaxTotalSize = 256u << 20;
    static constexpr size_t kMaxParts = 4096;

    // Throws PackageError when the bytes are no ZIP archive, a part is damaged or over a cap.
    static Package FromBytes(const std::string& bytes);
    static Package FromFile(const std::string& path);

    std::string ToBytes() const;
    // Written to a temporary file beside the target and renamed over it, so a failed save leaves
    // the old file whole.
    void ToFile(const std::string& path) const;

    bool Has(const std::string& part) const { return parts_.count(part) != 0; }
    // Empty when there is no such part.
    const std::string& Get(const std::string& part) const;
    // content type "" keeps the one registered (or, for a new part, takes the extension's).
    void Put(const std::string& part, std::string bytes, const std::string& contentType = {});
    void Remove(const std::string& part);
    const std::map<std::string, std::string>& Parts() const { return parts_; }
    std::string ContentType(const std::string& part) const;

    // Relationships of a part ("" for the package's own).
    std::vector<Relationship> Relationships(const std::string& source) const;
    void SetRelationships(const std::string& source, const std::vector<Relationship>& rels);
    // The part a relationship of source points to (resolved and normalised); "" for an
    // external target or one that leaves the package.
    static std::string ResolveTarget(const std::string& source, const std::string& target);
    // The target text of part as seen from source's folder.
    static std::string RelativeTarget(const std::string& source, const std::string& part);

private:
    std::map<std::string, std::string> parts_; // names without a leading '/'
    std::map<std::string, std::string> overrides_;
    std::map<std::string, std::string> defaults_; // extension to content type
};

// Base64 of the binary data fields of the documents.
std::string Base64Encode(const std::string& bytes);
// Whitespace is skipped; throws PackageError on other text that is not base64.
std::string Base64Decode(const std::string& text);
} // namespace quarnet::word
