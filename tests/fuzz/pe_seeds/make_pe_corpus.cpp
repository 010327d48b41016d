// Writes the seed inputs of the PE fuzz targets into the folder given as the argument: well-formed
// PE32 and PE32+ images, one without a version resource, one cut inside the tree, and images with
// import, delay-load (both formats) and forwarder tables.
#include <cstdio>
#include <string>

#include "pe_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pe_corpus FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const zx::FileVersion v{1, 2, 33, 229};
  zx::test::WriteFile(dir + "pe32.dll", zx::test::MakePeImage(v).bytes);
  zx::test::WriteFile(dir + "pe32plus.dll", zx::test::MakePeImage(v, true).bytes);
  zx::test::WriteFile(dir + "no_resource.dll", zx::test::MakePeImage(v, false, false).bytes);
  auto cut = zx::test::MakePeImage(v);
  cut.bytes.resize(cut.resources + zx::test::kTreeLangDir);
  zx::test::WriteFile(dir + "cut_tree.dll", cut.bytes);
  for (bool plus : {false, true}) {
    for (bool addresses : {false, true}) {
      auto img = zx::test::MakePeImage(v, plus);
      zx::test::AddPeTables(img, {{"KERNEL32.dll", "codec"}, {"net.dll"}, addresses, {"gfx.Draw", "snd.#3"}}, plus);
      zx::test::WriteFile(dir + "tables" + (plus ? "_plus" : "") + (addresses ? "_va" : "") + ".dll", img.bytes);
    }
  }
  return 0;
}
