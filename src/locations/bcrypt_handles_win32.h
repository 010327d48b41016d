// Windows: the owners of the system cryptography's handles, for the library's signature check and
// the tool's signing alike. Each closes through the function it is given: the library loads
// bcrypt.dll for each check and closes through what it found there, so no owner may outlive the
// module it was made with; a program that imports bcrypt gives the imported functions.
#pragma once
#include <windows.h>
#include <bcrypt.h>

#include "unique_handle.h"

namespace zx {

struct BcryptAlgTraits {
  using Handle = BCRYPT_ALG_HANDLE;
  decltype(&BCryptCloseAlgorithmProvider) close = nullptr;
  static Handle None() noexcept { return nullptr; }
  void Close(Handle handle) const noexcept {
    const DWORD error = GetLastError();
    close(handle, 0);
    SetLastError(error);
  }
};
struct BcryptHashTraits {
  using Handle = BCRYPT_HASH_HANDLE;
  decltype(&BCryptDestroyHash) close = nullptr;
  static Handle None() noexcept { return nullptr; }
  void Close(Handle handle) const noexcept {
    const DWORD error = GetLastError();
    close(handle);
    SetLastError(error);
  }
};
struct BcryptKeyTraits {
  using Handle = BCRYPT_KEY_HANDLE;
  decltype(&BCryptDestroyKey) close = nullptr;
  static Handle None() noexcept { return nullptr; }
  void Close(Handle handle) const noexcept {
    const DWORD error = GetLastError();
    close(handle);
    SetLastError(error);
  }
};
using UniqueBcryptAlg = UniqueHandle<BcryptAlgTraits>;
using UniqueBcryptHash = UniqueHandle<BcryptHashTraits>;
using UniqueBcryptKey = UniqueHandle<BcryptKeyTraits>;

}  // namespace zx
