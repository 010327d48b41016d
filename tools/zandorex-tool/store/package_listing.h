// What a listing of a package folder leaves out: the package's own manifest and signature, and
// the temporary files pack and sign write beside them.
#pragma once
#include <string>

#include "package_signature.h"
#include "package_verification.h"

namespace zx::tool {

inline constexpr char kTempSuffix[] = ".tmp";

inline bool IsPackageListingExtra(const std::string& name) {
  return name == kManifestFileName || name == std::string(kManifestFileName) + kTempSuffix ||
         name == kSignatureFileName || name == std::string(kSignatureFileName) + kTempSuffix;
}

}  // namespace zx::tool
