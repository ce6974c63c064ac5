/*
 * Checks the path text functions against tables of literal paths: adding and removing a trailing
 * separator, turning slashes, and splitting into folder, name, extension and base name. One split
 * table feeds the pointer, buffer and string forms, so all of them must agree on where a path
 * divides. Further tests cover short buffers, null arguments and a string used as both path and
 * destination.
 */
#include "base/text/PathText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/text/Utf8String.h"
#include "testing/TestSupport.h"

namespace {

using CBase::CUtf8String;

// Uses the stored length, so a wrong length shows even if the text looks right up to its
// terminator.
std::string Text(const CUtf8String& string) { return std::string(string.GetText(), string.GetLength()); }

// A path that already ends in '\', '/' or ':' stays as it is, and so does an empty one. String and
// buffer forms share the rows because they must follow the same rule.
TEST(PathText, AddTrailingSeparator) {
  struct {
    const char* path;
    const char* expected;
  } const rows[] = {
      {"C:\\Games", "C:\\Games\\"},
      {"C:\\Games\\", "C:\\Games\\"},
      {"C:\\Games/", "C:\\Games/"},
      {"C:", "C:"},  // a drive prefix needs no separator
      {"", ""},
      {"a", "a\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    CUtf8String string(row.path);
    // Compares addresses: the result is the argument itself, not a changed copy.
    EXPECT_EQ(&string, &CBase::AddTrailingSeparator(string));
    EXPECT_EQ(row.expected, Text(string));

    char buffer[64];
    std::strcpy(buffer, row.path);
    EXPECT_EQ(buffer, CBase::AddTrailingSeparator(buffer, sizeof buffer));
    EXPECT_STREQ(row.expected, buffer);
  }
}

// The text has 8 characters, so a separator and a terminator need a size of 10. With 9 only the
// present terminator fits, and the text must stay unchanged, not be cut.
TEST(PathText, AddTrailingSeparatorInABufferNeedsRoomForTwo) {
  struct {
    uint32_t size;
    const char* expected;
  } const rows[] = {
      {9, "C:\\Games"},    // 8 + 2 is more than 9
      {10, "C:\\Games\\"},
      {8, "C:\\Games"},    // no terminator inside the size: left alone
      {0, "C:\\Games"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // Nine bytes include the terminator, which puts it at index 8, just outside the size of the
    // third row.
    std::memcpy(buffer, "C:\\Games", 9);
    CBase::AddTrailingSeparator(buffer, row.size);
    EXPECT_STREQ(row.expected, buffer);
    // Index 10 is the first byte past the largest size in the table.
    EXPECT_EQ('#', buffer[10]);
  }
  EXPECT_EQ(nullptr, CBase::AddTrailingSeparator(nullptr, 10));
}

// A drive root gets no special treatment: "C:\" becomes "C:", and a lone separator becomes an
// empty text.
TEST(PathText, RemoveTrailingSeparator) {
  struct {
    const char* path;
    const char* expected;
  } const rows[] = {
      {"a\\\\", "a\\"},  // only one separator goes
      {"a/", "a"},
      {"C:\\", "C:"},
      {"C:", "C:"},  // ':' stays
      {"a", "a"},
      {"\\", ""},
      {"", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    CUtf8String string(row.path);
    EXPECT_EQ(&string, &CBase::RemoveTrailingSeparator(string));
    EXPECT_EQ(row.expected, Text(string));
  }
}

TEST(PathText, ToBackslashes) {
  CUtf8String string("C:/a/b\\c/");
  EXPECT_EQ("C:\\a\\b\\c\\", Text(CBase::ToBackslashes(string)));

  char text[] = "/x//y";
  // Each slash is turned by itself, so doubled ones stay doubled and the length never changes.
  EXPECT_STREQ("\\x\\\\y", CBase::ToBackslashes(text));
  // The cast selects the char* form, since a bare nullptr has no type to choose by.
  EXPECT_EQ(nullptr, CBase::ToBackslashes(static_cast<char*>(nullptr)));
}

// In each row folder and name join to the path, and base name and extension join to the name. New
// rows must keep this.
struct SSplitCase {
  const char* path;
  const char* folder;
  const char* name;
  const char* extension;
  const char* baseName;
};

// Only the last dot of the name starts the extension, so "file.tar.gz" keeps "file.tar" as base
// name. The extension includes its dot, even when nothing follows it, as in "a.".
const SSplitCase kSplits[] = {
    {"C:\\a\\b.txt", "C:\\a\\", "b.txt", ".txt", "b"},
    {"C:\\a.b\\c", "C:\\a.b\\", "c", "", "c"},  // a dot in a folder is no extension
    {"dir/file.tar.gz", "dir/", "file.tar.gz", ".gz", "file.tar"},
    {".ini", "", ".ini", ".ini", ""},
    {"C:x.txt", "C:", "x.txt", ".txt", "x"},
    {"b.txt", "", "b.txt", ".txt", "b"},
    {"dir\\", "dir\\", "", "", ""},
    {"a.", "", "a.", ".", "a"},
    {"", "", "", "", ""},
    {"\\\\server\\share\\f.x", "\\\\server\\share\\", "f.x", ".x", "f"},
};

TEST(PathText, SplitPathNarrowAndWide) {
  for (const auto& row : kSplits) {
    SCOPED_TRACE(row.path);
    const char* name = nullptr;
    const char* extension = nullptr;
    CBase::SplitPath(row.path, &name, &extension);
    // The outputs point into the path itself.
    EXPECT_EQ(row.path + std::strlen(row.folder), name);
    EXPECT_STREQ(row.name, name);
    // A missing extension is a pointer to the terminator of the path, not null, because
    // EXPECT_STREQ tells null from an empty text.
    EXPECT_STREQ(row.extension, extension);

    const std::wstring wide = Testing::Widen(row.path);
    const wchar_t* wideName = nullptr;
    const wchar_t* wideExtension = nullptr;
    CBase::SplitPath(wide.c_str(), &wideName, &wideExtension);
    EXPECT_EQ(Testing::Widen(row.name), wideName);
    EXPECT_EQ(Testing::Widen(row.extension), wideExtension);
  }
}

TEST(PathText, SplitPathOutputsAreOptional) {
  const char* path = "d\\f.e";
  const char* extension = nullptr;
  CBase::SplitPath(path, nullptr, &extension);
  EXPECT_STREQ(".e", extension);
  const char* name = nullptr;
  CBase::SplitPath(path, &name, nullptr);
  EXPECT_STREQ("f.e", name);
  // With no output requested there is nothing to compare, so this only has to return.
  CBase::SplitPath(path, static_cast<const char**>(nullptr), nullptr);

  // Set to a value first, so it shows that a null path writes null to both outputs and does not
  // just leave them alone.
  name = extension = "set";
  CBase::SplitPath(static_cast<const char*>(nullptr), &name, &extension);
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(nullptr, extension);

  const wchar_t* wideName = L"set";
  CBase::SplitPath(static_cast<const wchar_t*>(nullptr), &wideName, nullptr);
  EXPECT_EQ(nullptr, wideName);
}

// The four calls share one destination without clearing it, so each has to replace the text of the
// one before, including with an empty part.
TEST(PathText, DestinationForms) {
  for (const auto& row : kSplits) {
    SCOPED_TRACE(row.path);
    char destination[64];
    EXPECT_STREQ(row.folder, CBase::GetPathFolder(destination, sizeof destination, row.path));
    EXPECT_STREQ(row.name, CBase::GetPathFileName(destination, sizeof destination, row.path));
    EXPECT_STREQ(row.extension, CBase::GetPathExtension(destination, sizeof destination, row.path));
    EXPECT_STREQ(row.baseName, CBase::GetPathBaseName(destination, sizeof destination, row.path));
  }
}

// Size 5 leaves 4 characters and a terminator, so "longname.extension" is cut to "long". The
// extension is found in the full path before the cut, which is why ".ext" still appears.
TEST(PathText, DestinationFormsStayInsideTheSize) {
  const char* path = "C:\\folder\\longname.extension";
  struct {
    char* (*get)(char*, uint32_t, const char*);
    const char* label;
    const char* expected;
  } const rows[] = {
      {CBase::GetPathFolder, "folder", "C:\\f"},
      {CBase::GetPathFileName, "name", "long"},
      {CBase::GetPathExtension, "extension", ".ext"},
      {CBase::GetPathBaseName, "base name", "long"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    char destination[8];
    std::memset(destination, '#', sizeof destination);
    EXPECT_EQ(destination, row.get(destination, 5, path));
    EXPECT_STREQ(row.expected, destination);
    EXPECT_EQ('#', destination[5]);

    std::memset(destination, '#', sizeof destination);
    // Size 0 must leave even the first byte alone, so no terminator is written.
    row.get(destination, 0, path);
    EXPECT_EQ('#', destination[0]);
    row.get(nullptr, 5, path);

    // The first byte is still '#' from the fill above, so an empty result proves that a null path
    // writes a terminator.
    EXPECT_STREQ("", row.get(destination, 8, nullptr));
  }
}

TEST(PathText, Utf8StringFolderAndBaseName) {
  for (const auto& row : kSplits) {
    SCOPED_TRACE(row.path);
    CUtf8String out("previous text");
    // The folder goes through the C text form and the base name through the string form. The same
    // object takes both results, so old text must not remain.
    EXPECT_EQ(&out, &CBase::GetPathFolder(out, row.path));
    EXPECT_EQ(row.folder, Text(out));
    EXPECT_EQ(&out, &CBase::GetPathBaseName(out, CUtf8String(row.path)));
    EXPECT_EQ(row.baseName, Text(out));
  }

  CUtf8String out("x");
  // A null path clears the destination.
  CBase::GetPathFolder(out, static_cast<const char*>(nullptr));
  EXPECT_TRUE(out.IsEmpty());
}

TEST(PathText, Utf8StringFormsAcceptThemselvesAsPath) {
  CUtf8String path("C:\\data\\archive.tar.gz");
  // The wanted part starts 8 bytes into the string's own text. Clearing the destination before
  // reading the path would lose it.
  CBase::GetPathBaseName(path, path);
  EXPECT_EQ("archive.tar", Text(path));

  CUtf8String folder("C:\\data\\archive.tar.gz");
  // Here the result is the front of the same text, so the string is cut to its first 8 characters.
  CBase::GetPathFolder(folder, folder);
  EXPECT_EQ("C:\\data\\", Text(folder));
}

}  // namespace
