// The plug-in file a host loads needs nothing a host machine lacks: GLEW is linked
// in (a host has no reason to carry the GLEW package), and the libraries it does
// need are the C and C++ runtimes and the GL dispatch of libglvnd.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// DT_NEEDED entries of a 64-bit ELF shared object, read from the file itself.
std::vector<std::string> NeededLibraries(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> needed;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return needed;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
  const auto* segments = reinterpret_cast<const Elf64_Phdr*>(bytes.data() + header->e_phoff);
  // Addresses in the dynamic section are virtual; the load segments map them to the file.
  auto fileOffset = [&](Elf64_Addr address) -> size_t {
    for (int i = 0; i < header->e_phnum; ++i) {
      const Elf64_Phdr& s = segments[i];
      if (s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz) {
        return size_t(address - s.p_vaddr + s.p_offset);
      }
    }
    return 0;
  };
  for (int i = 0; i < header->e_phnum; ++i) {
    if (segments[i].p_type != PT_DYNAMIC) continue;
    const auto* entries = reinterpret_cast<const Elf64_Dyn*>(bytes.data() + segments[i].p_offset);
    const size_t count = segments[i].p_filesz / sizeof(Elf64_Dyn);
    size_t strings = 0;
    for (size_t e = 0; e < count && entries[e].d_tag != DT_NULL; ++e) {
      if (entries[e].d_tag == DT_STRTAB) strings = fileOffset(entries[e].d_un.d_ptr);
    }
    for (size_t e = 0; e < count && entries[e].d_tag != DT_NULL; ++e) {
      if (entries[e].d_tag == DT_NEEDED)
        needed.push_back(bytes.c_str() + strings + entries[e].d_un.d_val);
    }
  }
  return needed;
}

TEST(PluginDependencies, OnlyRuntimeAndGLDispatchLibraries) {
  const std::vector<std::string> needed = NeededLibraries(NOX_PLUGIN_PATH);
  ASSERT_FALSE(needed.empty()) << "no dynamic section read from " << NOX_PLUGIN_PATH;
  const std::vector<std::string> allowed = {
      "libOpenGL.so.0", "libGLX.so.0",   "libEGL.so.1", "libstdc++.so.6",
      "libm.so.6",      "libgcc_s.so.1", "libc.so.6",   "ld-linux-x86-64.so.2"};
  for (const std::string& library : needed) {
#ifdef NOX_SANITIZED_BUILD
    // The sanitizer build is a test build, never shipped: its runtimes are expected.
    if (library.rfind("libasan.so", 0) == 0 || library.rfind("libubsan.so", 0) == 0) continue;
#endif
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), library), allowed.end())
        << NOX_PLUGIN_PATH << " needs " << library << ", which a host machine may lack";
  }
}

}  // namespace
