#pragma once
// Walking UTF-8 text one code point at a time, shared by the text clean-up and the writer.
#include <string_view>

#include "core/text.h"

namespace pdfs {

// Calls fn with each code point of the text; a byte that does not start a whole, well-formed sequence
// is passed as U+FFFD on its own.
template <class F>
void each_code_point(std::string_view s, F&& fn) {
    for (std::size_t i = 0; i < s.size();) {
        core::Utf8Char c = core::utf8_at(s, i);
        fn(c.len ? c.cp : char32_t{0xFFFD});
        i += c.len ? c.len : 1;
    }
}

}  // namespace pdfs
