#include "testing/AllocationHooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "base/WindowsApi.h"
#include "base/text/Exception.h"

namespace Testing {

namespace {

// The live blocks of the watched thread: open addressing on the address,
// linear probing, deletion by moving the rest of a run back. Static, so that
// tracking an allocation never allocates.
class CLiveBlocks {
public:
  void Clear() {
    std::memset(m_slots, 0, sizeof m_slots);
    m_count = 0;
    m_overflowed = false;
  }
  void Add(void* block) {
    if (block == nullptr) return;
    // Stops at three quarters full, 98304 of 131072 slots, so an empty slot remains to end the
    // probing loops here and in Remove. The overflow mark stays until Clear.
    if (m_count >= kCapacity - kCapacity / 4) {
      m_overflowed = true;
      return;
    }
    uint32_t slot = SlotOf(block);
    while (m_slots[slot] != nullptr) slot = (slot + 1) & kMask;
    m_slots[slot] = block;
    ++m_count;
  }
  // False when the block was not tracked (allocated before the hooks, or on
  // another thread).
  bool Remove(void* block) {
    if (block == nullptr) return false;
    uint32_t slot = SlotOf(block);
    // An empty slot ends the search, so a removal must not leave a hole in the middle of a run;
    // the loop below closes it.
    while (m_slots[slot] != block) {
      if (m_slots[slot] == nullptr) return false;
      slot = (slot + 1) & kMask;
    }
    m_slots[slot] = nullptr;
    --m_count;
    // Entries after the hole that probed past it move back into it.
    for (uint32_t next = (slot + 1) & kMask; m_slots[next] != nullptr; next = (next + 1) & kMask) {
      const uint32_t home = SlotOf(m_slots[next]);
      // An entry may move into the hole unless its home lies after the hole and up to its own
      // slot. With the hole at 5 and an entry at 7, home 5 moves but home 6 stays, as a search
      // from 6 never looks at 5. The second form is the same test for a run that wraps past the
      // end of the table.
      const bool reachable = slot <= next ? (home <= slot || home > next) : (home <= slot && home > next);
      if (reachable) {
        m_slots[slot] = m_slots[next];
        m_slots[next] = nullptr;
        slot = next;
      }
    }
    return true;
  }
  // -1 once a block was turned away, because the count is too low from then on.
  int Count() const { return m_overflowed ? -1 : static_cast<int>(m_count); }

private:
  // A power of two, so that & kMask wraps an index: 131071 + 1 becomes 0.
  static constexpr uint32_t kCapacity = 1u << 17;
  static constexpr uint32_t kMask = kCapacity - 1;
  static uint32_t SlotOf(void* block) {
    // The shift by 15 keeps the top 17 bits of the 32-bit product, as many as kCapacity needs, so
    // the two must change together.
    return (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block) >> 3) * 2654435761u) >> 15 & kMask;
  }

  void* m_slots[kCapacity];
  uint32_t m_count = 0;
  bool m_overflowed = false;
};

CLiveBlocks g_live;
DWORD g_thread = 0;
int g_requests = 0;
int g_failAt = 0;  // request number (1-based, from the last FailAt) that fails
int g_sinceArm = 0;
size_t g_failFrom = 0;  // requests of at least this size fail; 0 = none
bool g_failed = false;
bool g_installed = false;

// Swap fills these from the entries it replaces. If a name is imported twice, the later entry's
// function stays here, while g_patches keeps the old value of each slot.
void* (*RealMalloc)(size_t) = nullptr;
void* (*RealCalloc)(size_t, size_t) = nullptr;
void* (*RealRealloc)(void*, size_t) = nullptr;
void (*RealFree)(void*) = nullptr;
LPVOID(WINAPI* RealHeapAlloc)(HANDLE, DWORD, SIZE_T) = nullptr;
LPVOID(WINAPI* RealHeapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T) = nullptr;
BOOL(WINAPI* RealHeapFree)(HANDLE, DWORD, LPVOID) = nullptr;

bool Watched() { return g_installed && ::GetCurrentThreadId() == g_thread; }

// Counts a request of the watched thread; true when it is the one to fail.
bool ShouldFail(size_t size) {
  ++g_requests;
  if (g_failFrom != 0 && size >= g_failFrom) return true;
  if (g_failAt <= 0 || g_failed) return false;
  if (++g_sinceArm != g_failAt) return false;
  g_failed = true;
  return true;
}

void* HookMalloc(size_t size) {
  if (!Watched()) return RealMalloc(size);
  if (ShouldFail(size)) return nullptr;
  void* block = RealMalloc(size);
  g_live.Add(block);
  return block;
}

void* HookCalloc(size_t count, size_t size) {
  if (!Watched()) return RealCalloc(count, size);
  if (ShouldFail(count != 0 && size > SIZE_MAX / count ? SIZE_MAX : count * size)) return nullptr;
  void* block = RealCalloc(count, size);
  g_live.Add(block);
  return block;
}

void* HookRealloc(void* block, size_t size) {
  if (!Watched()) return RealRealloc(block, size);
  if (block != nullptr && size == 0) {
    g_live.Remove(block);
    return RealRealloc(block, size);
  }
  // A failed realloc leaves the old block where it was.
  if (ShouldFail(size)) return nullptr;
  const bool tracked = g_live.Remove(block);
  void* moved = RealRealloc(block, size);
  if (moved == nullptr) {
    if (tracked) g_live.Add(block);
  } else if (tracked || block == nullptr) {
    g_live.Add(moved);
  }
  return moved;
}

void HookFree(void* block) {
  if (Watched()) g_live.Remove(block);
  RealFree(block);
}

LPVOID WINAPI HookHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
  if (!Watched()) return RealHeapAlloc(heap, flags, size);
  if (ShouldFail(size)) return nullptr;
  void* block = RealHeapAlloc(heap, flags, size);
  g_live.Add(block);
  return block;
}

LPVOID WINAPI HookHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
  if (!Watched()) return RealHeapReAlloc(heap, flags, block, size);
  if (ShouldFail(size)) return nullptr;
  const bool tracked = g_live.Remove(block);
  void* moved = RealHeapReAlloc(heap, flags, block, size);
  if (moved == nullptr) {
    if (tracked) g_live.Add(block);
  } else if (tracked) {
    g_live.Add(moved);
  }
  return moved;
}

BOOL WINAPI HookHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
  if (Watched()) g_live.Remove(block);
  return RealHeapFree(heap, flags, block);
}

struct SPatch {
  void** slot;
  void* original;
};

// Enough for the seven names twice over; once the list is full, Swap leaves further entries as
// they are.
constexpr int kMaximumPatches = 16;
SPatch g_patches[kMaximumPatches];
int g_patchCount = 0;

// The pages of the import table may be read-only, so the slot is made writable for the store and
// then gets its former protection back. VirtualProtect needs somewhere to put the old value, hence
// the reuse of protection.
void WriteSlot(void** slot, void* value) {
  DWORD protection = 0;
  ::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
  *slot = value;
  ::VirtualProtect(slot, sizeof *slot, protection, &protection);
}

template <typename TFunction>
void Swap(void** slot, TFunction& real, TFunction hook) {
  if (g_patchCount >= kMaximumPatches) return;
  // The real function must be stored before the slot changes, because the hook can be called, and
  // calls through it, as soon as the slot points there.
  real = reinterpret_cast<TFunction>(*slot);
  g_patches[g_patchCount++] = {slot, *slot};
  WriteSlot(slot, reinterpret_cast<void*>(hook));
}

// Every import entry of this program whose name is one of ours; the same
// function imported twice (from msvcrt and a forwarder) is swapped twice.
void PatchImports() {
  // The module handle of the program is its load address, to which the header's relative addresses
  // are added.
  auto* base = reinterpret_cast<unsigned char*>(::GetModuleHandleW(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
  for (; descriptor->Name != 0; ++descriptor) {
    // Two parallel arrays: the first still holds the names, the second the addresses the loader
    // filled in. They advance together, so slots is the entry of the name being compared.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
    auto* slots = reinterpret_cast<void**>(base + descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal has no name to read.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
      if (std::strcmp(name, "malloc") == 0) Swap(slots, RealMalloc, &HookMalloc);
      else if (std::strcmp(name, "calloc") == 0) Swap(slots, RealCalloc, &HookCalloc);
      else if (std::strcmp(name, "realloc") == 0) Swap(slots, RealRealloc, &HookRealloc);
      else if (std::strcmp(name, "free") == 0) Swap(slots, RealFree, &HookFree);
      else if (std::strcmp(name, "HeapAlloc") == 0) Swap(slots, RealHeapAlloc, &HookHeapAlloc);
      else if (std::strcmp(name, "HeapReAlloc") == 0) Swap(slots, RealHeapReAlloc, &HookHeapReAlloc);
      else if (std::strcmp(name, "HeapFree") == 0) Swap(slots, RealHeapFree, &HookHeapFree);
    }
  }
}

}  // namespace

CAllocationHooks::CAllocationHooks() {
  // The first exception a program throws makes the unwinder sort its frame
  // tables into blocks it keeps for good; have that done before watching.
  try {
    throw CBase::CException("warm-up");
  } catch (const CBase::CException&) {
  }
  g_live.Clear();
  g_thread = ::GetCurrentThreadId();
  g_requests = 0;
  g_failAt = 0;
  g_failFrom = 0;
  g_failed = false;
  g_patchCount = 0;
  PatchImports();
  g_installed = true;
}

CAllocationHooks::~CAllocationHooks() {
  // Cleared first, so that calls made during the restore are no longer tracked. The Real pointers
  // stay set for a hook that is still running.
  g_installed = false;
  for (int i = g_patchCount - 1; i >= 0; --i) WriteSlot(g_patches[i].slot, g_patches[i].original);
  g_patchCount = 0;
}

int CAllocationHooks::GetPatchedCount() const { return g_patchCount; }
int CAllocationHooks::GetAllocationCount() const { return g_requests; }
void CAllocationHooks::ResetAllocationCount() { g_requests = 0; }
int CAllocationHooks::GetLiveBlockCount() const { return g_live.Count(); }

// Also forgets an earlier failure, so HasFailed has to be read before the next call.
void CAllocationHooks::FailAt(int n) {
  g_failAt = n;
  g_sinceArm = 0;
  g_failed = false;
}

bool CAllocationHooks::HasFailed() const { return g_failed; }

void CAllocationHooks::FailFrom(size_t bytes) { g_failFrom = bytes; }

CImpossibleRequests::CImpossibleRequests() {
  if (sizeof(void*) == 4) return;
  m_hooks = std::make_unique<CAllocationHooks>();
  m_hooks->FailFrom(ImpossibleRequestFloor);
}

CImpossibleRequests::~CImpossibleRequests() = default;

SAttempt CSweepStep::Attempt(const std::function<void()>& operation) {
  SAttempt attempt;
  // Armed right before the operation, so what the body allocated earlier does not count.
  m_hooks.FailAt(m_failAt);
  try {
    operation();
  } catch (const CBase::CException& error) {
    // The same class carries other errors too, so only the exact text marks this outcome.
    if (std::strcmp(error.GetMessageText().GetText(), "Out of memory!") == 0) {
      attempt.outcome = EAllocationOutcome::eOutOfMemory;
    } else {
      attempt.outcome = EAllocationOutcome::eOther;
      attempt.message = error.GetMessageText().GetText();
    }
  } catch (const std::bad_alloc&) {
    attempt.outcome = EAllocationOutcome::eBadAlloc;
  } catch (const std::exception& error) {
    attempt.outcome = EAllocationOutcome::eOther;
    attempt.message = error.what();
  } catch (...) {
    attempt.outcome = EAllocationOutcome::eOther;
    attempt.message = "an exception of unknown type";
  }
  // Read before FailAt(0) clears it; disarming then lets the body's checks allocate freely.
  attempt.injected = m_hooks.HasFailed();
  m_hooks.FailAt(0);
  m_injected = m_injected || attempt.injected;
  return attempt;
}

int SweepAllocationFailures(const char* name, const std::function<void(CSweepStep&)>& body, int maxSteps) {
  CAllocationHooks hooks;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no result, and failures() stays 0.
  const ::testing::TestResult* result = test != nullptr ? test->result() : nullptr;
  auto failures = [&] { return result != nullptr ? result->total_part_count() : 0; };

  // One run without a failure first: what is made once for good on first use
  // (gtest's trace stack, a function's static) is not a leak of the steps
  // after it.
  {
    const int partsBefore = failures();
    CSweepStep warmUp(hooks, 0);
    body(warmUp);
    if (failures() != partsBefore) {
      ADD_FAILURE() << name << ": fails without any allocation failing";
      return 0;
    }
  }

  int steps = 0;
  for (int n = 1; n <= maxSteps; ++n) {
    CSweepStep step(hooks, n);
    const int liveBefore = hooks.GetLiveBlockCount();
    const int partsBefore = failures();
    body(step);
    ++steps;
    const int liveAfter = hooks.GetLiveBlockCount();
    // A failed expectation keeps its message alive, so the leak check would
    // only repeat it.
    if (failures() != partsBefore) {
      ADD_FAILURE() << name << ": stopped at step " << n;
      return steps;
    }
    if (liveBefore != liveAfter) {
      ADD_FAILURE() << name << ": " << liveAfter - liveBefore << " blocks left behind when allocation " << n
                    << " failed";
      return steps;
    }
    // The step made fewer than n requests, so the sweep is complete. An operation with three
    // requests takes four steps: 1 to 3 fail, the fourth runs through.
    if (!step.Injected()) {
      std::printf("[ sweep ] %s: %d steps\n", name, steps);
      std::fflush(stdout);
      return steps;
    }
  }
  ADD_FAILURE() << name << ": did not complete within " << maxSteps << " steps";
  return steps;
}

const char* ToString(EAllocationOutcome outcome) {
  switch (outcome) {
    case EAllocationOutcome::eCompleted:
      return "completed";
    case EAllocationOutcome::eOutOfMemory:
      return "Out of memory!";
    case EAllocationOutcome::eBadAlloc:
      return "std::bad_alloc";
    case EAllocationOutcome::eOther:
      return "another exception";
  }
  return "?";
}

}  // namespace Testing
