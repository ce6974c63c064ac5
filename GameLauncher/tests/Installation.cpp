/*
 * Builds launcher installations from programs lying beside the test program, runs the launcher in
 * them and reads the records left by the programs it starts. RunLauncher holds the launcher in a
 * job, answers its dialogs through AnswerLauncherBox while it lives, then waits for the job to run
 * empty. Until that has happened, a missing record does not prove that nothing was started. The
 * registry part writes the fixed key's values and can swap a key's access list for the lifetime of
 * an object, to make later writes to it fail.
 */
#include "GameLauncher/tests/Installation.h"

#include <sstream>

#include <aclapi.h>

#include "base/ScopedHandle.h"

namespace LauncherTesting {

namespace {

// Expects a path with a backslash, as PathOf makes it; without one, the whole text comes back.
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// The suffix follows the full file name, extension included: VandrelR.exe is recorded in
// VandrelR.exe.started.txt in the same folder. Tests that delete a record between runs spell out
// the same suffix.
std::wstring RecordPath(const std::wstring& probePath) { return probePath + L".started.txt"; }

}  // namespace

bool AnswerLauncherBox(DWORD processId, SLauncherRun& run) {
  bool answered = false;
  // Any visible top-level dialog of the launcher is its error box.
  for (HWND box = FindWindowW(L"#32770", nullptr); box; box = FindWindowExW(nullptr, box, L"#32770", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(box, &owner);
    // Other processes may have dialogs of the same class open, so the owner decides. A box not yet
    // visible is skipped and picked up by a later poll.
    if (owner != processId || !IsWindowVisible(box)) continue;
    wchar_t title[256] = {};
    GetWindowTextW(box, title, 256);
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 2048);
    // Callers poll, so the same box can be met again before it closes. Later passes still answer
    // it but leave the text and title first read.
    if (!run.boxShown) {
      run.boxShown = true;
      run.boxText = text;
      run.boxTitle = title;
    }
    // Posted rather than sent, so the test does not block until the launcher's thread has handled
    // the message.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    answered = true;
  }
  return answered;
}

CInstallation::CInstallation(std::wstring root) : m_root(std::move(root)) {
  // The extended form lets a test lay out a launcher beyond MAX_PATH.
  m_ready = CopyFileW((Testing::ProgramFolder() + L"\\Vandrel.exe").c_str(), (L"\\\\?\\" + LauncherPath()).c_str(),
                      FALSE) != FALSE;
}

bool CInstallation::CopyProbe(const std::wstring& relative) const {
  const std::wstring target = PathOf(relative);
  // The folders come first because CopyFileW makes none. Game and update tool are the same probe
  // program under different names, told apart later by the path of their record.
  return Testing::MakeFolders(FolderOf(target)) &&
         CopyFileW((Testing::ProgramFolder() + L"\\StartProbe.exe").c_str(), target.c_str(), FALSE);
}

bool CInstallation::AddGame() const { return CopyProbe(kGameRelative); }

bool CInstallation::AddUpdateTool() const { return CopyProbe(kUpdateToolRelative); }

bool CInstallation::PutFile(const std::wstring& relative, const std::string& bytes) const {
  const std::wstring target = PathOf(relative);
  return Testing::MakeFolders(FolderOf(target)) && Testing::WriteFileBytes(target, bytes);
}

bool CInstallation::PutFolder(const std::wstring& relative) const { return Testing::MakeFolders(PathOf(relative)); }

std::wstring CInstallation::LauncherCommandLine(const std::wstring& arguments) const {
  std::wstring line = L"\"" + LauncherPath() + L"\"";
  // Empty arguments add no trailing space, because tests compare this line exactly with the one
  // the game received. For root C:\T and -x it is "C:\T\Vandrel.exe" -x, with the quotes around
  // the path.
  if (!arguments.empty()) line += L" " + arguments;
  return line;
}

SLauncherRun CInstallation::RunLauncher(const std::wstring& arguments) const {
  SLauncherRun run;
  // Every process the launcher starts joins its job, so the job running empty
  // is the definite end of the run: whatever was to start has started and
  // recorded it.
  CBase::CScopedKernelHandle job(CreateJobObjectW(nullptr, nullptr));
  // A run that could not begin comes back with its defaults: process.started and startsSettled are
  // false.
  if (!job) return run;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  std::wstring line = LauncherCommandLine(arguments);
  // Started from the system folder, so that entering its own folder is the launcher's doing.
  wchar_t systemFolder[MAX_PATH] = {};
  GetSystemDirectoryW(systemFolder, MAX_PATH);
  // Suspended until it is in the job: a launcher already running could start a program before the
  // assignment, and that program would then escape the count. The command line is passed as a
  // writable buffer because CreateProcessW may change it.
  if (!CreateProcessW(LauncherPath().c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      systemFolder, &startup, &info))
    return run;
  CBase::CScopedKernelHandle process(info.hProcess);
  CBase::CScopedKernelHandle thread(info.hThread);
  // If this fails the launcher still runs, but the job loop below is skipped and startsSettled
  // stays false.
  const bool inJob = AssignProcessToJobObject(job.Get(), process.Get()) != FALSE;
  ResumeThread(thread.Get());
  run.process.started = true;

  const DWORD start = GetTickCount();
  // The 50 ms wait is also the polling interval for boxes. An open box keeps the launcher from
  // ending, so it has to be answered inside this loop.
  while (WaitForSingleObject(process.Get(), 50) == WAIT_TIMEOUT) {
    // The unsigned difference stays right when the tick count wraps around.
    if (GetTickCount() - start > 20000) {
      run.process.timedOut = true;
      TerminateProcess(process.Get(), 0xDEAD);
      WaitForSingleObject(process.Get(), 5000);
      break;
    }
    AnswerLauncherBox(info.dwProcessId, run);
  }
  GetExitCodeProcess(process.Get(), &run.process.exitCode);

  // The launcher may end before the programs it started, so the job gets its own 20 seconds. With
  // one probe still running ActiveProcesses is 1 and the loop sleeps; at 0 the starts are settled.
  // A timeout or a failed query leaves startsSettled false.
  for (const DWORD since = GetTickCount(); inJob && GetTickCount() - since < 20000; Sleep(10)) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (!QueryInformationJobObject(job.Get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr))
      break;
    if (accounting.ActiveProcesses == 0) {
      run.startsSettled = true;
      break;
    }
  }
  return run;
}

void RegisterFixedKey(const Testing::CScopedRegistryKey& fixedKey, const CInstallation& installation,
                      const std::wstring& execPath) {
  fixedKey.SetString(L"Info", L"Retail");
  fixedKey.SetString(L"InstallDir", installation.Root());
  fixedKey.SetString(L"ExecPath", execPath);
}

CReadOnlyRegistryKey::CReadOnlyRegistryKey(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  m_key.Reset(key);
  // The key was opened with full access before the lock. That handle keeps its rights, which lets
  // the destructor change the access list again although new opens for writing are refused.
  m_locked = SetEveryone(KEY_READ);
}

CReadOnlyRegistryKey::~CReadOnlyRegistryKey() {
  // Full access again, so that the key can be removed.
  if (m_key) SetEveryone(KEY_ALL_ACCESS);
}

bool CReadOnlyRegistryKey::SetEveryone(DWORD rights) const {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) return false;
  EXPLICIT_ACCESSW access = {};
  access.grfAccessPermissions = rights;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
  PACL acl = nullptr;
  // With no old list passed in, the new list holds this one entry alone, so Everyone's rights are
  // exactly those given.
  bool set = SetEntriesInAclW(1, &access, nullptr, &acl) == ERROR_SUCCESS;
  // Protected: nothing inherited from the parent grants more.
  set = set && SetSecurityInfo(m_key.Get(), SE_REGISTRY_KEY,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                               nullptr) == ERROR_SUCCESS;
  if (acl) LocalFree(acl);
  FreeSid(everyone);
  return set;
}

bool CInstallation::HasStarted(const std::wstring& probePath) const {
  return Testing::FileExists(RecordPath(probePath));
}

SStartRecord CInstallation::WaitForStart(const std::wstring& probePath, DWORD timeoutMs) const {
  SStartRecord record;
  if (!Testing::WaitForFile(RecordPath(probePath), timeoutMs)) return record;
  std::wistringstream lines(Testing::Widen(Testing::ReadFileBytes(RecordPath(probePath))));
  for (std::wstring line; std::getline(lines, line);) {
    // Splits at the first equals sign, so a value may contain more of them: commandline=a.exe +set
    // name=B yields the value a.exe +set name=B.
    const size_t equals = line.find(L'=');
    if (equals == std::wstring::npos) continue;
    const std::wstring name = line.substr(0, equals);
    const std::wstring value = line.substr(equals + 1);
    if (name == L"pid") record.pid = std::stoul(value);
    if (name == L"commandline") record.commandLine = value;
    if (name == L"folder") record.folder = value;
    if (name == L"image") record.image = value;
  }
  record.found = true;
  CBase::CScopedKernelHandle probe(OpenProcess(SYNCHRONIZE, FALSE, record.pid));
  // A probe that has already ended may no longer be openable by its id; then there is nothing to
  // wait for.
  if (probe) WaitForSingleObject(probe.Get(), 5000);
  return record;
}

}  // namespace LauncherTesting
