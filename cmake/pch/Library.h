// The standard headers that most of the system's sources include, parsed once for all libraries.
// Only the standard library: a header of our own here would hide a missing include.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
