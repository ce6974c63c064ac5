// Every standard exception that the C++ library raises from inside its own
// code reaches the caller's handler, whichever compiler built the program:
// the unwinder needs an unwind record for each library frame it passes (the
// string's growth, the streams, the locales), and std::call_once needs the
// library's thread-local variables. A missing record ends the program in
// std::terminate; the handler installed here names the case it was throwing.
#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <locale>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <variant>
#include <vector>

#include "base/text/Utf16String.h"
#include "testing/AllocationHooks.h"

namespace {

// A terminate handler takes no arguments, so the running case's name reaches it through this
// global. The pointer itself is volatile, so the store before each case is kept.
const char* volatile CurrentCase = "none";

// A terminate handler must not return. _Exit runs no destructors or atexit functions, which could
// fail again in this state.
[[noreturn]] void ReportTerminate() {
  std::fprintf(stderr, "std::terminate while raising \"%s\": no handler was reached\n", CurrentCase);
  std::fflush(stderr);
  std::_Exit(3);
}

// Each instantiation is a plain function that fits SCase::expected. The pointer form of
// dynamic_cast gives null on a mismatch instead of raising, and it accepts derived types: a
// std::bad_array_new_length passes Is<std::bad_alloc>.
template <class T>
bool Is(const std::exception& e) {
  return dynamic_cast<const T*>(&e) != nullptr;
}

// Runs raise with the next allocation failing.
void WithoutMemory(const std::function<void()>& raise) {
  // The caller has built the std::function by now, so its own storage cannot take the failing
  // request. Only one request fails, which leaves memory for the exception object, and unwinding
  // destroys the hooks before the test's handler runs.
  Testing::CAllocationHooks hooks;
  hooks.FailAt(1);
  raise();
}

// Volatile sizes and values, so that nothing is decided at compile time.
volatile std::size_t Hundred = 100;
volatile int MinusOne = -1;

// The virtual destructor makes the type polymorphic. Without it the downcast to SDerived would not
// compile, and typeid would not look at the object at all.
struct SBase {
  virtual ~SBase() = default;
};
struct SDerived : SBase {};
SBase* NoObject = nullptr;

// A facet that is never put into a locale. std::use_facet looks facets up by their static id, so
// the type needs one even though no object of it is made.
struct SUnusedFacet : std::locale::facet {
  static std::locale::id id;
};
std::locale::id SUnusedFacet::id;

// A stream buffer whose every write fails by raising.
struct SFailingBuffer : std::streambuf {
  // No put area is ever set, so the first character written already arrives here.
  int_type overflow(int_type) override { throw std::runtime_error("device gone"); }
};

// One row of the table: raise must end in an exception, and expected judges it. The name is also
// stored in CurrentCase, so it has to outlive the call; the rows use literals.
struct SCase {
  const char* name;
  std::function<void()> raise;
  bool (*expected)(const std::exception&);
};

const std::vector<SCase>& Cases() {
  // Built once, on the first call, before any row has installed its hooks, so a failing allocation
  // cannot hit the table itself.
  static const std::vector<SCase> cases = {
      // std::bad_alloc out of the standard strings' growth.
      {"string::reserve", [] { WithoutMemory([] { std::string s; s.reserve(Hundred); }); }, Is<std::bad_alloc>},
      {"wstring::reserve", [] { WithoutMemory([] { std::wstring s; s.reserve(Hundred); }); }, Is<std::bad_alloc>},
      {"string(n, c)", [] { WithoutMemory([] { std::string s(Hundred, 'x'); }); }, Is<std::bad_alloc>},
      {"wstring(n, c)", [] { WithoutMemory([] { std::wstring s(Hundred, L'x'); }); }, Is<std::bad_alloc>},
      {"string::append", [] {
         std::string s;
         // Allocated before the hooks exist. Inside WithoutMemory this string would take the
         // failing request itself, and append would never be reached.
         const std::string tail(Hundred, 'x');
         WithoutMemory([&] { s.append(tail); });
       }, Is<std::bad_alloc>},
      {"wstring::append", [] {
         std::wstring s;
         const std::wstring tail(Hundred, L'x');
         WithoutMemory([&] { s.append(tail); });
       }, Is<std::bad_alloc>},
      {"CUtf16String::Reserve", [] { WithoutMemory([] { CBase::CUtf16String s; s.Reserve(100); }); },
       Is<std::bad_alloc>},
      {"CUtf16String::Append", [] {
         // Constructed outside, so that the failing request falls within Append.
         CBase::CUtf16String s;
         WithoutMemory([&] { s.Append(Hundred, L'x'); });
       }, Is<std::bad_alloc>},
      {"vector::reserve", [] { WithoutMemory([] { std::vector<int> v; v.reserve(Hundred); }); }, Is<std::bad_alloc>},
      {"new int[-1]", [] { delete[] new int[MinusOne]; }, Is<std::bad_alloc>},  // or its bad_array_new_length
      // Lengths and positions out of range.
      {"string::reserve(max_size() + 1)", [] { std::string s; s.reserve(s.max_size() + 1); }, Is<std::length_error>},
      {"wstring::reserve(max_size() + 1)", [] { std::wstring s; s.reserve(s.max_size() + 1); }, Is<std::length_error>},
      {"vector::reserve(max_size() + 1)", [] { std::vector<int> v; v.reserve(v.max_size() + 1); },
       Is<std::length_error>},
      {"string::at", [] { std::string("abc").at(Hundred); }, Is<std::out_of_range>},
      {"string::substr", [] { std::string("abc").substr(Hundred); }, Is<std::out_of_range>},
      {"wstring::at", [] { std::wstring(L"abc").at(Hundred); }, Is<std::out_of_range>},
      {"vector::at", [] { std::vector<int>(3).at(Hundred); }, Is<std::out_of_range>},
      {"map::at", [] { std::map<int, int>().at(1); }, Is<std::out_of_range>},
      {"bitset::set", [] { std::bitset<8>().set(Hundred); }, Is<std::out_of_range>},
      {"stoi of a too large number", [] { (void)std::stoi("99999999999"); }, Is<std::out_of_range>},
      {"stoi of a word", [] { (void)std::stoi("word"); }, Is<std::invalid_argument>},
      {"bitset of a digit 2", [] { std::bitset<8>(std::string("102")); }, Is<std::invalid_argument>},
      {"bitset::to_ulong", [] { (void)std::bitset<64>().set().to_ulong(); }, Is<std::overflow_error>},
      // The streams, raising from inside the library's own stream code.
      {"ifstream of a missing file", [] {
         std::ifstream in;
         // Set before open, because a stream raises only for the bits in its mask; by default the
         // failed open would merely set failbit.
         in.exceptions(std::ios::failbit);
         in.open("no such file.txt");
       }, Is<std::ios_base::failure>},
      {"istringstream >> int", [] {
         // No digit can be read from "word", so the extraction sets failbit, and the mask turns
         // that into an exception.
         std::istringstream in("word");
         in.exceptions(std::ios::failbit);
         int value = 0;
         in >> value;
       }, Is<std::ios_base::failure>},
      {"wistringstream >> double", [] {
         // The wide stream uses other instantiations of the library's templates than the narrow
         // one above, so its frames are tested separately.
         std::wistringstream in(L"word");
         in.exceptions(std::ios::failbit);
         double value = 0;
         in >> value;
       }, Is<std::ios_base::failure>},
      {"ostream over a throwing buffer", [] {
         SFailingBuffer buffer;
         std::ostream out(&buffer);
         // The ostream catches what the buffer throws and sets badbit. Only with badbit in the
         // mask does it rethrow the original exception; otherwise the case would end quietly.
         out.exceptions(std::ios::badbit);
         out << "text" << 42 << std::flush;
       }, Is<std::runtime_error>},
      // Locales.
      {"locale of an unknown name", [] { std::locale unknown("no-such-locale"); }, Is<std::runtime_error>},
      {"use_facet of a facet not installed", [] { (void)std::use_facet<SUnusedFacet>(std::locale::classic()); },
       Is<std::bad_cast>},
      // The language's own and the utilities'.
      {"dynamic_cast to a reference", [] {
         // The object really is an SBase. A reference cannot be null, so the failed cast has to
         // raise.
         SBase base;
         SBase& ref = base;
         (void)dynamic_cast<SDerived&>(ref);
       }, Is<std::bad_cast>},
      {"typeid of a null object", [] {
         // For a polymorphic type, typeid of a dereferenced null pointer is defined to raise
         // std::bad_typeid.
         SBase* none = NoObject;
         (void)typeid(*none);
       }, Is<std::bad_typeid>},
      {"empty function called", [] { std::function<void()>()(); }, Is<std::bad_function_call>},
      {"optional::value", [] { (void)std::optional<int>().value(); }, Is<std::bad_optional_access>},
      {"variant get", [] { (void)std::get<1>(std::variant<int, double>(1)); }, Is<std::bad_variant_access>},
      {"shared_ptr of an expired weak_ptr", [] { std::shared_ptr<int>{std::weak_ptr<int>()}; }, Is<std::bad_weak_ptr>},
      {"thread::join of no thread", [] { std::thread().join(); }, Is<std::system_error>},
      {"promise::get_future twice", [] {
         std::promise<int> promise;
         (void)promise.get_future();
         (void)promise.get_future();
       }, Is<std::future_error>},
      {"regex with an open group", [] { std::regex("(open"); }, Is<std::regex_error>},
      {"filesystem::file_size of a missing file", [] { (void)std::filesystem::file_size("no such file.txt"); },
       Is<std::filesystem::filesystem_error>},
      {"rethrow_exception", [] { std::rethrow_exception(std::make_exception_ptr(std::logic_error("kept"))); },
       Is<std::logic_error>},
      {"rethrow_if_nested", [] {
         try {
           try {
             throw std::out_of_range("inner");
           } catch (...) {
             // Must run inside the handler: it captures the exception being handled, here "inner",
             // and throws "outer" with it attached.
             std::throw_with_nested(std::runtime_error("outer"));
           }
         } catch (const std::exception& outer) {
           // Caught by reference, outer keeps its full type, in which the nested exception is
           // found. That one is raised again, so the row expects out_of_range, not runtime_error.
           std::rethrow_if_nested(outer);
         }
       }, Is<std::out_of_range>},
  };
  return cases;
}

TEST(StandardExceptions, EveryOneReachesItsHandler) {
  // The handler is global to the process, so the previous one is put back at the end for the tests
  // that follow.
  const std::terminate_handler previous = std::set_terminate(ReportTerminate);
  for (const SCase& row : Cases()) {
    SCOPED_TRACE(row.name);
    // Set before raise, since a case that ends in std::terminate never comes back here.
    CurrentCase = row.name;
    bool caught = false;
    try {
      row.raise();
    } catch (const std::exception& e) {
      caught = true;
      // Expectations rather than assertions, so a wrong type fails its own row and the remaining
      // rows still run.
      EXPECT_TRUE(row.expected(e)) << "caught " << typeid(e).name() << ": " << e.what();
    }
    EXPECT_TRUE(caught) << "nothing was raised";
  }
  CurrentCase = "none";
  std::set_terminate(previous);
}

TEST(StandardExceptions, CallOnceRunsTheCallableOnceAcrossThreads) {
  std::once_flag flag;
  // A plain int is enough: call_once lets one thread run the callable, and the joins order that
  // write before the read below.
  int calls = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] { std::call_once(flag, [&] { ++calls; }); });
  }
  // The threads hold references to flag and calls, and destroying a joinable std::thread calls
  // std::terminate, so all are joined first.
  for (std::thread& thread : threads) thread.join();
  // A late call on the finished flag must return without running its callable, leaving the count
  // at 1.
  std::call_once(flag, [&] { ++calls; });
  EXPECT_EQ(1, calls);
}

}  // namespace
