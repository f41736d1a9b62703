// String lists as comma text, and the number conversions of the run-time
// library that stored texts depend on.
//
// Comma text: items separated by ",", an item that begins with a double quote
// runs to its closing quote (a doubled quote inside stands for one quote). In
// the strict form blanks belong to the items; in the loose form blanks also
// separate items and are skipped around them. An empty text has no items; a
// text that ends with a delimiter ends with an empty item.
//
// Numbers are read and written with "." as the decimal separator whatever the
// user's locale. Reading is strict: only decimal text (no hexadecimal, no
// NaN or infinity, no "," separator) is accepted; anything else raises
// EConvertError naming the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gradient.h"  // EConvertError, the run-time library's conversion error

namespace platform {

// Splits strict comma text. Raises EConvertError for a quote left open or for
// text that follows a closing quote before the next delimiter.
std::vector<std::string> SplitStrictCommaText(std::string_view text);

// Splits loose comma text (blanks, tabs and control characters also separate
// items and are skipped). Same quoting rules and errors.
std::vector<std::string> SplitCommaText(std::string_view text);

// Encloses text in double quotes, doubling every double quote inside.
std::string QuotedStr(std::string_view text);

// Joins items as strict comma text: an item holding a comma or a double quote
// (or, with quoteBlanks, a character up to and including the blank) is
// enclosed in quotes. A single empty item is written as "" so that it reads
// back as one item. SplitStrictCommaText(JoinStrictCommaText(v)) == v.
std::string JoinStrictCommaText(const std::vector<std::string>& items, bool quoteBlanks = false);

// Decimal text to a finite double ("." separator, optional sign, optional
// exponent, surrounding blanks allowed).
double TextToFloat(std::string_view text);

// Decimal text to an integer (optional sign, surrounding blanks allowed);
// out of range raises EConvertError.
int64_t TextToInt64(std::string_view text);
int32_t TextToInt(std::string_view text);

// A number as text: integral values without fraction ("-0" as "0"), other
// values in the general format with at most 15 significant digits, "." as
// decimal separator, exponent as "E" followed by the signed exponent.
// Raises EConvertError for NaN or infinity.
std::string FloatToText(double value);

}  // namespace platform
