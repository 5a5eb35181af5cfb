// Writes the add-in's command pictures and its ribbon description as one C++ source:
//     ribbon_resource_generator <report_ribbon.xml> <output.cpp> [<folder for the PNG files>]
// The pictures are simple drawings: 32 PNG files for the ribbon (32 x 32 for its large buttons,
// 16 x 16 for the others) and the 23 pictures of the command bar's strip (16 x 16 each, magenta
// where nothing is drawn). The source registers nothing itself; the add-in does.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Colour
{
    uint8_t r, g, b;
};

const Colour kInk{64, 64, 64}, kPaper{255, 255, 255}, kBlue{30, 100, 200}, kRed{210, 40, 40}, kGreen{40, 150, 60},
    kYellow{250, 210, 60}, kGrey{150, 150, 150}, kSky{140, 190, 240}, kOrange{240, 140, 30};

// A square picture drawn on a grid of 16 units, each unit size / 16 pixels.
class Canvas
{
public:
    explicit Canvas(int size) : size_(size), scale_(size / 16.0), rgba_(static_cast<size_t>(size) * size * 4, 0) {}

    int Size() const { return size_; }
    const std::vector<uint8_t>& Rgba() const { return rgba_; }

    void Pixel(int x, int y, Colour c)
    {
        if (x < 0 || y < 0 || x >= size_ || y >= size_)
            return;
        uint8_t* p = &rgba_[(static_cast<size_t>(y) * size_ + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
    }
    // Units x0..x1, y0..y1 (exclusive ends).
    void Fill(double x0, double y0, double x1, double y1, Colour c)
    {
        for (int y = Px(y0); y < Px(y1); ++y)
            for (int x = Px(x0); x < Px(x1); ++x)
                Pixel(x, y, c);
    }
    void Frame(double x0, double y0, double x1, double y1, Colour c)
    {
        const double t = 1.0 / scale_;
        Fill(x0, y0, x1, y0 + t, c);
        Fill(x0, y1 - t, x1, y1, c);
        Fill(x0, y0, x0 + t, y1, c);
        Fill(x1 - t, y0, x1, y1, c);
    }
    void Box(double x0, double y0, double x1, double y1, Colour fill, Colour border = kInk)
    {
        Fill(x0, y0, x1, y1, fill);
        Frame(x0, y0, x1, y1, border);
    }
    // A line of the given width in units.
    void Line(double x0, double y0, double x1, double y1, Colour c, double width = 1.0)
    {
        const double length = std::hypot(x1 - x0, y1 - y0);
        const int steps = std::max(1, static_cast<int>(length * scale_ * 2));
        const double r = width * scale_ / 2.0;
        for (int i = 0; i <= steps; ++i)
        {
            const double x = (x0 + (x1 - x0) * i / steps) * scale_, y = (y0 + (y1 - y0) * i / steps) * scale_;
            for (int py = static_cast<int>(std::floor(y - r)); py <= static_cast<int>(std::ceil(y + r)); ++py)
                for (int px = static_cast<int>(std::floor(x - r)); px <= static_cast<int>(std::ceil(x + r)); ++px)
                    if (std::hypot(px + 0.5 - x, py + 0.5 - y) <= std::max(r, 0.5))
                        Pixel(px, py, c);
        }
    }
    void Disc(double cx, double cy, double radius, Colour c)
    {
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x)
                if (std::hypot((x + 0.5) / scale_ - cx, (y + 0.5) / scale_ - cy) <= radius)
                    Pixel(x, y, c);
    }
    void Ring(double cx, double cy, double radius, double width, Colour c)
    {
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x)
            {
                const double d = std::hypot((x + 0.5) / scale_ - cx, (y + 0.5) / scale_ - cy);
                if (d <= radius && d >= radius - width)
                    Pixel(x, y, c);
            }
    }
    void Triangle(double ax, double ay, double bx, double by, double cx, double cy, Colour c)
    {
        auto side = [](double px, double py, double x0, double y0, double x1, double y1)
        { return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0); };
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x)
            {
                const double px = (x + 0.5) / scale_, py = (y + 0.5) / scale_;
                const double d1 = side(px, py, ax, ay, bx, by), d2 = side(px, py, bx, by, cx, cy),
                             d3 = side(px, py, cx, cy, ax, ay);
                const bool negative = d1 < 0 || d2 < 0 || d3<0, positive = d1> 0 || d2 > 0 || d3 > 0;
                if (!(negative && positive))
                    Pixel(x, y, c);
            }
    }

private:
    int Px(double units) const { return static_cast<int>(std::lround(units * scale_)); }

    int size_;
    double scale_;
    std::vector<uint8_t> rgba_;
};

// Pieces the pictures share.
void Page(Canvas& c, double x = 3, double y = 1)
{
    c.Box(x, y, x + 10, y + 14, kPaper, kGrey);
    for (double line = y + 3; line < y + 12; line += 2.5)
        c.Fill(x + 2, line, x + 8, line + 1, {190, 190, 190});
}
void Grid(Canvas& c, Colour header)
{
    c.Box(1, 2, 15, 14, kPaper);
    c.Fill(1, 2, 15, 5, header);
    c.Frame(1, 2, 15, 14, kInk);
    for (double x : {5.66, 10.33})
        c.Fill(x, 2, x + 1, 14, kInk);
    for (double y : {5.0, 8.0, 11.0})
        c.Fill(1, y, 15, y + 1, kInk);
}
void Thermal(Canvas& c, double x0, double y0, double x1, double y1)
{
    const Colour steps[] = {{20, 20, 120}, {120, 30, 160}, {220, 40, 60}, {250, 150, 20}, {255, 240, 120}};
    const double w = (x1 - x0) / 5;
    for (int i = 0; i < 5; ++i)
        c.Fill(x0 + w * i, y0, x0 + w * (i + 1), y1, steps[i]);
    c.Frame(x0, y0, x1, y1, kInk);
}
void Cross(Canvas& c, double x, double y, double r, Colour colour)
{
    c.Line(x - r, y - r, x + r, y + r, colour, 1.6);
    c.Line(x - r, y + r, x + r, y - r, colour, 1.6);
}
void Field(Canvas& c, Colour bar)
{
    c.Box(1, 4, 15, 12, {235, 240, 250});
    c.Fill(3, 6, 4, 10, bar);
    c.Fill(5, 7.5, 13, 8.5, kGrey);
}
void Gear(Canvas& c)
{
    for (int i = 0; i < 8; ++i)
    {
        const double a = i * 3.14159265 / 4;
        c.Line(8 + std::cos(a) * 4, 8 + std::sin(a) * 4, 8 + std::cos(a) * 6.6, 8 + std::sin(a) * 6.6, kGrey, 2.2);
    }
    c.Disc(8, 8, 5, kGrey);
    c.Disc(8, 8, 2, kPaper);
}
void Info(Canvas& c)
{
    c.Disc(8, 8, 7, kBlue);
    c.Fill(7, 7, 9, 13, kPaper);
    c.Fill(7, 3.5, 9, 5.5, kPaper);
}
void Arrow(Canvas& c, bool up)
{
    Page(c, 1, 1);
    const double tip = up ? 5 : 15, base = up ? 10 : 10;
    c.Triangle(12.5, tip, 9, base, 16, base, kBlue);
    c.Fill(11.5, up ? 10 : 5, 13.5, up ? 15 : 10, kBlue);
}
void TableWithSum(Canvas& c)
{
    Grid(c, {200, 200, 200});
    c.Fill(1, 11, 15, 14, {120, 180, 120});
    c.Frame(1, 2, 15, 14, kInk);
}

using Drawing = std::function<void(Canvas&)>;

struct Picture
{
    const char* name;
    int size;
    Drawing draw;
};

const std::vector<Picture>& RibbonPictures()
{
    static const std::vector<Picture> pictures = {
        {"section_browse.png", 32,
         [](Canvas& c)
         {
             Page(c, 1, 1);
             c.Ring(10, 9, 4, 1.4, kBlue);
             c.Line(12.5, 12, 15, 15, kBlue, 2);
         }},
        {"section_insert_break.png", 16,
         [](Canvas& c)
         {
             Page(c);
             c.Fill(1, 7.5, 15, 8.5, kBlue);
             c.Fill(10, 9, 12, 15, kGreen);
             c.Fill(8, 11, 14, 13, kGreen);
         }},
        {"section_delete.png", 16,
         [](Canvas& c)
         {
             Page(c, 1, 1);
             Cross(c, 11, 11, 3.5, kRed);
         }},
        {"section_insert_image.png", 16,
         [](Canvas& c)
         {
             Page(c, 1, 1);
             Page(c, 5, 2);
             c.Fill(7, 9, 13, 14, kSky);
         }},
        {"section_previous.png", 16, [](Canvas& c) { Arrow(c, true); }},
        {"section_next.png", 16, [](Canvas& c) { Arrow(c, false); }},
        {"document_properties_small.png", 16,
         [](Canvas& c)
         {
             Page(c);
             c.Fill(9, 9, 15, 15, kGreen);
             c.Fill(11, 10, 13, 14, kPaper);
         }},
        {"placeholder_infrared.png", 32, [](Canvas& c) { Thermal(c, 1, 2, 15, 14); }},
        {"placeholder_visual.png", 32,
         [](Canvas& c)
         {
             c.Box(1, 2, 15, 14, kSky);
             c.Disc(11, 5.5, 1.8, kYellow);
             c.Triangle(1.5, 13.5, 6, 7, 11, 13.5, kGreen);
             c.Frame(1, 2, 15, 14, kInk);
         }},
        {"placeholder_profile.png", 16,
         [](Canvas& c)
         {
             c.Box(1, 2, 15, 14, kPaper);
             c.Line(2, 11, 5, 7, kRed);
             c.Line(5, 7, 8, 9, kRed);
             c.Line(8, 9, 11, 4, kRed);
             c.Line(11, 4, 14, 8, kRed);
         }},
        {"placeholder_histogram.png", 16,
         [](Canvas& c)
         {
             c.Box(1, 2, 15, 14, kPaper);
             c.Fill(3, 9, 5, 13, kBlue);
             c.Fill(6, 5, 8, 13, kBlue);
             c.Fill(9, 7, 11, 13, kBlue);
             c.Fill(12, 10, 14, 13, kBlue);
         }},
        {"placeholder_all.png", 16,
         [](Canvas& c)
         {
             Thermal(c, 1, 1, 7.5, 7.5);
             c.Box(8.5, 1, 15, 7.5, kSky);
             c.Box(1, 8.5, 7.5, 15, kPaper);
             c.Line(2, 13, 6, 10, kRed);
             c.Box(8.5, 8.5, 15, 15, kPaper);
             c.Fill(10, 11, 11.5, 14, kBlue);
             c.Fill(12, 10, 13.5, 14, kBlue);
         }},
        {"table.png", 32,
         [](Canvas& c) {
             Grid(c, {200, 200, 200});
         }},
        {"table_image_info.png", 16, [](Canvas& c) { Grid(c, kOrange); }},
        {"table_analysis_info.png", 16, [](Canvas& c) { Grid(c, kRed); }},
        {"table_notations.png", 16, [](Canvas& c) { Grid(c, kYellow); }},
        {"field_insert.png", 32, [](Canvas& c) { Field(c, kBlue); }},
        {"field_insert_small.png", 16, [](Canvas& c) { Field(c, kBlue); }},
        {"docproperty_field_insert_small.png", 16, [](Canvas& c) { Field(c, kGreen); }},
        {"formulas.png", 16,
         [](Canvas& c)
         {
             c.Line(12, 3, 4, 3, kInk, 1.4);
             c.Line(4, 3, 9, 8, kInk, 1.4);
             c.Line(9, 8, 4, 13, kInk, 1.4);
             c.Line(4, 13, 12, 13, kInk, 1.4);
         }},
        {"notations_select.png", 16,
         [](Canvas& c)
         {
             c.Box(1, 1, 11, 11, kYellow);
             c.Fill(3, 4, 9, 5, kGrey);
             c.Fill(3, 7, 8, 8, kGrey);
             c.Ring(11, 11, 3, 1.2, kBlue);
             c.Ring(13.5, 13.5, 2.2, 1.2, kBlue);
         }},
        {"summary_table_insert.png", 32, [](Canvas& c) { TableWithSum(c); }},
        {"summary_table_insert_small.png", 16, [](Canvas& c) { TableWithSum(c); }},
        {"summary_table_update.png", 16,
         [](Canvas& c)
         {
             TableWithSum(c);
             c.Ring(11, 11, 4.5, 1.5, kGreen);
             c.Triangle(13, 5, 16, 8.5, 11.5, 8.5, kGreen);
         }},
        {"field_edit.png", 16,
         [](Canvas& c)
         {
             Field(c, kBlue);
             c.Line(6, 14, 14, 3, kOrange, 2.2);
             c.Triangle(4.5, 15.5, 5, 12.5, 7.5, 14, kInk);
         }},
        {"field_delete.png", 16,
         [](Canvas& c)
         {
             Field(c, kBlue);
             Cross(c, 11, 11, 3.5, kRed);
         }},
        {"settings.png", 32, [](Canvas& c) { Gear(c); }},
        {"about.png", 32, [](Canvas& c) { Info(c); }},
        {"about_small.png", 16, [](Canvas& c) { Info(c); }},
        {"home_page.png", 16,
         [](Canvas& c)
         {
             c.Triangle(8, 1.5, 1, 8, 15, 8, kRed);
             c.Box(3, 8, 13, 15, kPaper);
             c.Fill(7, 10, 9.5, 15, kBlue);
         }},
        // Carried for clipart kinds that have no button.
        {"PLACEHOLDER_IMAGEINFO.PNG", 32,
         [](Canvas& c)
         {
             Page(c);
             c.Fill(4, 2, 12, 4, kOrange);
         }},
        {"PLACEHOLDER_SPOTS.PNG", 32,
         [](Canvas& c)
         {
             Thermal(c, 1, 2, 15, 14);
             c.Ring(8, 8, 3, 1, kPaper);
             c.Fill(7.5, 3, 8.5, 13, kPaper);
             c.Fill(3, 7.5, 13, 8.5, kPaper);
         }},
    };
    return pictures;
}

// The command bar's strip, in image-index order.
std::vector<Drawing> StripPictures()
{
    auto ribbon = [](const char* name) -> Drawing
    {
        for (const Picture& p : RibbonPictures())
            if (std::string(p.name) == name)
                return p.draw;
        return [](Canvas&) {};
    };
    return {ribbon("section_browse.png"),
            ribbon("section_insert_break.png"),
            ribbon("section_delete.png"),
            ribbon("section_insert_image.png"),
            ribbon("section_previous.png"),
            ribbon("section_next.png"),
            ribbon("placeholder_infrared.png"),
            ribbon("placeholder_visual.png"),
            ribbon("placeholder_profile.png"),
            ribbon("placeholder_histogram.png"),
            ribbon("placeholder_all.png"),
            ribbon("table_image_info.png"),
            ribbon("table_analysis_info.png"),
            ribbon("table_notations.png"),
            ribbon("field_insert_small.png"),
            ribbon("notations_select.png"),
            ribbon("summary_table_insert_small.png"),
            ribbon("summary_table_update.png"),
            ribbon("field_edit.png"),
            ribbon("field_delete.png"),
            ribbon("settings.png"),
            ribbon("about_small.png"),
            ribbon("home_page.png")};
}

bool EncodePng(const Canvas& canvas, std::vector<uint8_t>& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info)
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length)
        {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    const int size = canvas.Size();
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
        png_write_row(png, const_cast<png_bytep>(&canvas.Rgba()[static_cast<size_t>(y) * size * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void WriteBytes(std::ostream& out, const std::string& name, const std::vector<uint8_t>& bytes)
{
    out << "const unsigned char " << name << "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i)
        out << (i % 20 == 0 ? "\n    " : " ") << static_cast<int>(bytes[i]) << ",";
    out << "\n};\n";
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <report_ribbon.xml> <output.cpp> [<png folder>]\n", argv[0]);
        return 2;
    }
    std::ifstream xmlFile(argv[1], std::ios::binary);
    if (!xmlFile)
    {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> xml((std::istreambuf_iterator<char>(xmlFile)), std::istreambuf_iterator<char>());

    std::ostringstream out;
    out << "// Written by ribbon_resource_generator from report_ribbon.xml and its drawings; do not edit.\n"
        << "#include \"skandor_addin/word/AddinResources.h\"\n\nnamespace quarnet::addin_resources\n{\nnamespace\n{\n";
    WriteBytes(out, "kRibbonXml", xml);
    const auto& pictures = RibbonPictures();
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        Canvas canvas(pictures[i].size);
        pictures[i].draw(canvas);
        std::vector<uint8_t> png;
        if (!EncodePng(canvas, png))
        {
            std::fprintf(stderr, "cannot encode %s\n", pictures[i].name);
            return 1;
        }
        WriteBytes(out, "kPicture" + std::to_string(i), png);
        if (argc > 3)
            std::ofstream(std::string(argv[3]) + "/" + pictures[i].name, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    // The strip: 0xAARRGGBB, magenta where a picture draws nothing.
    const std::vector<Drawing> strip = StripPictures();
    const int width = static_cast<int>(strip.size()) * 16;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * 16, 0xFFFF00FFu);
    for (size_t i = 0; i < strip.size(); ++i)
    {
        Canvas canvas(16);
        strip[i](canvas);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const uint8_t* p = &canvas.Rgba()[(static_cast<size_t>(y) * 16 + x) * 4];
                if (p[3] != 0)
                    pixels[static_cast<size_t>(y) * width + i * 16 + x] =
                        0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
            }
    }
    out << "const uint32_t kStrip[] = {";
    for (size_t i = 0; i < pixels.size(); ++i)
        out << (i % 8 == 0 ? "\n    " : " ") << "0x" << std::hex << pixels[i] << std::dec << "u,";
    out << "\n};\n} // namespace\n\n";
    out << "const std::vector<NamedResource>& RibbonResources()\n{\n    static const std::vector<NamedResource> "
           "resources = {\n        {\"report_ribbon.xml\", kRibbonXml, sizeof kRibbonXml},\n";
    for (size_t i = 0; i < pictures.size(); ++i)
        out << "        {\"" << pictures[i].name << "\", kPicture" << i << ", sizeof kPicture" << i << "},\n";
    out << "    };\n    return resources;\n}\n\n";
    out << "const uint32_t* ToolbarStrip(int& width, int& height)\n{\n    width = " << width
        << ";\n    height = 16;\n    return kStrip;\n}\n} // namespace quarnet::addin_resources\n";

    // Written only when it changed, so that an unchanged drawing rebuilds nothing.
    const std::string text = out.str();
    std::ifstream old(argv[2], std::ios::binary);
    const std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (previous != text)
    {
        std::ofstream file(argv[2], std::ios::binary);
        file << text;
        if (!file)
        {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
