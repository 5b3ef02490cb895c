#pragma once
// The lexer of the template language: the tokens of a template text, and the values of its
// literal tokens (quoted strings, characters, numbers).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/tmpl/value.h"

namespace lib::tmpl::detail {

enum class Tok : std::uint8_t {
  Text,
  LeftDelim,
  RightDelim,
  Space,
  Field,
  Variable,
  Dot,
  Identifier,
  String,
  RawString,
  Char,
  Number,
  Bool,
  Nil,
  Pipe,
  LeftParen,
  RightParen,
  Declare,
  Assign,
  Comma,
  // keywords
  If,
  Else,
  End,
  Range,
  With,
  Define,
  Template,
  Block,
  Break,
  Continue,
  Eof,
  Error,
};

struct Token {
  Tok type;
  std::uint32_t pos;
  std::uint32_t line;
  std::string_view text;
};

struct Lexed {
  // Ends with Eof, or with Error at the place of the fault.
  std::vector<Token> tokens;
  std::string error;  // the fault's message, for an Error token
};

// The tokens of a template text; the texts of the tokens point into `text`.
Lexed Lex(std::string_view text);

// A token as parse errors name it: <if> for a keyword, the quoted text (cut at 10 bytes) else.
std::string TokenString(const Token& t);

// The contents of a quoted literal (without its quotes), escapes resolved; false when malformed.
bool Unescape(std::string_view s, char quote, std::string& out);
// Decodes one UTF-8 sequence; returns its length, 0 when invalid.
std::size_t DecodeRune(std::string_view s, std::uint32_t* r);
// A number literal as an integer or a float value; false when it is not one.
bool ParseInteger(std::string_view text, Value* out);
bool ParseFloat(std::string_view text, Value* out);

}  // namespace lib::tmpl::detail
