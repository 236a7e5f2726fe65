// What the old-against-new comparison programs share: loading two builds of a library side by side, finding the
// internal symbols (level entries, the frame's level switch) through a file's symbol table, and bit views of floats.
// Header only; a program that includes it links with -ldl.
#pragma once

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quillon::tools {

// ---- bit views ----------------------------------------------------------------------------------------------------

// The comparison programs' xorshift generator: the same sequence for the same seed in every program and run.
struct Rng {
  uint64_t s;
  uint64_t Next() {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return s;
  }
  float Uniform(float lo, float hi) { return lo + (hi - lo) * float(Next() >> 40) / float(1 << 24); }
  int64_t Range(int64_t lo, int64_t hi) { return lo + int64_t(Next() % uint64_t(hi - lo + 1)); }
};

inline uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
inline float FromBits(uint32_t b) { return std::bit_cast<float>(b); }

// The number of 32-bit words in which two arrays of `floats` floats differ.
inline uint64_t DiffBits(const void* a, const void* b, size_t floats) {
  uint64_t d = 0;
  const auto* x = static_cast<const uint32_t*>(a);
  const auto* y = static_cast<const uint32_t*>(b);
  for (size_t i = 0; i < floats; ++i) d += x[i] != y[i];
  return d;
}

// Of those, the words that hold a NaN in both arrays (they differ in the NaN's sign or payload only).
inline uint64_t DiffNaNOnly(const void* a, const void* b, size_t floats) {
  uint64_t d = 0;
  const auto* x = static_cast<const uint32_t*>(a);
  const auto* y = static_cast<const uint32_t*>(b);
  for (size_t i = 0; i < floats; ++i)
    d += x[i] != y[i] && (x[i] & 0x7fffffffu) > 0x7f800000u && (y[i] & 0x7fffffffu) > 0x7f800000u;
  return d;
}

// ---- loading --------------------------------------------------------------------------------------------------------

// dlopen, ending the program (status 2) with the loader's message when it fails.
inline void* Open(const char* path) {
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::fprintf(stderr, "%s\n", dlerror());
    std::exit(2);
  }
  return h;
}

// The same into a link namespace of its own (two builds of one shim that carry the same names).
inline void* OpenInNewNamespace(const char* path) {
  void* h = dlmopen(LM_ID_NEWLM, path, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::fprintf(stderr, "%s\n", dlerror());
    std::exit(2);
  }
  return h;
}

// Two builds of one library share a SONAME, so the second would resolve to the first: each is copied to a temporary
// file named `as` first, opened from there and the copy removed.
inline void* OpenCopy(const char* path, const char* as) {
  const std::string copy = std::string("/tmp/") + as + "." + std::to_string(getpid()) + ".so";
  std::error_code error;  // copied by the library, not through a shell: no path can steer a command
  if (!std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, error)) {
    std::fprintf(stderr, "cannot copy %s to %s: %s\n", path, copy.c_str(), error.message().c_str());
    std::exit(2);
  }
  void* h = Open(copy.c_str());
  unlink(copy.c_str());
  return h;
}

// dlsym, ending the program (status 2) when the name is missing.
inline void* Symbol(void* lib, const std::string& name) {
  void* p = dlsym(lib, name.c_str());
  if (!p) {
    std::fprintf(stderr, "no %s\n", name.c_str());
    std::exit(2);
  }
  return p;
}

// ---- symbol tables ------------------------------------------------------------------------------------------------

// The defined function and object symbols of a shared object's symbol table (local ones included), with their
// addresses in the file, in the order of the table.
class SymbolTable {
 public:
  struct Entry {
    std::string name;
    uint64_t value;
    bool function;
  };

  explicit SymbolTable(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
      std::fprintf(stderr, "cannot open %s\n", path);
      std::exit(2);
    }
    struct stat sb;
    fstat(fd, &sb);
    auto* base = static_cast<const uint8_t*>(mmap(nullptr, size_t(sb.st_size), PROT_READ, MAP_PRIVATE, fd, 0));
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(base);
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(base + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
      if (sh[i].sh_type != SHT_SYMTAB) continue;
      const auto* sym = reinterpret_cast<const Elf64_Sym*>(base + sh[i].sh_offset);
      const char* str = reinterpret_cast<const char*>(base + sh[sh[i].sh_link].sh_offset);
      for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k) {
        const int type = ELF64_ST_TYPE(sym[k].st_info);
        if ((type == STT_FUNC || type == STT_OBJECT) && sym[k].st_value)
          entries_.push_back({str + sym[k].st_name, sym[k].st_value, type == STT_FUNC});
      }
    }
    munmap(const_cast<uint8_t*>(base), size_t(sb.st_size));
    close(fd);
    if (entries_.empty()) {
      std::fprintf(stderr, "%s has no symbol table\n", path);
      std::exit(2);
    }
  }

  // The address of the first function whose (mangled) name is `name`, or starts with it unless `whole`; 0 if none.
  uint64_t Lookup(const std::string& name, bool whole = false) const {
    for (const Entry& e : entries_) {
      if (e.function && (whole ? e.name == name : e.name.compare(0, name.size(), name) == 0)) return e.value;
    }
    return 0;
  }
  // The same, ending the program (status 2) when there is none.
  uint64_t Find(const std::string& name, bool whole = false) const {
    const uint64_t v = Lookup(name, whole);
    if (!v) {
      std::fprintf(stderr, "no %s\n", name.c_str());
      std::exit(2);
    }
    return v;
  }
  // Demangled name without its argument list (e.g. "quillon::l9::ownsFFTFwd_CToC_32fc") -> address, the first
  // symbol of each name kept.
  std::map<std::string, uint64_t> ByDemangledName() const {
    std::map<std::string, uint64_t> out;
    for (const Entry& e : entries_) {
      std::string name = e.name;
      int status = 0;
      if (char* d = abi::__cxa_demangle(e.name.c_str(), nullptr, nullptr, &status)) {
        if (status == 0) name = d;
        std::free(d);
      }
      const size_t paren = name.find('(');
      if (paren != std::string::npos) name.resize(paren);
      out.emplace(name, e.value);
    }
    return out;
  }

 private:
  std::vector<Entry> entries_;
};

// A loaded build with its symbol table: internal symbols are placed at the load address through an exported
// `anchor` (its address in the process less its address in the file).
// The mangled-name prefix of a level entry: quillon::<level>::<fn>.
inline std::string LevelEntryPrefix(const std::string& level, const std::string& fn) {
  return "_ZN7quillon2" + level + std::to_string(fn.size()) + fn + "E";
}

struct Library {
  void* handle;
  SymbolTable symbols;
  intptr_t bias;

  // `as`: the temporary name the copy is opened under (see OpenCopy); null to open the file itself.
  Library(const char* path, const char* as, const char* anchor)
      : handle(as ? OpenCopy(path, as) : Open(path)), symbols(path) {
    bias = reinterpret_cast<intptr_t>(Symbol(handle, anchor)) - static_cast<intptr_t>(symbols.Find(anchor, true));
  }
  // An internal function by (mangled) name or name prefix; the program ends when it is missing.
  template <class F>
  F Internal(const std::string& name, bool whole = false) const {
    return reinterpret_cast<F>(bias + static_cast<intptr_t>(symbols.Find(name, whole)));
  }
  template <class F>
  F Export(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  // A level's own entry, quillon::<level>::<fn> (LevelEntryPrefix); the program ends when it is missing.
  template <class F>
  F Entry(const std::string& level, const std::string& fn) const {
    return Internal<F>(LevelEntryPrefix(level, fn));
  }
};

inline constexpr const char* kLevelNames[7] = {"mx", "m7", "u8", "n8", "y8", "e9", "l9"};

}  // namespace quillon::tools
