// The document's hash index: whatever a document holds, however it came to
// hold it and at whatever size, a lookup answers what its ordered maps hold.
#include "base/ini/IniIndex.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "base/ini/IniFile.h"
#include "base/ini/tests/IniTestSupport.h"

namespace {

using CBase::CIniFile;
using IniTest::Doc;
using IniTest::Text;

// Sections of keysPerSection keys whose names recur in every section, some in
// another case only, as a text and as the document it defines.
struct SDocument {
  std::string text;
  Doc doc;
};

SDocument Generate(int sections, int keysPerSection) {
  SDocument out;
  char line[96];
  for (int s = 0; s < sections; ++s) {
    const std::string section = "Section" + std::to_string(s);
    out.text += "[" + section + "]\n";
    auto& keys = out.doc[section];
    for (int k = 0; k < keysPerSection; ++k) {
      std::snprintf(line, sizeof(line), "%s%d", k % 3 == 0 ? "key" : "Key", k);
      const std::string value = " value " + std::to_string(s) + "." + std::to_string(k) + " ";
      out.text += line + std::string("=") + value + "\n";
      keys[line] = value;
    }
  }
  return out;
}

TEST(IniIndex, ParsedDocumentsOfEverySizeFindExactlyWhatTheyHold) {
  struct {
    const char* what;
    int sections;
    int keysPerSection;
  } const cases[] = {
      {"one key", 1, 1},
      {"as many keys as the object's own slots hold", 1, 24},
      {"one key more: a table of its own", 1, 25},
      {"many sections", 40, 3},
      {"a few thousand keys, placed as they come", 41, 99},
      {"more: placed in the order of their slots", 42, 100},
      {"one large section", 1, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SDocument generated = Generate(c.sections, c.keysPerSection);
    CIniFile ini;
    IniTest::ParseText(ini, generated.text);
    ASSERT_EQ(generated.doc, IniTest::ToDoc(ini));
    ASSERT_EQ("", IniTest::LookupMismatch(ini, generated.doc));

    // Keys set after the parse, past the room it sized the table for, and
    // values set again.
    Doc doc = generated.doc;
    for (int i = 0; i < c.sections * c.keysPerSection; ++i) {
      const std::string section = "Section" + std::to_string(i % (c.sections + 1));
      const std::string key = "Later" + std::to_string(i);
      ini.SetString(section.c_str(), key.c_str(), key.c_str());
      doc[section][key] = key;
    }
    ini.SetString("Section0", "key0", "again");
    doc["Section0"]["key0"] = "again";
    ASSERT_EQ(doc, IniTest::ToDoc(ini));
    ASSERT_EQ("", IniTest::LookupMismatch(ini, doc));

    // A parse replaces everything, the index with it.
    IniTest::ParseText(ini, "[Other]\nkey0=1\n");
    EXPECT_FALSE(ini.HasValue("Section0", "key0"));
    EXPECT_EQ("1", Text(ini.GetString("Other", "key0")));
  }
}

TEST(IniIndex, DocumentsBuiltBySettersFindExactlyWhatTheyHold) {
  CIniFile ini;
  Doc doc;
  for (int i = 0; i < 6000; ++i) {
    // Names that differ in case only, and one name in many sections.
    const std::string section = (i % 2 == 0 ? "S" : "s") + std::to_string(i % 300);
    const std::string key = (i % 5 == 0 ? "name" : "Name") + std::to_string(i % 97);
    const std::string value = std::to_string(i);
    ini.SetString(section.c_str(), key.c_str(), value.c_str());
    doc[section][key] = value;
  }
  ASSERT_EQ(doc, IniTest::ToDoc(ini));
  EXPECT_EQ("", IniTest::LookupMismatch(ini, doc));

  ini.Clear();
  EXPECT_FALSE(ini.HasValue("S0", "name0"));
  ini.SetString("S0", "name0", "v");
  EXPECT_EQ("v", Text(ini.GetString("S0", "name0")));
  EXPECT_FALSE(ini.HasValue("s0", "name0"));
}

}  // namespace
