#pragma once
// Printing. This system has one printer, which writes each print job as a PDF file: a printer device
// context draws each page into a page-sized picture at the printer's resolution with the same GDI rules as
// every other device context, and EndPage adds that picture as a page of the PDF file that StartDoc opened.
//
// Where the file goes: DOCINFO::lpszOutput when given, else the output (port) the printer context was made
// with (the print dialog's file), else a new file named after the document in the user's documents folder.

#include "gdi/Gdi.h"

#include <string>
#include <vector>

#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// DEVMODE fields that say which members are set.
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_COPIES 0x00000100L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_YRESOLUTION 0x00002000L

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2

#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11

#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2

#define DM_SPECVERSION 0x0401

// The printer's settings as Windows hands them around (one movable memory block each in print dialogs).
struct DEVMODE
{
    char dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength; // tenths of a millimetre
    short dmPaperWidth;  // tenths of a millimetre
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality; // dots per inch when positive
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    char dmFormName[CCHFORMNAME];
};
typedef DEVMODE* LPDEVMODE;

// Driver, device and output names, each a zero-ended text at its offset (in characters) from the start.
struct DEVNAMES
{
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
};
typedef DEVNAMES* LPDEVNAMES;
#define DN_DEFAULTPRN 0x0001

struct DOCINFO
{
    int cbSize = sizeof(DOCINFO);
    LPCTSTR lpszDocName = nullptr;
    LPCTSTR lpszOutput = nullptr;
    LPCTSTR lpszDatatype = nullptr;
    DWORD fwType = 0;
};
typedef DOCINFO* LPDOCINFO;

#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)

// A printer context for the device (null or "PDF"): the driver is ignored, the output names the file,
// pdm gives paper, orientation and resolution. Null for a device this system does not have.
HDC CreateDC(LPCTSTR lpszDriver, LPCTSTR lpszDevice, LPCTSTR lpszOutput, const DEVMODE* pdm);
// A print job: StartDoc answers a job number (> 0) or SP_ERROR; pages go between StartPage and EndPage
// (> 0 on success, SP_ERROR otherwise); EndDoc closes the file, AbortDoc removes it.
int StartDoc(HDC hdc, const DOCINFO* lpdi);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);

namespace quarnet::gdi
{
// The device name of the one printer.
inline constexpr const char* kPdfPrinterName = "PDF";

struct PrinterSettings
{
    std::string device = kPdfPrinterName;
    std::string output;     // file of the next job; empty: the default (see above)
    int paperWidth = 2100;  // tenths of a millimetre, portrait
    int paperLength = 2970; // tenths of a millimetre, portrait
    short paperSize = DMPAPER_A4;
    bool landscape = false;
    int dpi = 300;
    int copies = 1;
};

// The printers this system has, the default first.
std::vector<std::string> PrinterNames();
// Settings from a DEVMODE over the defaults (unset or out-of-range fields keep the default).
PrinterSettings SettingsFromDevMode(const DEVMODE* pdm);
void FillDevMode(const PrinterSettings& settings, DEVMODE& dm);
// A printer context with the settings; null when the device is not this system's printer.
HDC CreatePrinterDC(const PrinterSettings& settings);
// Whether a context is a printer context.
bool IsPrinterDC(HDC hdc);
// The file the context's current or last job writes (empty before the first StartDoc).
std::string PrinterOutputPath(HDC hdc);
// Pages finished (EndPage) in the current or last job.
int PrinterPagesWritten(HDC hdc);
// The file a job for a document goes to when nothing else names one: "<documents>/<name>.pdf", with
// " (2)", " (3)" ... added when that file exists; characters that cannot be in a file name become '_'.
std::string DefaultPrintFileFor(const std::string& docName);
} // namespace quarnet::gdi
