// Benchmarks of the Windows build, run under Wine: the digest of a cached file against MD5 in
// memory, one forwarded export against the bare lock and call, binding at load time against the same
// Win32 calls made directly, and how verification grows with package size.
//
// Expects in its own folder: zandorEx.dll, zandor.dll (the benchmark kernel, version word 33) and
// empty_module.dll (a module that does nothing). "signed-package" lays out a package and prints
// its folder, for the caller to sign; "signed" then times zandorEx_signed.dll, a build that checks
// package signatures, against zandorEx.dll over that package.
// Prints one line per figure: name<TAB>ours<TAB>baseline<TAB>unit<TAB>ratio (ratio = ours / baseline).
// Each figure is the fastest of repeated runs, taken alternately with its baseline; with several
// threads, where the scheduler decides more than the code, the median.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "direct_binding.h"
#include "ecdsa_p256.h"
#include "file_facts.h"
#include "file_pins.h"
#include "judged_settings.h"
#include "kernel_settings.h"
#include "kernel_locations.h"
#include "manifest_key.h"
#include "md5.h"
#include "package_manifest.h"
#include "package_verification.h"
#include "pattern_bytes.h"
#include "selection_policy.h"

namespace {

constexpr std::uint32_t kBenchVersion = 123;
constexpr int kRepeats = 7;

double Now() {
  static const double freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / freq;
}

struct Timing {
  double min;
  double median;
};

// One timed run, added to runs.
void TimeInto(std::vector<double>& runs, const std::function<void()>& run) {
  const double start = Now();
  run();
  runs.push_back(Now() - start);
}

Timing Fastest(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  return {runs.front(), runs[runs.size() / 2]};
}

// Runs a and b alternately, so that a load change on the machine falls on both alike.
std::pair<Timing, Timing> MeasurePair(const std::function<void()>& a, const std::function<void()>& b,
                                      int repeats = kRepeats) {
  std::vector<double> runsA, runsB;
  for (int i = 0; i < repeats; ++i) {
    double start = Now();
    a();
    runsA.push_back(Now() - start);
    start = Now();
    b();
    runsB.push_back(Now() - start);
  }
  std::sort(runsA.begin(), runsA.end());
  std::sort(runsB.begin(), runsB.end());
  return {{runsA.front(), runsA[runsA.size() / 2]}, {runsB.front(), runsB[runsB.size() / 2]}};
}

// The medians, where given, go in two further columns; the ratio is that of the first two.
void Row(const char* name, double ours, double baseline, const char* unit, double oursMedian = 0,
         double baselineMedian = 0) {
  std::printf("%s\t%.4g\t%.4g\t%s\t%.3f\t%.4g\t%.4g\n", name, ours, baseline, unit, ours / baseline, oursMedian,
              baselineMedian);
  std::fflush(stdout);
}

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  PathRemoveFileSpecA(path);
  return path;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string AppData() {
  char path[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, TRUE);
  return path;
}

void RemoveTree(const std::string& dir) {
  std::string from = dir + '\0';  // SHFileOperation wants a double-NUL list
  SHFILEOPSTRUCTA op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  SHFileOperationA(&op);
}

std::string StoreRoot() { return AppData() + "\\Velmora"; }

std::string MakeStore() {
  CreateDirectoryA(StoreRoot().c_str(), nullptr);
  CreateDirectoryA((StoreRoot() + "\\VELTRA").c_str(), nullptr);
  const std::string store = StoreRoot() + "\\VELTRA\\ZandorKernel\\";
  CreateDirectoryA(store.c_str(), nullptr);
  return store;
}

// A package of version kBenchVersion whose kernel is the fake kernel padded with `extra` bytes of
// overlay (data after the image that neither the loader nor the version lookup reads).
std::string MakePackage(std::size_t extra) {
  const std::string folder = zx::PackageFolder(MakeStore(), kBenchVersion);
  CreateDirectoryA(folder.c_str(), nullptr);
  auto kernel = ReadWholeFile(ExeFolder() + "\\zandor.dll");
  const auto pad = zx::test::PatternBytes(extra, 7);
  kernel.insert(kernel.end(), pad.begin(), pad.end());
  const std::string kernelPath = folder + "zandor.dll";
  WriteFile(kernelPath, kernel);

  zx::FileVersion version;
  zx::ReadFileVersion(kernelPath, version);
  zx::PackageManifest manifest;
  manifest.packageVersion = kBenchVersion;
  manifest.entries.push_back({"zandor.dll", std::uint32_t(kernel.size()), version.build,
                              zx::Md5(kernel.data(), kernel.size())});
  const auto payload = zx::WriteManifestPayload(manifest);
  const auto key = zx::MakePackageKey(zx::kBuildManifestKey, kBenchVersion);
  WriteFile(folder + zx::kManifestFileName,
            zx::EncryptManifest(payload, key, zx::PadCountFor(payload.size())));
  const std::string ini = MakeStore() + "kernel.ini";
  WritePrivateProfileStringA("kernel", "strategy", "1", ini.c_str());
  WritePrivateProfileStringA("kernel", "version", std::to_string(kBenchVersion).c_str(), ini.c_str());
  WritePrivateProfileStringA("kernel", "flag", "0", ini.c_str());
  WritePrivateProfileStringA("kernel", "origin_version", "33", ini.c_str());
  return folder;
}

// The package of a kernel of 300 KiB, overlay included.
std::string MakeSmallPackage() {
  constexpr std::size_t kSmall = 300u << 10;
  const std::size_t kernel = ReadWholeFile(ExeFolder() + "\\zandor.dll").size();
  return MakePackage(kernel < kSmall ? kSmall - kernel : 0);
}

void BenchDigest() {
  constexpr std::size_t kSize = 64u << 20;
  const auto bytes = zx::test::PatternBytes(kSize, 1);
  const std::string path = ExeFolder() + "\\bench-64mib.bin";
  WriteFile(path, bytes);
  const auto expected = zx::Md5(bytes.data(), bytes.size());
  bool ok = zx::FileDigestMatches(path, expected);  // warms the cache
  const auto [file, memory] = MeasurePair([&] { ok &= zx::FileDigestMatches(path, expected); },
                                          [&] { zx::Md5(bytes.data(), bytes.size()); }, 11);
  DeleteFileA(path.c_str());
  if (!ok) std::fprintf(stderr, "digest mismatch\n");
  const double mib = double(kSize) / (1 << 20);
  Row("FileDigestMatches 64 MiB cached (MiB/s) vs in-memory MD5", mib / file.min, mib / memory.min, "MiB/s",
      mib / file.median, mib / memory.median);
}

using GetVersionNumFn = std::int32_t(WINAPI*)();

void BenchForwarding() {
  RemoveTree(StoreRoot());  // the installed kernel, whatever an earlier run left in the store
  HMODULE dll = LoadLibraryA((ExeFolder() + "\\zandorEx.dll").c_str());
  HMODULE kernel = GetModuleHandleA((ExeFolder() + "\\zandor.dll").c_str());
  if (!dll || !kernel) {
    std::fprintf(stderr, "forwarding: zandorEx.dll or its kernel did not load\n");
    return;
  }
  auto exported = reinterpret_cast<GetVersionNumFn>(GetProcAddress(dll, "ZDP2P_GetVersionNum"));
  auto direct = reinterpret_cast<GetVersionNumFn>(GetProcAddress(kernel, "ZDP2P_GetVersionNum"));
  if (!exported || !direct || exported() != direct()) {
    std::fprintf(stderr, "forwarding: the export does not reach the kernel\n");
    return;
  }
  // The baseline reads the entry through a volatile slot, as the export reads its table.
  static GetVersionNumFn volatile slot;
  slot = direct;
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);

  constexpr int kCalls = 5'000'000;
  volatile std::int32_t sink = 0;
  const auto [ours, bare] = MeasurePair(
      [&] {
        for (int i = 0; i < kCalls; ++i) sink = exported();
      },
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          EnterCriticalSection(&lock);
          sink = slot();
          LeaveCriticalSection(&lock);
        }
      });
  Row("forwarded call, uncontended (ns/call) vs lock + indirect call", ours.min / kCalls * 1e9,
      bare.min / kCalls * 1e9, "ns", ours.median / kCalls * 1e9, bare.median / kCalls * 1e9);

  for (int threads : {1, 2, 4, 8}) {
    constexpr int kPerThread = 500'000;
    auto run = [&](bool viaExport) {
      std::vector<std::thread> pool;
      for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
          for (int i = 0; i < kPerThread; ++i) {
            if (viaExport) {
              sink = exported();
            } else {
              EnterCriticalSection(&lock);
              sink = slot();
              LeaveCriticalSection(&lock);
            }
          }
        });
      }
      for (auto& t : pool) t.join();
    };
    const auto [e, b] = MeasurePair([&] { run(true); }, [&] { run(false); }, 5);
    const double total = double(threads) * kPerThread;
    char name[96];
    std::snprintf(name, sizeof name, "forwarded calls, %d thread%s (Mcalls/s) vs lock + call", threads,
                  threads == 1 ? "" : "s");
    Row(name, total / e.median / 1e6, total / b.median / 1e6, "Mcalls/s");
  }
  DeleteCriticalSection(&lock);
  FreeLibrary(dll);
}

// One piece of a start's work: the library's own calls for it against the floor's, in the share
// table beside the totals.
void Share(const char* piece, const Timing& ours, const Timing& floor) {
  std::printf("share\t%s\t%.4g\t%.4g\t%.4g\t%.4g\n", piece, ours.min * 1e3, floor.min * 1e3, ours.median * 1e3,
              floor.median * 1e3);
  std::fflush(stdout);
}

// The fastest and median of repeated runs of one call sequence.
Timing Measure(const std::function<void()>& run, int repeats = 41) {
  std::vector<double> runs;
  for (int i = 0; i < repeats; ++i) TimeInto(runs, run);
  return Fastest(runs);
}

Timing Difference(const Timing& a, const Timing& b) { return {a.min - b.min, a.median - b.median}; }

// The settings read as a start reads them: under their lock where the library has one.
template <typename Settings>
void LoadAsAStart(Settings& settings, const std::string& ini) {
  if constexpr (requires { settings.LoadLocked(ini); }) {
    settings.LoadLocked(ini);
  } else {
    settings.LoadFrom(ini);
  }
}

// Every folder a pin holds on the way to path, from the first level below the drive's root.
std::vector<std::string> FoldersOnThePath(const std::string& path) {
  std::vector<std::string> folders;
  for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    folders.push_back(path.substr(0, at));
  }
  return folders;
}

// A folder held as a pin holds it: opened without following a link, sharing reading and writing,
// and its attributes asked through the handle.
void HoldOnce(const std::string& folder) {
  const HANDLE held = CreateFileA(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  FILE_ATTRIBUTE_TAG_INFO info;
  GetFileInformationByHandleEx(held, FileAttributeTagInfo, &info, sizeof info);
  CloseHandle(held);
}

// Starts in-process against the floors (bench/direct_binding.h), with and without a store, and
// where a small package's fixed cost goes, piece by piece.
void BenchBinding() {
  const std::string dllPath = ExeFolder() + "\\zandorEx.dll";
  const std::string emptyPath = ExeFolder() + "\\empty_module.dll";
  const zx::ManifestKey key = zx::MakePackageKey(zx::kBuildManifestKey, kBenchVersion);
  auto load = [&] { FreeLibrary(LoadLibraryA(dllPath.c_str())); };
  // The host pays for loading one module either way: the floor loads an empty one beside its calls.
  auto floor = [&](bool package) {
    FreeLibrary(LoadLibraryA(emptyPath.c_str()));
    FreeLibrary(bench::DirectBinding(key, package));
  };
  RemoveTree(StoreRoot());
  const std::string small = MakeSmallPackage();
  const std::string root = StoreRoot(), aside = root + ".aside";
  RemoveTree(aside);
  load();
  floor(true);

  // Each round: both sides with the package, then both with the store's root renamed aside (no
  // store, the files still in the cache), so that a change in the machine's load falls on all four.
  constexpr int kRounds = 151;  // a round takes a few milliseconds; the fastest of many is steady
  std::vector<double> oursPackage, floorPackage, oursNone, floorNone, floorWork;
  const std::string store = MakeStore();
  bool swapped = true;
  for (int i = 0; i < kRounds && swapped; ++i) {
    TimeInto(oursPackage, load);
    TimeInto(floorPackage, [&] { floor(true); });
    TimeInto(floorWork, [&] { bench::PackageWork(store, key); });
    swapped = MoveFileA(root.c_str(), aside.c_str()) != FALSE;
    TimeInto(oursNone, load);
    TimeInto(floorNone, [&] { floor(false); });
    swapped = swapped && MoveFileA(aside.c_str(), root.c_str()) != FALSE;
  }
  if (!swapped) {
    std::fprintf(stderr, "binding: the store could not be renamed aside and back\n");
    return;
  }
  const Timing ourP = Fastest(oursPackage), floorP = Fastest(floorPackage), ourN = Fastest(oursNone),
               floorN = Fastest(floorNone);
  Row("binding, no store (ms) vs an empty module's load + the same calls", ourN.min * 1e3, floorN.min * 1e3, "ms",
      ourN.median * 1e3, floorN.median * 1e3);
  Row("binding, 300 KiB package (ms) vs an empty module's load + the same calls", ourP.min * 1e3, floorP.min * 1e3,
      "ms", ourP.median * 1e3, floorP.median * 1e3);
  // What the package adds to a start: a start with it less one without a store, so that the module
  // loads cancel out, against the floor of the same work, which pays the installed kernel's version
  // as well (as every start does). The floor's own starts, with the package less without a store,
  // are the same comparison with the installed kernel's version cancelled on both sides.
  const Timing fixed = Difference(ourP, ourN), fixedFloor = Difference(floorP, floorN), work = Fastest(floorWork);
  Row("fixed cost, 300 KiB package: start with it less start without a store (ms) vs the floor of the same work",
      fixed.min * 1e3, work.min * 1e3, "ms", fixed.median * 1e3, work.median * 1e3);
  Row("fixed cost, 300 KiB package (ms) vs the floor's start with it less its start without a store", fixed.min * 1e3,
      fixedFloor.min * 1e3, "ms", fixed.median * 1e3, fixedFloor.median * 1e3);
  Share("= the package's fixed cost, against the floor of the same work", fixed, work);

  // The pieces, each the library's own calls against the floor's, alternately. First the whole
  // choice with the package, against the floor's work without the kernel's load.
  const std::string ini = MakeStore() + "kernel.ini";
  const auto [choice, choiceFloor] = MeasurePair([] { zx::ResolveKernelPath(); },
                                                 [&] {
                                                   bench::StorePath();
                                                   bench::ReadSettings(ini);
                                                   bench::InstalledVersion();
                                                   CloseHandle(bench::CheckPackage(small, key));
                                                 },
                                                 41);
  Share("(all of it) the kernel chosen: settings, installed version, package", choice, choiceFloor);
  const auto [settings, settingsFloor] = MeasurePair(
      [&] {
        zx::KernelSettings read;
        LoadAsAStart(read, ini);
      },
      [&] { bench::ReadSettings(ini); }, 41);
  Share("settings read (kernel.ini)", settings, settingsFloor);
  const auto [storeDir, storeFloor] = MeasurePair([] { zx::GetKernelStoreDirectory(zx::kProductKey, zx::kKernelFolderName); },
                                                  [] { bench::StorePath(); }, 41);
  Share("(every start) the store's folder", storeDir, storeFloor);
  const std::string manifestPath = small + zx::kManifestFileName;
  bool ok = true;
  const auto [manifest, manifestFloor] = MeasurePair(
      [&] {
        zx::PackageManifest read;
        ok &= zx::ReadPackageManifest(manifestPath, key, read);
      },
      [&] {
        zx::PackageManifest read;
        ok &= bench::ReadManifest(small, key, read);
      },
      41);
  Share("manifest: size and read", manifest, manifestFloor);
  const std::string kernelPath = small + "zandor.dll";
  const auto [pinned, opened] = MeasurePair(
      [&] {
        zx::FilePins pins;
        ok &= pins.Pin(small, "zandor.dll");
      },
      [&] { CloseHandle(bench::OpenRead(kernelPath, FILE_SHARE_READ)); }, 41);
  zx::FilePins counted;
  counted.Pin(small, "zandor.dll");
  const std::size_t heldFolders = counted.heldFolders();
  counted.Release();
  char holds[64];
  std::snprintf(holds, sizeof holds, "folder holds (%u folders)", unsigned(heldFolders));
  Share(holds, Difference(pinned, opened), {0, 0});
  Share("kernel file: its open", opened, opened);
  zx::PackageManifest listed;
  bench::ReadManifest(small, key, listed);
  const zx::ManifestEntry entry = listed.entries.at(0);
  const HANDLE kernelFile = bench::OpenRead(kernelPath, FILE_SHARE_READ);
  const auto [facts, factsFloor] = MeasurePair(
      [&] {
        const std::uint64_t size = zx::QueryOpenFileSize(kernelFile);
        zx::FileVersion version;
        ok &= zx::ReadOpenFileVersion(kernelFile, size, version) && size == entry.size;
        ok &= zx::OpenFileDigestMatches(kernelFile, entry.digest);
      },
      [&] { ok &= bench::FileMatches(kernelFile, entry); }, 41);
  CloseHandle(kernelFile);
  Share("kernel file: size, version word, digest", facts, factsFloor);
  if (!ok) std::fprintf(stderr, "binding: the small package does not verify\n");
  // Paid by every start, so not part of the package's fixed cost on either side.
  const auto [installed, installedFloor] = MeasurePair(
      [&] {
        zx::FileVersion version;
        zx::ReadFileVersion(zx::GetDefaultKernelPath(), version);
      },
      [&] { bench::InstalledVersion(); }, 41);
  Share("(every start) installed kernel's version", installed, installedFloor);
  // Each hold on the package's path alone, the drive's first level first.
  for (const std::string& folder : FoldersOnThePath(kernelPath)) {
    const Timing hold = Measure([&] { HoldOnce(folder); });
    Share(("(of the holds) " + folder).c_str(), hold, {0, 0});
  }

  RemoveTree(StoreRoot());
  constexpr std::size_t kPackage = 20u << 20;
  const std::string folder = MakePackage(kPackage);
  const std::string bigKernel = folder + "zandor.dll";
  const auto kernelBytes = ReadWholeFile(bigKernel);
  const auto digest = zx::Md5(kernelBytes.data(), kernelBytes.size());
  load();
  const auto [withPackage, md5] = MeasurePair(load, [&] { zx::Md5(kernelBytes.data(), kernelBytes.size()); }, 11);
  Row("binding, 20 MiB package: time over no store (ms) vs in-memory MD5", (withPackage.min - ourN.min) * 1e3,
      md5.min * 1e3, "ms");
  // The digest of the package's kernel, as binding computes it, against the same bytes in memory.
  const auto [fileMd5, memoryMd5] = MeasurePair([&] { ok &= zx::FileDigestMatches(bigKernel, digest); },
                                                [&] { zx::Md5(kernelBytes.data(), kernelBytes.size()); }, 11);
  if (!ok) std::fprintf(stderr, "binding: the package's digest does not match\n");
  Row("binding, 20 MiB package: MD5 share (ms) vs in-memory MD5", fileMd5.min * 1e3, memoryMd5.min * 1e3, "ms",
      fileMd5.median * 1e3, memoryMd5.median * 1e3);
  RemoveTree(StoreRoot());
}

// The probe's time for one mode in a fresh process, in seconds (0 when it failed); below.
double ProbeSeconds(const char* mode);

// The crash guard: binding and unloading over a package with the guard off and on (the count
// written before the load, the good start written at the unload), and a forwarded call while the
// start waits for its good-start event, when the exports read the clock.
void BenchCrashGuard() {
  const std::string dllPath = ExeFolder() + "\\zandorEx.dll";
  RemoveTree(StoreRoot());
  MakePackage(0);
  const std::string ini = MakeStore() + "kernel.ini";
  auto load = [&] { FreeLibrary(LoadLibraryA(dllPath.c_str())); };
  auto guard = [&](const char* max) { WritePrivateProfileStringA("kernel", "max_failed_starts", max, ini.c_str()); };
  load();
  // Each side's setting is written before its start is timed: the start alone is measured.
  constexpr int kRounds = 61;
  std::vector<double> onRuns, offRuns;
  for (int i = 0; i < kRounds; ++i) {
    guard("3");
    TimeInto(onRuns, load);
    guard("0");
    TimeInto(offRuns, load);
  }
  const Timing on = Fastest(onRuns), off = Fastest(offRuns);
  Row("binding + unload, package, crash guard on (ms) vs guard off", on.min * 1e3, off.min * 1e3, "ms",
      on.median * 1e3, off.median * 1e3);
  Share("= the crash guard's cost per start", Difference(on, off), {0, 0});
  // In a fresh process, where the good start's timer costs what it costs a host: the pool's thread.
  std::vector<double> onFresh, offFresh;
  for (int i = 0; i < 31; ++i) {
    guard("3");
    onFresh.push_back(ProbeSeconds("dll-unload"));
    guard("0");
    offFresh.push_back(ProbeSeconds("dll-unload"));
  }
  const Timing onNew = Fastest(onFresh), offNew = Fastest(offFresh);
  if (onNew.min <= 0 || offNew.min <= 0) std::fprintf(stderr, "crash guard: the probe failed\n");
  Row("binding + unload in a new process, package, crash guard on (ms) vs guard off", onNew.min * 1e3,
      offNew.min * 1e3, "ms", onNew.median * 1e3, offNew.median * 1e3);
  Share("(guard) its cost per start in a new process", Difference(onNew, offNew), {0, 0});

  // Its two writes, the count before the load and the good start at the unload, each as a start
  // makes it (the lock, the file held, its bytes against those judged, the write) against the
  // floor's (the lock and the one profile write); each side on a file of its own.
  const std::string store = MakeStore();
  const std::string ours = store + "guard-ours.ini", floor = store + "guard-floor.ini";
  for (const std::string* file : {&ours, &floor}) {
    CopyFileA(ini.c_str(), file->c_str(), FALSE);
  }
  zx::KernelSettings judged;
  LoadAsAStart(judged, ours);
  int count = 0;
  auto write = [&] {
    zx::WriteOverJudgedSettings(judged, zx::kJudgedKeys, {{"failed_starts", ++count % 2}});
  };
  int floorCount = 0;
  auto floorWrite = [&] { bench::WriteSetting(floor, "failed_starts", ++floorCount % 2 ? "1" : "0"); };
  const auto [unchanged, unchangedFloor] = MeasurePair(write, floorWrite, 41);
  Share("(guard) one write, the file as this start left it", unchanged, unchangedFloor);
  // Another program wrote since: the file is read again through the profile functions.
  std::vector<double> changedRuns, changedFloorRuns;
  for (int i = 0; i < 41; ++i) {
    WritePrivateProfileStringA("player", "seen", std::to_string(i).c_str(), ours.c_str());
    TimeInto(changedRuns, write);
    TimeInto(changedFloorRuns, floorWrite);
  }
  Share("(guard) one write, the file changed by another program", Fastest(changedRuns), Fastest(changedFloorRuns));

  char failed[16] = {};
  GetPrivateProfileStringA("kernel", "failed_starts", "", failed, sizeof failed, ini.c_str());
  if (std::string(failed) != "0") std::fprintf(stderr, "crash guard: failed_starts is \"%s\" after the runs\n", failed);

  guard("3");
  HMODULE dll = LoadLibraryA(dllPath.c_str());
  HMODULE kernel = GetModuleHandleA("zandor.dll");
  auto exported = dll ? reinterpret_cast<GetVersionNumFn>(GetProcAddress(dll, "ZDP2P_GetVersionNum")) : nullptr;
  auto uninit = dll ? reinterpret_cast<void(WINAPI*)()>(GetProcAddress(dll, "ZDP2P_Uninit")) : nullptr;
  auto direct = kernel ? reinterpret_cast<GetVersionNumFn>(GetProcAddress(kernel, "ZDP2P_GetVersionNum")) : nullptr;
  if (!exported || !uninit || !direct) {
    std::fprintf(stderr, "crash guard: zandorEx.dll or its kernel did not load\n");
    return;
  }
  static GetVersionNumFn volatile slot;
  slot = direct;
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  constexpr int kCalls = 2'000'000;  // 7 runs take a few seconds, well inside the minute
  volatile std::int32_t sink = 0;
  auto viaExport = [&] {
    for (int i = 0; i < kCalls; ++i) sink = exported();
  };
  auto bare = [&] {
    for (int i = 0; i < kCalls; ++i) {
      EnterCriticalSection(&lock);
      sink = slot();
      LeaveCriticalSection(&lock);
    }
  };
  const auto [pending, bare1] = MeasurePair(viaExport, bare);
  Row("forwarded call, start not yet good (ns/call) vs lock + indirect call", pending.min / kCalls * 1e9,
      bare1.min / kCalls * 1e9, "ns", pending.median / kCalls * 1e9, bare1.median / kCalls * 1e9);
  uninit();  // the start is good: the flag is clear again
  const auto [good, bare2] = MeasurePair(viaExport, bare);
  Row("forwarded call, start good (ns/call) vs lock + indirect call", good.min / kCalls * 1e9,
      bare2.min / kCalls * 1e9, "ns", good.median / kCalls * 1e9, bare2.median / kCalls * 1e9);
  DeleteCriticalSection(&lock);
  FreeLibrary(dll);
  RemoveTree(StoreRoot());
}

// A thread created and joined while the DLL is loaded, against the same without it: every thread
// start and end reaches the DLL's entry point (and its static TLS), which a DLL with static TLS
// cannot switch off. Stated, not a target.
DWORD WINAPI NothingToDo(void*) { return 0; }

void BenchThreads() {
  const std::string dllPath = ExeFolder() + "\\zandorEx.dll";
  RemoveTree(StoreRoot());
  constexpr int kThreads = 200, kRounds = 11;
  auto threads = [] {
    for (int i = 0; i < kThreads; ++i) {
      const HANDLE t = CreateThread(nullptr, 0, NothingToDo, nullptr, 0, nullptr);
      WaitForSingleObject(t, INFINITE);
      CloseHandle(t);
    }
  };
  std::vector<double> loaded, unloaded;
  for (int i = 0; i < kRounds; ++i) {
    const HMODULE dll = LoadLibraryA(dllPath.c_str());
    TimeInto(loaded, threads);
    FreeLibrary(dll);
    TimeInto(unloaded, threads);
  }
  const Timing with = Fastest(loaded), without = Fastest(unloaded);
  Row("thread created and joined (us/thread), zandorEx.dll loaded vs not", with.min / kThreads * 1e6,
      without.min / kThreads * 1e6, "us", with.median / kThreads * 1e6, without.median / kThreads * 1e6);
}

// Runs a program of this folder with arguments and gives its exit code (0 when it did not start).
DWORD RunChild(const std::string& program, const char* arguments) {
  // Built by appending: GCC 12 reports a false -Wrestrict for a literal on the left of operator+.
  std::string command = "\"";
  command.append(ExeFolder()).append("\\").append(program).append("\" ").append(arguments);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) return 0;
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return code;
}

// The probe reports its time in microseconds as its exit code.
double ProbeSeconds(const char* mode) { return double(RunChild("zx_bind_probe.exe", mode)) * 1e-6; }

// Fresh processes of the probe in modes a and b, alternately: the fastest and median of each.
void ProbeRow(const char* name, const char* a, const char* b) {
  constexpr int kRuns = 41;  // a fresh process varies by milliseconds; the fastest of many is steady
  std::vector<double> ours, base;
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(ProbeSeconds(a));
    base.push_back(ProbeSeconds(b));
  }
  std::sort(ours.begin(), ours.end());
  std::sort(base.begin(), base.end());
  if (ours.front() <= 0 || base.front() <= 0) {
    std::fprintf(stderr, "binding probe failed: %s\n", name);
    return;
  }
  Row(name, ours.front() * 1e3, base.front() * 1e3, "ms", ours[kRuns / 2] * 1e3, base[kRuns / 2] * 1e3);
}

// Binding in a fresh host process, where loading zandorEx.dll also loads the system libraries it
// imports, against a program that loads what the same calls need itself and makes them.
void BenchFirstBinding() {
  RemoveTree(StoreRoot());
  ProbeRow("binding in a new process, no store (ms) vs an empty module's load + the same calls", "dll", "direct");
  ProbeRow("an empty module's load in a new process (ms) vs the calls of a start without a store", "empty", "calls");
  MakeSmallPackage();
  ProbeRow("binding in a new process, 300 KiB package (ms) vs an empty module's load + the same calls", "dll",
           "direct-package");
  RemoveTree(StoreRoot());
}

// Verifies the package once in a child process and gives its peak commit in KiB (0 on failure), so
// that the peak shows what verification needs and nothing of this process's history. The child
// reports the figure itself, as its exit code: Wine gives no counters for another process.
unsigned ChildPeakCommitKiB() { return unsigned(RunChild("zx_wine_bench.exe", "verify")); }

unsigned OwnPeakCommitKiB() {
  PROCESS_MEMORY_COUNTERS counters = {};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return unsigned(counters.PeakPagefileUsage >> 10);
}

bool VerifyBenchPackage() {
  const std::string folder = zx::PackageFolder(MakeStore(), kBenchVersion);
  return zx::VerifyPackageFolder(folder, kBenchVersion, false, zx::kBuildManifestKey).passed();
}

// Verification time against the in-memory MD5 of the same bytes, per package size: a steady ratio
// and a steady cost per added MiB show linear growth; the child's peak commit shows constant memory.
void BenchGrowth() {
  constexpr std::size_t kSizes[] = {1, 4, 16, 64};
  double first = 0, firstMd5 = 0;
  for (std::size_t mib : kSizes) {
    const std::string folder = MakePackage(mib << 20);
    const auto kernelBytes = ReadWholeFile(folder + "zandor.dll");
    bool ok = VerifyBenchPackage();
    const auto [verify, md5] = MeasurePair([&] { ok &= VerifyBenchPackage(); },
                                           [&] { zx::Md5(kernelBytes.data(), kernelBytes.size()); }, 7);
    const unsigned peak = ChildPeakCommitKiB();
    if (!ok || peak == 0) std::fprintf(stderr, "package of %u MiB did not verify\n", unsigned(mib));
    char name[96];
    std::snprintf(name, sizeof name, "verification, %2u MiB package (ms, peak commit %u KiB) vs in-memory MD5",
                  unsigned(mib), peak);
    Row(name, verify.min * 1e3, md5.min * 1e3, "ms", verify.median * 1e3, md5.median * 1e3);
    if (mib == kSizes[0]) {
      first = verify.min;
      firstMd5 = md5.min;
    } else if (mib == kSizes[std::size(kSizes) - 1]) {
      const double added = double(mib - kSizes[0]);
      Row("verification, each MiB added from 1 to 64 MiB (ms/MiB) vs in-memory MD5", (verify.min - first) * 1e3 / added,
          (md5.min - firstMd5) * 1e3 / added, "ms/MiB");
    }
  }
  RemoveTree(StoreRoot());
}

// Signature checking, against the same work unsigned. The verification of the signed package with
// its signature required against the same verification without (the check alone, bcrypt.dll already
// loaded); then binding with the signed library against the unsigned one, first with bcrypt.dll
// kept loaded, as in a host that uses the system's cryptography for anything else, and then without,
// so that every signed load also loads bcrypt.dll (which under Wine initialises GnuTLS each time).
void BenchSignedBinding(const zx::PackagePublicKey& key) {
  const std::string ini = MakeStore() + "kernel.ini";
  const std::string folder = zx::PackageFolder(MakeStore(), kBenchVersion);
  const std::string signedPath = ExeFolder() + "\\zandorEx_signed.dll";
  const std::string unsignedPath = ExeFolder() + "\\zandorEx.dll";
  auto bound = [&] {
    char strategy[8] = {};
    GetPrivateProfileStringA("kernel", "strategy", "", strategy, sizeof strategy, ini.c_str());
    return std::string(strategy) == "1";
  };
  // The library loads bcrypt.dll for each check; held here, its load leaves these figures, as in a
  // host that uses the system's cryptography for anything else.
  const HMODULE bcrypt = LoadLibraryA("bcrypt.dll");
  const zx::PackageSigning signing{key, &zx::VerifyEcdsaP256};
  bool ok = true;
  auto verifySigned = [&] {
    ok &= zx::VerifyPackageFolder(folder, kBenchVersion, false, zx::kBuildManifestKey, nullptr, &signing).passed();
  };
  auto verifyUnsigned = [&] {
    ok &= zx::VerifyPackageFolder(folder, kBenchVersion, false, zx::kBuildManifestKey).passed();
  };
  verifySigned();
  const auto [check, plainCheck] = MeasurePair(verifySigned, verifyUnsigned, 41);
  if (!ok) {
    std::fprintf(stderr, "signed binding: the package's signature does not verify\n");
    return;
  }
  Row("verification, signed package: signature check (ms) vs the 1 ms budget", (check.min - plainCheck.min) * 1e3,
      1.0, "ms", (check.median - plainCheck.median) * 1e3, 1.0);

  auto loadSigned = [&] { FreeLibrary(LoadLibraryA(signedPath.c_str())); };
  auto loadUnsigned = [&] { FreeLibrary(LoadLibraryA(unsignedPath.c_str())); };
  loadSigned();
  loadUnsigned();
  if (!bound()) {
    std::fprintf(stderr, "signed binding: the signed library refused the package\n");
    return;
  }
  const auto [loaded, plain] = MeasurePair(loadSigned, loadUnsigned, 41);
  Row("binding, signed package, bcrypt.dll loaded (ms) vs the unsigned library", loaded.min * 1e3, plain.min * 1e3,
      "ms", loaded.median * 1e3, plain.median * 1e3);

  // This program keeps bcrypt.dll loaded; the probe imports nothing, so there every signed load
  // with a package brings it in afresh.
  const double withLoad = ProbeSeconds("signed-loads");
  const double plain2 = ProbeSeconds("unsigned-loads");
  if (withLoad <= 0 || plain2 <= 0) {
    std::fprintf(stderr, "signed binding probe failed\n");
    return;
  }
  Row("binding, signed package, loading bcrypt.dll (ms) vs the unsigned library", withLoad * 1e3, plain2 * 1e3, "ms");
  if (!bound()) std::fprintf(stderr, "signed binding: the signed library refused the package\n");

  FreeLibrary(bcrypt);

  // No update pending, the common start: a signed build should cost what an unsigned one does.
  RemoveTree(StoreRoot());
  ProbeRow("binding in a new process, no store: signed library (ms) vs the unsigned library", "dll-signed", "dll");
}

// 128 hexadecimal digits: X then Y.
bool ParseKeyHex(const std::string& text, zx::PackagePublicKey& key) {
  if (text.size() != 2 * key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    unsigned value = 0;
    if (std::sscanf(text.c_str() + 2 * i, "%2x", &value) != 1) return false;
    key[i] = std::uint8_t(value);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (only == "verify") return VerifyBenchPackage() ? int(OwnPeakCommitKiB()) : 0;
  if (only == "signed-package") {
    RemoveTree(StoreRoot());
    std::printf("%s\n", MakePackage(0).c_str());
    return 0;
  }
  if (only == "signed") {
    zx::PackagePublicKey key{};
    if (argc < 3 || !ParseKeyHex(argv[2], key)) {
      std::fprintf(stderr, "signed: needs the public key's X||Y as 128 hexadecimal digits\n");
      return 1;
    }
    BenchSignedBinding(key);
    RemoveTree(StoreRoot());
    return 0;
  }
  if (only.empty() || only == "digest") BenchDigest();
  if (only.empty() || only == "forward") BenchForwarding();
  if (only.empty() || only == "bind") BenchBinding();
  if (only.empty() || only == "bind") BenchFirstBinding();
  if (only.empty() || only == "guard") BenchCrashGuard();
  if (only.empty() || only == "threads") BenchThreads();
  if (only.empty() || only == "growth") BenchGrowth();
  return 0;
}
