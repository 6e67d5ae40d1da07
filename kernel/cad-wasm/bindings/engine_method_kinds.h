// The argument kinds the rows of engine_methods.inc name. They are tags only: the binding layer
// maps each to the type that crosses from JavaScript and the native table check to an empty value.
#pragma once

namespace engine_arg {
struct text;      // text, read as the binding's string
struct utf8;      // large text, copied from the page's UTF-8 bytes
struct bytes;     // a byte array
struct real;      // a number
struct int32;     // a whole number
struct uint32;    // a whole number that is never negative
struct id64;      // a 64-bit id
struct flag;      // true or false
struct flags16;   // a bit set clamped to 16 bits
struct opt_real;  // a number that may be left out (last arguments only)
}  // namespace engine_arg
