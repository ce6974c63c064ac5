// Streams and the file index when an allocation fails, at every allocation
// they make: "Out of memory!", streams that hold either their old content or
// all of the new, an index that answers what it has scanned, nothing leaked.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/io/BufferedStream.h"
#include "base/io/MemoryStream.h"
#include "base/io/StringPool.h"
#include "base/io/WindowsFileSystem.h"
#include "base/text/TextBuffer.h"
#include "testing/AllocationHooks.h"
#include "testing/TestSupport.h"

namespace CBase {

// The index the scan built, which only tests look at.
struct SFileSystemTestAccess {
  static const CFileIndex& Index(const CWindowsFileSystem& fileSystem) { return fileSystem.m_index; }
};

}  // namespace CBase

namespace {

using CBase::CBufferedStream;
using CBase::CMemoryStream;
using Testing::EAllocationOutcome;
using Testing::SAttempt;

std::string Content(CMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

TEST(AllocationSweep, CopiesThroughMemoryAndBufferedStreamsAreWholeOrEmpty) {
  const std::string bytes = Pattern(10000);
  Testing::SweepAllocationFailures("read buffer into a memory stream", [&](Testing::CSweepStep& step) {
    CMemoryStream source;
    source.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    source.SetPosition(0);
    CMemoryStream copy;
    copy.Write("old", 3);
    // In place: the test's own operator new is no part of the sweep.
    std::optional<CBufferedStream> reader;
    const SAttempt attempt = step.Attempt([&] {
      reader.emplace(&source, true, false, 4096, false);
      copy.ReadFrom(*reader, 0, true);
    });
    if (attempt.outcome == EAllocationOutcome::eCompleted) {
      EXPECT_EQ(bytes, Content(copy));
      EXPECT_EQ(0u, copy.GetPosition());
      return;
    }
    EXPECT_EQ(EAllocationOutcome::eOutOfMemory, attempt.outcome) << attempt.message;
    // Old content when the buffered stream could not be made; emptied when the
    // copy itself could not get its block.
    const std::string left = Content(copy);
    EXPECT_TRUE(left == "old" || left.empty()) << left.size() << " bytes";
    EXPECT_LE(copy.GetPosition(), copy.GetSize());
  });

  Testing::SweepAllocationFailures("write buffer from a memory stream", [&](Testing::CSweepStep& step) {
    CMemoryStream target;
    const SAttempt attempt = step.Attempt([&] {
      CBufferedStream writer(&target, false, false, 4096, false);
      for (size_t at = 0; at < bytes.size(); at += 1000) writer.Write(bytes.data() + at, 1000);
      writer.Flush();
    });
    const std::string written = Content(target);
    if (attempt.outcome == EAllocationOutcome::eCompleted) {
      EXPECT_EQ(bytes, written);
      return;
    }
    EXPECT_EQ(EAllocationOutcome::eOutOfMemory, attempt.outcome) << attempt.message;
    // What reached the target came in order, with nothing else (the
    // destructor's flush may still deliver the last block after a failed one).
    EXPECT_EQ(bytes.substr(0, written.size()), written);
  });

  Testing::SweepAllocationFailures("memory stream growth by writes", [&](Testing::CSweepStep& step) {
    CMemoryStream stream;
    size_t done = 0;
    const SAttempt attempt = step.Attempt([&] {
      for (; done < bytes.size(); done += 100) stream.Write(bytes.data() + done, 100);
    });
    // A failed write adds nothing: what is there is every earlier write.
    EXPECT_EQ(bytes.substr(0, done), Content(stream));
    EXPECT_EQ(done, stream.GetPosition());
    if (attempt.outcome != EAllocationOutcome::eCompleted) {
      EXPECT_EQ(EAllocationOutcome::eOutOfMemory, attempt.outcome) << attempt.message;
      stream.Write(bytes.data() + done, 100);
      EXPECT_EQ(bytes.substr(0, done + 100), Content(stream));
    }
  });
}

// A small installation: a few folders and files under a root.
class FileIndexSweepTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const wchar_t* folder : {L"Data\\Base\\Qar", L"Data\\Base\\_Dbg\\Bin\\Release", L"Support\\Base"})
      ASSERT_TRUE(Testing::MakeFolders(m_root / folder));
    for (const wchar_t* file : {L"Data\\Base\\Qar\\vdlsku.ini", L"Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe",
                                L"Support\\Base\\Readme.txt", L"Top.txt"})
      ASSERT_TRUE(Testing::WriteFileBytes(m_root / file, "12345"));
    m_rootText = Testing::Narrow(m_root.Path());
  }

  Testing::CScopedTempDir m_root;
  std::string m_rootText;
};

TEST_F(FileIndexSweepTest, BuildingTheIndexAndLookingUpRaiseOrAnswerRight) {
  const CBase::CUtf8String root(m_rootText.c_str());
  // The keys live in the process-wide pool for the rest of the run; one scan
  // beforehand puts them there, so the sweep's own blocks can be counted.
  uint32_t entries = 0;
  {
    CBase::CWindowsFileSystem warmUp(root, true);
    entries = CBase::SFileSystemTestAccess::Index(warmUp).GetCount();
  }
  ASSERT_GE(entries, 4u) << "every file at least";
  Testing::SweepAllocationFailures("file index build and lookup", [&](Testing::CSweepStep& step) {
    std::optional<CBase::CWindowsFileSystem> fileSystem;
    CBase::SFileInfo file{}, folder{}, missing{};
    const SAttempt attempt = step.Attempt([&] {
      fileSystem.emplace(root, true);
      fileSystem->GetFileInfo(file, "DATA/base/_dbg/BIN/release/vandrelr.exe", CBase::EFileMode(0));
      fileSystem->GetFileInfo(folder, "Support\\Base\\", CBase::EFileMode(0));
      fileSystem->GetFileInfo(missing, "Data/Base/Qar/missing.ini", CBase::EFileMode(0));
    });
    if (attempt.outcome == EAllocationOutcome::eCompleted) {
      EXPECT_TRUE(file.exists);
      EXPECT_EQ(5u, file.size);
      EXPECT_TRUE(folder.exists && folder.directory);
      EXPECT_FALSE(missing.exists);
      EXPECT_EQ(entries, CBase::SFileSystemTestAccess::Index(*fileSystem).GetCount());
      return;
    }
    EXPECT_EQ(EAllocationOutcome::eOutOfMemory, attempt.outcome) << attempt.message;
  });

  // Interning texts the pool has not seen, in a pool of the test's own so
  // that its blocks go when it does.
  Testing::SweepAllocationFailures("string pool interning", [&](Testing::CSweepStep& step) {
    CBase::CStringPool pool;
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) texts.push_back("data\\base\\entry" + std::to_string(i) + std::string(i * 40, 'x'));
    std::vector<const char*> stored(texts.size(), nullptr);
    int interned = 0;
    const SAttempt attempt = step.Attempt([&] {
      for (; interned < static_cast<int>(texts.size()); ++interned) stored[interned] = pool.Intern(texts[interned].c_str()).text;
    });
    if (attempt.outcome != EAllocationOutcome::eCompleted) {
      EXPECT_EQ(EAllocationOutcome::eOutOfMemory, attempt.outcome) << attempt.message;
    }
    // Every text interned before the failure is found again where it was
    // stored, with its own bytes.
    for (int i = 0; i < interned; ++i) {
      EXPECT_STREQ(texts[i].c_str(), stored[i]);
      EXPECT_EQ(stored[i], pool.Intern(texts[i].c_str()).text);
    }
  });
}

}  // namespace
