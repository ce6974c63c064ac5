// What the fuzz programs share: a seeded generator, byte mutations, the
// "seed count" command line and the report of a failing input. Tests only.
//
// A fuzz program is run as PROGRAM SEED COUNT; it prints the seed first, so
// that any campaign can be repeated exactly, and the inputs of one seed are
// the same on every machine. It exits 0 when every input passed, 1 at the
// first input that did not (printed in hex, with its number), 2 on a bad
// command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace Testing {

// splitmix64: small, fast and the same everywhere.
class CFuzzRandom {
public:
  explicit CFuzzRandom(uint64_t seed) : m_state(seed) {}

  uint64_t Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 to bound - 1; 0 for a bound of 0.
  uint32_t Below(uint32_t bound) { return bound == 0 ? 0 : static_cast<uint32_t>(Next() % bound); }
  bool OneIn(uint32_t n) { return Below(n) == 0; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(static_cast<uint32_t>(items.size()))];
  }

  // A text of up to maxLength bytes, each from the alphabet most of the time
  // and any byte now and then.
  std::string Text(const std::string& alphabet, uint32_t maxLength) {
    std::string text(Below(maxLength + 1), '\0');
    for (char& byte : text)
      byte = OneIn(16) ? static_cast<char>(Below(256)) : alphabet[Below(static_cast<uint32_t>(alphabet.size()))];
    return text;
  }

  // One to maxSteps edits of the bytes: a byte changed, inserted from the
  // alphabet or deleted, a range deleted or repeated, two ranges swapped.
  void Mutate(std::string& bytes, const std::string& alphabet, uint32_t maxSteps) {
    const uint32_t steps = 1 + Below(maxSteps);
    for (uint32_t i = 0; i < steps; ++i) {
      const uint32_t size = static_cast<uint32_t>(bytes.size());
      const uint32_t at = Below(size + 1);
      switch (Below(6)) {
        case 0:
          if (at < size) bytes[at] = static_cast<char>(Below(256));
          break;
        case 1:
          bytes.insert(bytes.begin() + at, alphabet[Below(static_cast<uint32_t>(alphabet.size()))]);
          break;
        case 2:
          if (at < size) bytes.erase(at, 1);
          break;
        case 3:
          bytes.erase(at, Below(16));
          break;
        case 4: {
          const std::string piece = bytes.substr(at, Below(24));
          bytes.insert(Below(size + 1), piece);
          break;
        }
        default: {
          const uint32_t other = Below(size + 1);
          const uint32_t length = Below(12);
          if (at + length <= size && other + length <= size) {
            const std::string a = bytes.substr(at, length);
            bytes.replace(at, length, bytes.substr(other, length));
            bytes.replace(other, length, a);
          }
          break;
        }
      }
    }
  }

private:
  uint64_t m_state;
};

struct SFuzzArguments {
  uint64_t seed = 0;
  uint64_t count = 0;
};

// Reads SEED COUNT; prints the usage and exits with 2 when they are missing.
inline SFuzzArguments ParseFuzzArguments(int argc, char** argv, const char* name) {
  if (argc != 3) {
    std::printf("usage: %s SEED COUNT\n", name);
    std::exit(2);
  }
  SFuzzArguments arguments;
  arguments.seed = std::strtoull(argv[1], nullptr, 0);
  arguments.count = std::strtoull(argv[2], nullptr, 0);
  std::printf("%s: seed %llu, %llu inputs\n", name, static_cast<unsigned long long>(arguments.seed),
              static_cast<unsigned long long>(arguments.count));
  std::fflush(stdout);
  return arguments;
}

// Prints what went wrong with input number index, and the input in hex.
inline void ReportFuzzFailure(uint64_t index, const std::string& input, const std::string& what) {
  std::printf("input %llu failed: %s\ninput (%u bytes):", static_cast<unsigned long long>(index), what.c_str(),
              static_cast<unsigned>(input.size()));
  for (unsigned char byte : input) std::printf(" %02X", byte);
  std::printf("\n");
  std::fflush(stdout);
}

// Every 100000 inputs a line, so that a long campaign shows where it is.
inline void ReportFuzzProgress(const char* name, uint64_t done) {
  if (done % 100000 != 0) return;
  std::printf("%s: %llu inputs passed so far\n", name, static_cast<unsigned long long>(done));
  std::fflush(stdout);
}

inline void ReportFuzzDone(const char* name, uint64_t count) {
  std::printf("%s: %llu inputs passed\n", name, static_cast<unsigned long long>(count));
  std::fflush(stdout);
}

// The campaign of a fuzz program's main: reads SEED COUNT, and for every
// input lets one make it (into input, from random) and check it, returning
// what went wrong or the empty text. Returns the exit code.
inline int RunFuzzCampaign(int argc, char** argv, const char* name,
                           const std::function<std::string(CFuzzRandom& random, std::string& input)>& makeAndCheck) {
  const SFuzzArguments arguments = ParseFuzzArguments(argc, argv, name);
  CFuzzRandom random(arguments.seed);
  for (uint64_t i = 0; i < arguments.count; ++i) {
    std::string input;
    const std::string failure = makeAndCheck(random, input);
    if (!failure.empty()) {
      ReportFuzzFailure(i, input, failure);
      return 1;
    }
    ReportFuzzProgress(name, i + 1);
  }
  ReportFuzzDone(name, arguments.count);
  return 0;
}

}  // namespace Testing
