/*
 * Pins down how file failures turn into exceptions and which text those carry. A system error code
 * is mapped to a kind, the kind and a file name are composed into a message, and the throwing
 * helpers are run to see both steps joined. Formatted errors take a separate path, as plain
 * exceptions with no kind or file name. The tables run under a trace, so a failure names its row.
 */
#include "base/io/Exception.h"

#include <gtest/gtest.h>

#include <string>

using CBase::CException;
using CBase::CFileException;
using CBase::CUtf8String;
using CBase::EFileError;

// Code 0 has a kind of its own and several different codes share the not-found kind. Codes with no
// special treatment fall back to the generic kind, which the largest 32-bit value checks at the
// far end of the range.
TEST(Exception, FileErrorFromWin32MapsCodesToKinds) {
  struct {
    uint32_t code;
    EFileError kind;
  } const cases[] = {
      {0, CBase::eFileErrorNone},         {1, CBase::eFileErrorGeneric},     {2, CBase::eFileErrorNotFound},
      {3, CBase::eFileErrorNotFound},     {5, CBase::eFileErrorGeneric},     {6, CBase::eFileErrorNotFound},
      {18, CBase::eFileErrorNotFound},    {32, CBase::eFileErrorGeneric},    {38, CBase::eFileErrorEndOfFile},
      {107, CBase::eFileErrorNotFound},   {183, CBase::eFileErrorGeneric},   {0xFFFFFFFFu, CBase::eFileErrorGeneric},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CBase::FileErrorFromWin32(c.code), c.kind);
  }
}

// An empty name takes its quotes with it, but the spaces around it may stay: not found keeps two
// blanks in a row, while end of file and the generic text close up. The none kind and a value
// outside the enumeration, 77, both get the generic text.
TEST(Exception, FileExceptionComposesItsMessage) {
  struct {
    EFileError kind;
    const char* fileName;
    const char* message;
  } const cases[] = {
      {CBase::eFileErrorNotFound, "x", "File \"x\" not found!"},
      {CBase::eFileErrorNotFound, "", "File  not found!"},
      {CBase::eFileErrorEndOfFile, "x", "End of file \"x\"!"},
      {CBase::eFileErrorEndOfFile, "", "End of file!"},
      {CBase::eFileErrorInvalid, "x", "File \"x\" is invalid!"},
      {CBase::eFileErrorInvalid, "", "File  is invalid!"},
      {CBase::eFileErrorMode, "x", "Read/write Operation on file \"x\" is not allowed by its mode!"},
      {CBase::eFileErrorMode, "", "Read/write Operation on file  is not allowed by its mode!"},
      {CBase::eFileErrorGeneric, "x", "A file error occurred (\"x\")!"},
      {CBase::eFileErrorGeneric, "", "A file error occurred!"},
      {CBase::eFileErrorNone, "", "A file error occurred!"},
      {static_cast<EFileError>(77), "C:\\a b\\c.ini", "A file error occurred (\"C:\\a b\\c.ini\")!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Both constructors must agree, so the same row is composed once from plain text and once from
    // a string object.
    const CFileException fromText(c.kind, c.fileName);
    EXPECT_STREQ(fromText.GetMessageText().GetText(), c.message);
    const CFileException fromString(c.kind, CUtf8String(c.fileName));
    EXPECT_STREQ(fromString.GetMessageText().GetText(), c.message);
    EXPECT_EQ(fromString.GetKind(), c.kind);
    EXPECT_STREQ(fromString.GetFileName().GetText(), c.fileName);
    EXPECT_EQ(fromString.GetSource(), nullptr);
    EXPECT_EQ(fromString.GetLine(), 0);
  }
  // Leaving the name out and passing a null pointer both read as an empty name. The cast selects
  // the overload that takes plain text.
  EXPECT_STREQ(CFileException(CBase::eFileErrorNotFound).GetMessageText().GetText(), "File  not found!");
  EXPECT_STREQ(CFileException(CBase::eFileErrorNotFound, static_cast<const char*>(nullptr)).GetMessageText().GetText(),
               "File  not found!");
}

TEST(Exception, FileExceptionIsCaughtAsException) {
  try {
    throw CFileException(CBase::eFileErrorEndOfFile, "data.bin");
  } catch (const CException& e) {
    // Caught by reference to the base, so the object keeps its real type and the dynamic_cast
    // below can find the kind.
    EXPECT_STREQ(e.GetMessageText().GetText(), "End of file \"data.bin\"!");
    const auto* file = dynamic_cast<const CFileException*>(&e);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetKind(), CBase::eFileErrorEndOfFile);
    return;
  }
  FAIL() << "not caught";
}

TEST(Exception, ThrowFileErrorAndThrowEndOfFileRaiseFileExceptions) {
  try {
    // The code runs through the same mapping as in the first test: 3 becomes not found, and the
    // path is then quoted in the message.
    CBase::ThrowFileError(3, CUtf8String("C:\\missing\\file.txt"));
  } catch (const CFileException& e) {
    EXPECT_EQ(e.GetKind(), CBase::eFileErrorNotFound);
    EXPECT_STREQ(e.GetFileName().GetText(), "C:\\missing\\file.txt");
    EXPECT_STREQ(e.GetMessageText().GetText(), "File \"C:\\missing\\file.txt\" not found!");
  }
  try {
    CBase::ThrowFileError(5, CUtf8String());
  } catch (const CFileException& e) {
    EXPECT_EQ(e.GetKind(), CBase::eFileErrorGeneric);
    EXPECT_STREQ(e.GetMessageText().GetText(), "A file error occurred!");
  }
  try {
    CBase::ThrowEndOfFile(CUtf8String("s"));
  } catch (const CFileException& e) {
    EXPECT_EQ(e.GetKind(), CBase::eFileErrorEndOfFile);
    EXPECT_STREQ(e.GetMessageText().GetText(), "End of file \"s\"!");
  }
}

namespace {

// Runs raise and hands back a copy of the exception it threw. The handler for the derived type has
// to stand first, because the base handler would accept a file exception too. Failures are
// recorded with ADD_FAILURE, since FAIL cannot be used in a function that returns a value; the
// empty exception at the end lets the caller go on.
CException CatchFormatted(void (*raise)()) {
  try {
    raise();
  } catch (const CFileException&) {
    ADD_FAILURE() << "a file exception";
  } catch (const CException& e) {
    return e;
  }
  ADD_FAILURE() << "nothing raised";
  return CException("");
}

}  // namespace

// Covers the formatting limit from both sides: 4094 characters pass whole and 5000 are cut to the
// first 4094. A null format gives an empty text and no crash. The lambdas capture nothing, which
// is what lets them convert to plain function pointers.
TEST(Exception, ThrowFormattedRaisesTheFormattedText) {
  struct {
    const char* name;
    void (*raise)();
    std::string message;
  } const cases[] = {
      {"arguments", [] { CBase::ThrowFormatted("Read operation on stream %s with NULL destination buffer!", "in.bin"); },
       "Read operation on stream in.bin with NULL destination buffer!"},
      {"numbers", [] { CBase::ThrowFormatted("%d-%u-%x", -1, 2u, 255u); }, "-1-2-ff"},
      {"null format", [] { CBase::ThrowFormatted(nullptr); }, ""},
      {"5000 characters cut to 4094",
       [] { CBase::ThrowFormatted("%s", std::string(5000, 'y').c_str()); }, std::string(4094, 'y')},
      {"exactly 4094 characters", [] { CBase::ThrowFormatted("%s", std::string(4094, 'z').c_str()); },
       std::string(4094, 'z')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CException e = CatchFormatted(c.raise);
    // Built from text and length together, so a wrong length fails even where the characters are
    // right.
    EXPECT_EQ(std::string(e.GetMessageText().GetText(), e.GetMessageText().GetLength()), c.message);
    EXPECT_EQ(e.GetSource(), nullptr);
    EXPECT_EQ(e.GetLine(), 0);
  }
}
