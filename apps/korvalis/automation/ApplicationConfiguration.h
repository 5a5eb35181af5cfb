#pragma once
// The program's settings file: the application configuration (AppConfig) is read from
// "<product>.ini" in the program's settings folder (the common application-data folder of the
// company and product, beside "Projects" and "Logs") at the start, before anything reads it. The
// file may hold the e-mail server's password, so it is kept readable by its owner only: a missing
// file is created that way with every key commented out, and a file others could read is
// narrowed. Only a regular file is read, and the start never waits on the name: a FIFO, a device
// or a folder under it is named in the log. A link to a file elsewhere is read, but that file's
// rights are left as they are. Faults of the file (unreadable, lines not understood, numbers that
// are no numbers) are written to the system log and leave the defaults in place.

#include "win/String.h"

namespace quarnet
{
// The file's path; empty when the settings folder cannot be made.
CString GetApplicationConfigurationPath();
// Loads the file (creating the commented template when it is missing); false when it could not be
// read. Every fault is logged.
bool LoadApplicationConfiguration();
} // namespace quarnet
