/*
 * Starts DbgHelp's symbol handler for the own process and turns code addresses into text for the
 * reports. InitSymbolHandler finds the executable's folder and a tag for the system, has
 * BuildSymbolSearchPath join the symbol folders that exist, and passes the result to DbgHelp.
 * SymbolState and SymbolProcess carry the outcome to the other functions. InitSymbolHandler must
 * have succeeded before DescribeAddress yields any text, and the stack walk has to use the same
 * process handle.
 */
#include "base/diagnostics/SymbolEngine.h"

#include <cstddef>
#include <cwchar>

#include "base/WindowsApi.h"
#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/FaultGuard.h"
#include "base/diagnostics/ModulePath.h"
#include "base/diagnostics/TargetProcessor.h"
#include "base/text/CText.h"
#include "base/text/Utf8String.h"

namespace CBase {
namespace {

#if defined(__x86_64__)
// The headers name the 64-bit records under the plain names there.
static_assert(sizeof(IMAGEHLP_SYMBOL) == 32, "IMAGEHLP_SYMBOL64");
static_assert(sizeof(IMAGEHLP_LINE) == 40, "IMAGEHLP_LINE64");
static_assert(sizeof(IMAGEHLP_MODULE) == 1680, "IMAGEHLP_MODULE64");
#else
// DbgHelp tells record versions apart by the size they carry, so a packing option that changed a
// layout stops the build here instead of making calls fail at run time.
static_assert(sizeof(IMAGEHLP_SYMBOL) == 24, "32-bit IMAGEHLP_SYMBOL");
static_assert(sizeof(IMAGEHLP_LINE) == 20, "32-bit IMAGEHLP_LINE");
static_assert(sizeof(IMAGEHLP_MODULE) == 572, "32-bit IMAGEHLP_MODULE");
#endif
static_assert(sizeof(OSVERSIONINFOEXW) == 284, "extended version record");

constexpr size_t SearchPathLength = 4096;
constexpr size_t CandidateLength = 2048;
constexpr size_t SystemTagLength = 256;
constexpr int DescriptionSize = 2048;
constexpr unsigned MaxSymbolNameLength = 999;
// 1024 bytes hold the 32-bit record and its longest name; the 64-bit record's
// name starts 8 bytes later and needs 4 bytes more.
constexpr size_t SymbolNameEnd = offsetof(IMAGEHLP_SYMBOL, Name) + MaxSymbolNameLength + 1;
constexpr size_t SymbolBufferSize = SymbolNameEnd > 1024 ? SymbolNameEnd : 1024;

// 0 = not tried, -1 = tried and failed, 1 = ready.
int SymbolState = 0;
// Deliberately never closed: the symbol handler keeps using it until exit.
HANDLE SymbolProcess = nullptr;

// Appends as much of source as fits; the text stays terminated.
void AppendWide(wchar_t* destination, size_t size, const wchar_t* source) {
  // destination must already hold a terminated text. With size 8 and five units in place, two more
  // fit and the terminator takes the last place.
  size_t length = wcslen(destination);
  while (*source != L'\0' && length + 1 < size) destination[length++] = *source++;
  destination[length] = L'\0';
}

}  // namespace

// FindFirstFileW finds nothing for a path that ends in a backslash, so such a path counts as
// missing even when the folder exists. BuildSymbolSearchPath depends on this when the system tag
// is empty.
bool IsExistingDirectory(const wchar_t* path) {
  if (path == nullptr || path[0] == L'\0') return false;
  WIN32_FIND_DATAW data;
  HANDLE search = ::FindFirstFileW(path, &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The three parts are joined as they stand, so moduleFolder must bring its own trailing separator.
// False means that searchPath is unchanged, whether the folder is missing or does not fit.
bool AddSymbolFolder(const wchar_t* suffix, const wchar_t* relativeFolder, const wchar_t* moduleFolder,
                     wchar_t* searchPath, size_t searchPathSize) {
  if (relativeFolder == nullptr || relativeFolder[0] == L'\0' || searchPath == nullptr || searchPathSize == 0)
    return false;
  wchar_t candidate[CandidateLength] = {};
  AppendWide(candidate, CandidateLength, moduleFolder != nullptr ? moduleFolder : L"");
  AppendWide(candidate, CandidateLength, relativeFolder);
  if (suffix != nullptr) AppendWide(candidate, CandidateLength, suffix);
  if (!IsExistingDirectory(candidate)) return false;
  // A folder cut short would name some other folder: add it whole or not at all.
  const size_t needed = wcslen(searchPath) + 1 + wcslen(candidate) + 1;
  // needed counts the ';' and the closing backslash but not the terminator, hence >=: 10 units in
  // place and a candidate of 20 make 32, which takes a size of at least 33.
  if (needed >= searchPathSize) return false;
  AppendWide(searchPath, searchPathSize, L";");
  AppendWide(searchPath, searchPathSize, candidate);
  AppendWide(searchPath, searchPathSize, L"\\");
  return true;
}

// Version 5.1 with service pack 3 gives "WinXPSP3", without a service pack "WinXP". Versions other
// than 5.0 and 5.1 leave the tag empty, and then no service pack is added either.
void FormatSystemTag(unsigned major, unsigned minor, unsigned servicePackMajor, wchar_t* tag, size_t tagSize) {
  if (tag == nullptr || tagSize == 0) return;
  tag[0] = L'\0';
  if (major == 5 && minor == 0)
    AppendWide(tag, tagSize, L"Win2k");
  else if (major == 5 && minor == 1)
    AppendWide(tag, tagSize, L"WinXP");
  if (tag[0] != L'\0' && servicePackMajor != 0) {
    wchar_t servicePack[16];
    ::wsprintfW(servicePack, L"SP%i", static_cast<int>(servicePackMajor));
    AppendWide(tag, tagSize, servicePack);
  }
}

// moduleFolder must not be null here. For "C:\app\bin\" and the tag "WinXP", with the first symbol
// folder and its tagged subfolder present, the path begins
// "C:\app\bin\;C:\app\bin\..\_dbg\symbols\;C:\app\bin\..\_dbg\symbols\WinXP\".
void BuildSymbolSearchPath(const wchar_t* moduleFolder, const wchar_t* systemTag, wchar_t* searchPath,
                           size_t searchPathSize) {
  if (searchPath == nullptr || searchPathSize == 0) return;
  searchPath[0] = L'\0';
  AppendWide(searchPath, searchPathSize, moduleFolder);
  // The symbols of a build lie in one of three places, depending on whether it
  // runs from the build tree, an installed layout or the game's data folders.
  static const wchar_t* const SymbolFolders[] = {
      L"..\\_dbg\\symbols",
      L"..\\..\\symbols",
      L"..\\..\\..\\data\\base\\_dbg\\symbols",
  };
  for (const wchar_t* folder : SymbolFolders) {
    if (AddSymbolFolder(L"", folder, moduleFolder, searchPath, searchPathSize)) {
      wchar_t tagged[CandidateLength] = {};
      AppendWide(tagged, CandidateLength, folder);
      AppendWide(tagged, CandidateLength, L"\\");
      // With an empty tag the candidate ends in the backslash added above, IsExistingDirectory
      // rejects it, and the folder is not listed a second time.
      AddSymbolFolder(systemTag, tagged, moduleFolder, searchPath, searchPathSize);
      break;
    }
  }
  AddSymbolFolder(L"", L"..\\..\\source\\devkits\\DLLs", moduleFolder, searchPath, searchPathSize);
  AddSymbolFolder(L"", L"..\\..\\..\\source\\devkits\\DLLs", moduleFolder, searchPath, searchPathSize);
  AddSymbolFolder(L"", L"..\\..\\..\\..\\..\\source\\devkits\\DLLs", moduleFolder, searchPath, searchPathSize);
}

bool InitSymbolHandler() {
  if (!IsDbgHelpLoaded() || SymbolState != 0) return SymbolState == 1;
  // Set before the first step that can fail, so each early return leaves the attempt marked as
  // failed and it is not repeated. A call made while DbgHelp is not loaded returns earlier and
  // leaves the state at 0, so a later call can still try.
  SymbolState = -1;
  HANDLE process = nullptr;
  // GetCurrentProcess returns a pseudo handle; duplicating it gives a real one. DbgHelp identifies
  // a symbol session by this value, so later calls must pass the same handle.
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), &process, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return false;
  SymbolProcess = process;

  wchar_t moduleFolder[ModulePathUnits + 1];
  ReadModulePath(nullptr, moduleFolder);
  wchar_t* lastSeparator = nullptr;
  for (wchar_t* at = moduleFolder; *at != L'\0'; ++at)
    if (*at == L'\\' || *at == L'/') lastSeparator = at;
  // Keeps the separator that AddSymbolFolder relies on: "C:\app\bin\tool.exe" becomes
  // "C:\app\bin\".
  if (lastSeparator != nullptr) lastSeparator[1] = L'\0';

  wchar_t systemTag[SystemTagLength] = {};
  OSVERSIONINFOEXW version = {};
  // The size tells GetVersionExW that this is the extended record, the one with the service pack
  // fields. If the call fails, the tag stays empty.
  version.dwOSVersionInfoSize = sizeof version;
  if (::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)))
    FormatSystemTag(version.dwMajorVersion, version.dwMinorVersion, version.wServicePackMajor, systemTag,
                    SystemTagLength);

  wchar_t searchPath[SearchPathLength] = {};
  BuildSymbolSearchPath(moduleFolder, systemTag, searchPath, SearchPathLength);

  const SDbgHelpApi& api = GetDbgHelpApi();
  BOOL initialised = FALSE;
  if (api.SymInitializeW != nullptr) {
    initialised = api.SymInitializeW(SymbolProcess, searchPath, TRUE);
  } else {
    const CUtf8String narrowPath(searchPath);
    initialised = api.SymInitialize(SymbolProcess, narrowPath.GetText(), TRUE);
  }
  if (initialised) SymbolState = 1;
  return SymbolState == 1;
}

bool IsSymbolHandlerReady() { return SymbolState == 1; }

// Null until InitSymbolHandler has duplicated the handle. It stays set when DbgHelp's
// initialisation then fails, so readiness is to be asked of IsSymbolHandlerReady.
void* GetSymbolProcessHandle() { return SymbolProcess; }

void DescribeAddress(char* buffer, int size, uintptr_t address) {
  if (buffer == nullptr || size <= 0) return;
  buffer[0] = '\0';
  if (SymbolState != 1) return;
  // Lives outside the guarded call and starts empty, so the copy at the end has a defined text
  // even if the lambda did not run to its end.
  char text[DescriptionSize] = {};
  RunFaultGuarded([&] {
    const SDbgHelpApi& api = GetDbgHelpApi();
    const DbgHelpAddress codeAddress = address;

    // DbgHelp writes the name past the end of the record, whose Name is declared with one
    // character; the byte array provides that room.
    union {
      IMAGEHLP_SYMBOL symbol;
      char bytes[SymbolBufferSize];
    } symbolBuffer = {};
    symbolBuffer.symbol.SizeOfStruct = sizeof(IMAGEHLP_SYMBOL);
    symbolBuffer.symbol.MaxNameLength = MaxSymbolNameLength;
    // Displacements and module offsets lie inside one image, whose size is a
    // 32-bit value on either target, so printing them as unsigned loses nothing.
    DbgHelpAddress symbolDisplacement = 0;
    if (api.SymGetSymFromAddr(SymbolProcess, codeAddress, &symbolDisplacement, &symbolBuffer.symbol))
      FormatText(text, DescriptionSize, "%s+%u", symbolBuffer.symbol.Name, static_cast<unsigned>(symbolDisplacement));

    IMAGEHLP_LINE line = {};
    line.SizeOfStruct = sizeof line;
    DWORD lineDisplacement = 0;
    if (api.SymGetLineFromAddr(SymbolProcess, codeAddress, &lineDisplacement, &line))
      AppendFormatText(text, DescriptionSize, "%s%s(%u)", text[0] != '\0' ? "  " : "", line.FileName,
                       static_cast<unsigned>(line.LineNumber));

    // Only when neither symbol nor line was found. An address 4660 bytes into the module app reads
    // "app+4660  " and the image's path, where a full hit would read like "Run+18  main.cpp(42)".
    if (text[0] == '\0') {
      IMAGEHLP_MODULE module = {};
      module.SizeOfStruct = sizeof module;
      if (api.SymGetModuleInfo(SymbolProcess, codeAddress, &module))
        FormatText(text, DescriptionSize, "%s+%u  %s", module.ModuleName,
                   static_cast<unsigned>(codeAddress - module.BaseOfImage), module.ImageName);
    }
  });
  CopyText(buffer, size, text, static_cast<unsigned>(DescriptionSize));
}

}  // namespace CBase
