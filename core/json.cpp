/*
 * Writes Json values as text in the fixed layout the header describes, and wraps parsing and a
 * truthiness test. write walks the value recursively, carrying the depth for indentation. An
 * indent of -1 gives the compact form, with ", " between members and no line breaks. Any other
 * indent starts each member on a new line of depth × indent spaces, with a bare "," before it.
 * write_string escapes every character outside ASCII, and json_parse turns the library's
 * exceptions into core::Error.
 */
#include "core/json.h"

#include <cmath>

#include "core/error.h"
#include "core/numbers.h"
#include "core/text.h"

namespace core {
namespace {

void write_string(std::string& out, const std::string& s) {
    out += '"';
    // Decode UTF-8 so that each character outside ASCII becomes one \u escape (two for a surrogate pair).
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20)
                        out += strf("\\u%04x", c);
                    else
                        out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // A byte that starts no well-formed character stands for the replacement character.
        Utf8Char ch = utf8_at(s, i);
        // A malformed byte becomes U+FFFD and the loop moves on by one byte, so it always makes
        // progress.
        unsigned cp = ch.len ? static_cast<unsigned>(ch.cp) : 0xFFFDu;
        i += ch.len ? ch.len : 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += strf("\\u%04x\\u%04x", 0xd800 + (cp >> 10), 0xdc00 + (cp & 0x3ff));
        } else {
            out += strf("\\u%04x", cp);
        }
    }
    out += '"';
}

void write(std::string& out, const Json& v, int indent, const std::string& eol, int depth) {
    // In the compact form this writes nothing at all.
    auto newline = [&](int d) {
        if (indent < 0) return;
        out += eol;
        out.append(static_cast<size_t>(d * indent), ' ');
    };
    const char* sep = indent < 0 ? ", " : ",";
    switch (v.type()) {
        case Json::value_t::object: {
            // Empty containers stay on one line even when indented.
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, member] : v.items()) {
                if (!first) out += sep;
                first = false;
                newline(depth + 1);
                write_string(out, key);
                // The key separator is ": " in both forms.
                out += ": ";
                write(out, member, indent, eol, depth + 1);
            }
            newline(depth);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (v.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& element : v) {
                if (!first) out += sep;
                first = false;
                newline(depth + 1);
                write(out, element, indent, eol, depth + 1);
            }
            newline(depth);
            out += ']';
            return;
        }
        case Json::value_t::string:
            write_string(out, v.get_ref<const std::string&>());
            return;
        case Json::value_t::number_float: {
            // JSON has no infinity or not-a-number; write them as null rather than invalid text.
            double d = v.get<double>();
            // Finite reals go through real_text for their short form.
            out += std::isfinite(d) ? real_text(d) : "null";
            return;
        }
        default:
            out += v.dump();  // null, booleans and integers
    }
}

}  // namespace

std::string json_compact(const Json& value) {
    std::string out;
    write(out, value, -1, "", 0);
    return out;
}

std::string json_indented(const Json& value, int indent, const std::string& eol) {
    std::string out;
    write(out, value, indent, eol, 0);
    return out;
}

Json json_parse(const std::string& text) {
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw Error(strf("The reply is not JSON: %s", e.what()));
    } catch (const Json::out_of_range&) {
        // Valid JSON to the letter, but a number such as 1e400 has no double to hold it.
        throw Error("The reply holds a number too large to read.");
    } catch (const Json::exception& e) {
        throw Error(strf("The reply could not be read as JSON: %s", e.what()));
    }
}

// Anything that is not an object, and any missing member, counts as false.
bool json_truthy(const Json& object, const char* member) {
    if (!object.is_object()) return false;
    auto it = object.find(member);
    if (it == object.end()) return false;
    const Json& v = *it;
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    // Numbers are compared as doubles, so 0, 0.0 and -0.0 are all false.
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return true;
}

}  // namespace core
