/*
 * Checks that an exception and its copy return the message, source and line they were given.
 */
#include "base/text/Exception.h"

#include <gtest/gtest.h>

using CBase::CException;
using CBase::CUtf8String;

TEST(Exception, KeepsMessageSourceAndLine) {
  // Static storage, since the exception and its copy share this bare pointer and the text must
  // outlive both.
  static const char kSource[] = "Loader";
  const CException e("Stream pointer is NULL!", kSource, 12);
  EXPECT_STREQ(e.GetMessageText().GetText(), "Stream pointer is NULL!");
  EXPECT_EQ(e.GetSource(), kSource);  // the pointer itself, not a copy
  EXPECT_EQ(e.GetLine(), 12);

  const CException copy(e);
  EXPECT_STREQ(copy.GetMessageText().GetText(), "Stream pointer is NULL!");
  EXPECT_EQ(copy.GetSource(), kSource);
  EXPECT_EQ(copy.GetLine(), 12);

  // A null message reads as empty text, not as null.
  EXPECT_STREQ(CException(static_cast<const char*>(nullptr)).GetMessageText().GetText(), "");
  EXPECT_STREQ(CException(CUtf8String("from string"), nullptr, 3).GetMessageText().GetText(), "from string");
}
