#pragma once
// What the documents take from and leave on the clipboard: pictures in, and cut text and shapes
// out as Rich Text with their pictures, so that any program pastes them.

#include "word/Model.h"

#include <optional>
#include <string>
#include <vector>

namespace quarnet::word
{
// The clipboard's picture: an enhanced metafile when it has one, else its bitmap (as PNG);
// none when it holds neither or cannot be opened.
std::optional<PictureInfo> PictureFromClipboard();

// One piece of what is cut: text (with '\r' for paragraph ends) or a picture.
struct RtfPiece
{
    std::u16string text;
    std::optional<PictureInfo> picture;
};
std::string ToRtf(const std::vector<RtfPiece>& pieces);
// Replaces the clipboard's content with the RTF text; false when the clipboard cannot be had.
bool RtfToClipboard(const std::string& rtf);
} // namespace quarnet::word
