// Benchmarks of the Windows build, run under Wine: the digest of a cached file against MD5 in
// memory, one forwarded export against the bare lock and call, binding at load time against the same
// Win32 calls made directly, and how verification grows with package size.
//
// Expects in its own folder: zandorEx.dll and zandor.dll (a fake kernel with version word 33).
// Prints one line per figure: name<TAB>ours<TAB>baseline<TAB>unit<TAB>ratio (ratio = ours / baseline).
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
#include <vector>

#include "file_facts.h"
#include "kernel_entries.h"
#include "kernel_locations.h"
#include "manifest_key.h"
#include "md5.h"
#include "package_manifest.h"
#include "package_verification.h"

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

// Seconds per run of fn, over kRepeats runs.
Timing Measure(const std::function<void()>& fn, int repeats = kRepeats) {
  std::vector<double> runs;
  for (int i = 0; i < repeats; ++i) {
    const double start = Now();
    fn();
    runs.push_back(Now() - start);
  }
  std::sort(runs.begin(), runs.end());
  return {runs.front(), runs[runs.size() / 2]};
}

void Row(const char* name, double ours, double baseline, const char* unit) {
  std::printf("%s\t%.4g\t%.4g\t%s\t%.3f\n", name, ours, baseline, unit, ours / baseline);
  std::fflush(stdout);
}

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  PathRemoveFileSpecA(path);
  return path;
}

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) {
    seed = seed * 1664525 + 1013904223;
    b = std::uint8_t(seed >> 24);
  }
  return bytes;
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
  const auto pad = Pattern(extra, 7);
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

void BenchDigest() {
  constexpr std::size_t kSize = 64u << 20;
  const auto bytes = Pattern(kSize, 1);
  const std::string path = ExeFolder() + "\\bench-64mib.bin";
  WriteFile(path, bytes);
  const auto expected = zx::Md5(bytes.data(), bytes.size());
  bool ok = zx::FileDigestMatches(path, expected);  // warms the cache
  const Timing file = Measure([&] { ok &= zx::FileDigestMatches(path, expected); });
  const Timing memory = Measure([&] { zx::Md5(bytes.data(), bytes.size()); });
  DeleteFileA(path.c_str());
  if (!ok) std::fprintf(stderr, "digest mismatch\n");
  const double mib = double(kSize) / (1 << 20);
  Row("FileDigestMatches 64 MiB cached (MiB/s) vs in-memory MD5", mib / file.min, mib / memory.min, "MiB/s");
}

using GetVersionNumFn = std::int32_t(WINAPI*)();

void BenchForwarding() {
  HMODULE dll = LoadLibraryA((ExeFolder() + "\\zandorEx.dll").c_str());
  HMODULE kernel = GetModuleHandleA((ExeFolder() + "\\zandor.dll").c_str());
  if (!dll || !kernel) {
    std::fprintf(stderr, "forwarding: zandorEx.dll or its kernel did not load\n");
    return;
  }
  auto exported = reinterpret_cast<GetVersionNumFn>(GetProcAddress(dll, "ZDP2P_GetVersionNum"));
  auto direct = reinterpret_cast<GetVersionNumFn>(GetProcAddress(kernel, "ZDP2P_GetVersionNum"));
  // The baseline reads the entry through a volatile slot, as the export reads its table.
  static GetVersionNumFn volatile slot;
  slot = direct;
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);

  constexpr int kCalls = 5'000'000;
  volatile std::int32_t sink = 0;
  const Timing ours = Measure([&] {
    for (int i = 0; i < kCalls; ++i) sink = exported();
  });
  const Timing bare = Measure([&] {
    for (int i = 0; i < kCalls; ++i) {
      EnterCriticalSection(&lock);
      sink = slot();
      LeaveCriticalSection(&lock);
    }
  });
  Row("forwarded call, uncontended (ns/call) vs lock + indirect call", ours.min / kCalls * 1e9,
      bare.min / kCalls * 1e9, "ns");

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
    const Timing e = Measure([&] { run(true); }, 3);
    const Timing b = Measure([&] { run(false); }, 3);
    const double total = double(threads) * kPerThread;
    char name[96];
    std::snprintf(name, sizeof name, "forwarded calls, %d thread%s (Mcalls/s) vs lock + call", threads,
                  threads == 1 ? "" : "s");
    Row(name, total / e.median / 1e6, total / b.median / 1e6, "Mcalls/s");
  }
  DeleteCriticalSection(&lock);
  FreeLibrary(dll);
}

// What binding must do at the least, made directly: the store directory, kernel.ini, the installed
// kernel's version, the strategy switch-off, and loading the kernel with its 47 entries.
void DirectBinding() {
  char appData[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, appData, CSIDL_APPDATA, TRUE);
  const std::string store = std::string(appData) + "\\Velmora\\VELTRA\\ZandorKernel\\";
  CreateDirectoryA(store.c_str(), nullptr);
  const std::string ini = store + "kernel.ini";
  char names[2048];
  GetPrivateProfileSectionNamesA(names, sizeof names, ini.c_str());
  char exe[261] = {};
  GetModuleFileNameA(nullptr, exe, 260);
  PathRemoveFileSpecA(exe);
  const std::string kernelPath = std::string(exe) + "\\zandor.dll";
  DWORD size = GetFileVersionInfoSizeA(kernelPath.c_str(), nullptr);
  std::vector<char> block(size);
  GetFileVersionInfoA(kernelPath.c_str(), 0, size, block.data());
  void* info;
  UINT len;
  VerQueryValueA(block.data(), "\\", &info, &len);
  WritePrivateProfileStringA("kernel", "strategy", "0", ini.c_str());
  HMODULE kernel = LoadLibraryA(kernelPath.c_str());
  for (const auto& entry : zx::kKernelEntries) GetProcAddress(kernel, entry.name);
  FreeLibrary(kernel);
}

void BenchBinding() {
  const std::string dllPath = ExeFolder() + "\\zandorEx.dll";
  auto load = [&] { FreeLibrary(LoadLibraryA(dllPath.c_str())); };
  RemoveTree(StoreRoot());
  load();
  const Timing noStore = Measure(load, 21);
  const Timing direct = Measure(DirectBinding, 21);
  Row("binding, no store (ms) vs the same Win32 calls made directly", noStore.median * 1e3,
      direct.median * 1e3, "ms");

  constexpr std::size_t kPackage = 20u << 20;
  const std::string folder = MakePackage(kPackage);
  const auto kernelBytes = ReadWholeFile(folder + "zandor.dll");
  load();
  const Timing withPackage = Measure(load, 7);
  const Timing md5 = Measure([&] { zx::Md5(kernelBytes.data(), kernelBytes.size()); });
  Row("binding, 20 MiB package: verification share (ms) vs in-memory MD5", (withPackage.median - noStore.median) * 1e3,
      md5.median * 1e3, "ms");
  RemoveTree(StoreRoot());
}

std::size_t PeakPrivateBytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakPagefileUsage;
}

void BenchGrowth() {
  double perMiB1 = 0;
  for (std::size_t mib : {1, 4, 16, 64}) {
    const std::string folder = MakePackage(mib << 20);
    const std::size_t before = PeakPrivateBytes();
    bool ok = true;
    const Timing t = Measure([&] { ok &= zx::VerifyPackageFolder(folder, kBenchVersion, false, zx::kBuildManifestKey).passed(); }, 5);
    const std::size_t grown = PeakPrivateBytes() - before;
    if (!ok) std::fprintf(stderr, "package of %u MiB did not verify\n", unsigned(mib));
    const double perMiB = t.min * 1e3 / double(mib);
    if (mib == 1) perMiB1 = perMiB;
    char name[96];
    std::snprintf(name, sizeof name, "verification, %2u MiB package (ms/MiB, peak +%u KiB) vs 1 MiB", unsigned(mib),
                  unsigned(grown >> 10));
    Row(name, perMiB, perMiB1, "ms/MiB");
  }
  RemoveTree(StoreRoot());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "digest") BenchDigest();
  if (only.empty() || only == "forward") BenchForwarding();
  if (only.empty() || only == "bind") BenchBinding();
  if (only.empty() || only == "growth") BenchGrowth();
  return 0;
}
