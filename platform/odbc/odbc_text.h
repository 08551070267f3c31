// ODBC back end: UTF-8 <-> UTF-16 for the wide ODBC calls. Text crosses the
// driver as SQLWCHAR (UTF-16) so that no driver or locale code page can lose
// characters; inside the program text is UTF-8.
#pragma once

#include <sql.h>

#include <string>

namespace ferrolink::data::odbc {

using WideString = std::basic_string<SQLWCHAR>;

// Invalid UTF-8 sequences become U+FFFD.
WideString ToWide(const std::string& utf8);
// Unpaired surrogates become U+FFFD.
std::string FromWide(const SQLWCHAR* text, size_t length);
inline std::string FromWide(const WideString& text) { return FromWide(text.data(), text.size()); }

}  // namespace ferrolink::data::odbc
