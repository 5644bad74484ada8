// Strings, numbers, file names and the exception family of the class library.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Text is bytes; the system code page is UTF-8.
using AnsiString = std::string;

// Base of the class library's exceptions. Other C++ exceptions are not part of the family, so a
// handler that catches Exception lets them pass.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : message_(std::move(message)) {}
    const AnsiString& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    AnsiString message_;
};

// A text that is not a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An operation that the object's state does not allow (an index out of range, for instance).
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// A component name that is not valid or already taken under the same owner.
class EComponentError : public Exception {
public:
    using Exception::Exception;
};

AnsiString IntToStr(int value);
AnsiString IntToStr(std::int64_t value);
// Upper-case hexadecimal with at least `digits` digits; a negative value shows its 32-bit pattern.
AnsiString IntToHex(int value, int digits);
// A sign, then decimal digits or "0x", "0X" or "$" and hexadecimal digits (at most 32 bits).
// Anything else, the empty text and blanks included, raises EConvertError.
int StrToInt(const AnsiString& text);
// "a" to "z" become "A" to "Z"; every other byte stays.
AnsiString UpperCase(const AnsiString& text);
// Where the last character of the text begins: a lead byte with as many continuation bytes as
// it announces counts as one character, any other byte alone; null for the empty text.
const char* AnsiLastChar(const AnsiString& text);
// Compares without regard to ASCII case: below 0, 0 or above 0.
int CompareText(const AnsiString& a, const AnsiString& b);
bool SameText(const AnsiString& a, const AnsiString& b);

// The directory part of a path: the text before its last "/", that "/" kept when it is the first
// character or follows another "/" (the root); the empty text when there is no "/".
AnsiString ExtractFileDir(const AnsiString& path);
// True when the path names an existing directory (a link to one included); false for "".
bool DirectoryExists(const AnsiString& path);
