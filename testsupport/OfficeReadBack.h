#pragma once
// Reading a report back as another word processor shows it: the document converted to PDF by
// LibreOffice, its text taken out by pdftotext and its pictures counted by pdfimages, so that a
// test checks what the report holds (values, rows, pictures), not only that a file came out.

#include <string>

namespace quarnet::test
{
// Whether soffice, pdftotext and pdfimages are installed.
bool OfficeReadBackToolsPresent();
// The document (a .docx) converted into a PDF beside it, with a LibreOffice profile of its own in
// that folder; the PDF's path, empty when the conversion failed.
std::string ConvertToPdf(const std::string& document);
// The PDF's text as pdftotext lays it out (pages first to last; 0 for all); empty on failure.
std::string PdfText(const std::string& pdf, int first = 0, int last = 0);
// How many pictures the PDF's pages show (pdfimages' list, masks not counted); -1 on failure.
int PdfPictureCount(const std::string& pdf);
} // namespace quarnet::test
