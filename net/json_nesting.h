#ifndef NET_JSON_NESTING_H_
#define NET_JSON_NESTING_H_

#include <cstddef>

// The deepest nesting of arrays and objects a response document may have. RapidJSON parses and
// frees a document recursively, so a deeply nested one would overflow the stack.
inline constexpr int kMaxJsonNesting = 64;

// False when the JSON text nests arrays and objects deeper than `max_depth` anywhere before a
// point where a parser would have stopped anyway. Brackets inside strings do not count. Any thread.
bool JsonNestingWithin(const char* text, size_t size, int max_depth);

#endif  // NET_JSON_NESTING_H_
