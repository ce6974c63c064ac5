// ShortWriteProbe MODE FILE HELD GO: shows that a write the system cut short
// lands exactly once when it is tried again.
//
// Run under a file-size limit that lets only part of the 100 KiB through
// (ShortWrite.sh sets one). MODE "direct" writes them with one
// CWindowsFileStream::Write, "buffered" through a 64 KiB write buffer and its
// Flush. Once that call has raised, the probe creates HELD and waits for GO,
// which the caller creates after lifting the limit; then it repeats the call
// and checks that FILE holds the 100 KiB once and in order.
// Exit codes: 0 right, 1 usage, 2 the first call did not raise, 3 the retry
// raised, 4 the file is wrong, 5 GO never came.

#include <cstdio>
#include <string>

#include "base/WindowsApi.h"
#include "base/io/BufferedStream.h"
#include "base/io/Exception.h"
#include "base/io/WindowsFileStream.h"
#include "testing/TestSupport.h"

namespace {

using namespace CBase;

constexpr uint32_t kBytes = 100 * 1024;
constexpr uint32_t kBlock = 64 * 1024;

// A period that shares no factor with the block size: a piece written twice
// or out of place shows up as a mismatch.
std::string Pattern() {
  std::string bytes(kBytes, '\0');
  for (uint32_t i = 0; i < kBytes; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// Runs the call; true when it raised (the message is printed).
template <typename Call>
bool Raises(const char* what, Call call) {
  try {
    call();
  } catch (const CException& error) {
    std::printf("%s raised: %s\n", what, error.GetMessageText().GetText());
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: ShortWriteProbe direct|buffered FILE HELD GO\n");
    return 1;
  }
  const std::string mode = argv[1];
  const std::string path = argv[2];
  const std::string bytes = Pattern();

  CWindowsFileStream file;
  file.Open(path.c_str(), eFileCreateAlways | eFileWrite);
  CBufferedStream buffer(&file, false, false, kBlock, false);
  const bool direct = mode == "direct";
  auto first = [&] {
    if (direct) {
      file.Write(bytes.data(), kBytes);
    } else {
      // The first block reaches the file at once; the rest waits for Flush.
      buffer.Write(bytes.data(), kBytes);
      buffer.Flush();
    }
  };
  auto retry = [&] {
    if (direct) {
      file.Write(bytes.data(), kBytes);
    } else {
      buffer.Flush();
    }
  };

  if (!Raises("the first call", first)) {
    std::printf("the first call wrote everything: no file-size limit?\n");
    return 2;
  }
  Testing::WriteFileBytes(Testing::Widen(argv[3]), "held");
  if (!Testing::WaitForFile(Testing::Widen(argv[4]), 30000)) return 5;
  if (Raises("the retry", retry)) return 3;
  file.Close();

  const std::string written = Testing::ReadFileBytes(Testing::Widen(path));
  if (written != bytes) {
    size_t first = 0;
    while (first < written.size() && first < bytes.size() && written[first] == bytes[first]) ++first;
    std::printf("the file holds %zu bytes instead of %u; the first wrong one is at %zu\n", written.size(), kBytes,
                first);
    return 4;
  }
  std::printf("the file holds the %u bytes once\n", kBytes);
  return 0;
}
