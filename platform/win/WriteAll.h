#pragma once
// Writing a whole buffer to a file descriptor, and copying all one descriptor reads into another.
// One write may take only part of what it is given (a pipe, a socket, a signal arriving), so the
// rest is written again until every byte is out.

#include <cstddef>

namespace quarnet::win
{
// Writes every byte to a file or a pipe; 0, or the errno value of the failure (ENOSPC when the
// system takes nothing). Interrupted writes go on.
int WriteAll(int fd, const void* data, size_t size);
// WriteAll for a socket: a peer that went away is a failure (EPIPE), never a signal that ends the
// program.
int SendAll(int fd, const void* data, size_t size);
// Writes all that from reads, to its end, into to (as WriteAll writes); 0, or the errno value of
// the first read or write that failed. Interrupted reads go on.
int CopyAll(int from, int to);
} // namespace quarnet::win
