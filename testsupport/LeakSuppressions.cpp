// Leaks inside system libraries that live as long as the process (the font library's caches,
// the message bus of the desktop) are not ours. The leak checker of the sanitizer build reads
// this list in every test program, so ctest alone runs as CI does; unused otherwise. The C
// library's newlocale loses its copy of the search path when LOCPATH is set (tests that compile
// a locale of their own set it). Qt's FreeType engine keeps the glyphs of turned text (text drawn
// at an angle, as on the side strips of folded panes) in caches it never frees.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libdbus\n"
           "leak:libglib\n"
           "leak:QFontEngineFT::loadGlyph\n"
           "leak:argz_add_sep\n"
           "leak:argz_create_sep\n"
           // The embedded Python interpreter lives until the process ends; what CPython keeps
           // for itself is only reachable from its own arenas.
           "leak:libpython3.11\n";
}
