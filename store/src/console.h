#pragma once
// Lines on standard output that tests and users read, one whole line at a time.
#include <string>
#include <string_view>

namespace plotnix::store {

// Writes `line` and a line feed to standard output and flushes, under a lock so lines
// from different threads never interleave.
void print_line(std::string_view line);

// `text` with every control character replaced by "?", so outside text printed on a line
// can neither break it nor send terminal control sequences.
std::string printable(std::string_view text);

}  // namespace plotnix::store
