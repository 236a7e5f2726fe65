#!/usr/bin/env bash
# Installs the built libraries into a temporary prefix and uses them from there as another project would:
#   - cmake --install into a staging prefix, which is then moved (an installed tree must not depend on its place);
#   - the installed files: versioned shared objects and their links, headers (with their descriptions), pkg-config
#     files, CMake package, the guide and every reference page under share/doc/quillon, and no text file naming the
#     build tree, the source tree or the staging prefix;
#   - each shared object: SONAME lib<name>.so.<major>, defined dynamic symbols exactly its generated export list;
#   - the CMake package's version file: 8 and 8.0 accepted, any other major version refused;
#   - examples/host.c built out of tree with a plain compiler line from pkg-config and with the find_package project
#     examples/find_package, both run (same output but for the block address);
#   - with --deb: cpack -G DEB, the package's file list (the same files, documentation included) and that it depends on nothing but system libraries.
# Usage: tools/check_install.sh --build <build dir> --cc <C compiler> --version <x.y.z> [--libdir lib]
#        [--generator Ninja] [--deb]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build= cc=cc version= libdir=lib generator= deb=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --cc) cc=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --libdir) libdir=$2; shift 2 ;;
    --generator) generator=$2; shift 2 ;;
    --deb) deb=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$build" ] && [ -n "$version" ] || { echo "usage: $0 --build <dir> --version <x.y.z> [...]" >&2; exit 2; }
major=${version%%.*}
cmake_cmd=${CMAKE_COMMAND:-cmake}
cpack_cmd=${CPACK_COMMAND:-cpack}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillon-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }

step "install into a staging prefix, then move it"
"$cmake_cmd" --install "$build" --prefix "$tmp/stage" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }
mv "$tmp/stage" "$tmp/prefix"
prefix=$tmp/prefix
lib=$prefix/$libdir

step "installed files"
expected=(
  include/quillon/types.h include/quillon/waveprim.h include/quillon/elemfun.h
  include/quillon/status.h include/quillon/waveprim_ops.h include/quillon/elemfun_ops.h
  "$libdir/pkgconfig/quillon-waveprim.pc" "$libdir/pkgconfig/quillon-elemfun.pc"
  "$libdir/cmake/Quillon/QuillonConfig.cmake" "$libdir/cmake/Quillon/QuillonConfigVersion.cmake"
  "$libdir/cmake/Quillon/QuillonTargets.cmake" share/doc/quillon/guide.md)
for page in "$source_dir"/docs/reference/*.md; do
  expected+=("share/doc/quillon/reference/$(basename "$page")")
done
for name in Waveprim Elemfun; do
  expected+=("$libdir/libQuillon.$name.so.$version")
  [ "$(readlink "$lib/libQuillon.$name.so")" = "libQuillon.$name.so.$major" ] || fail "libQuillon.$name.so is not a link to .so.$major"
  [ "$(readlink "$lib/libQuillon.$name.so.$major")" = "libQuillon.$name.so.$version" ] ||
    fail "libQuillon.$name.so.$major is not a link to .so.$version"
done
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "missing $f"
done
for header in waveprim_ops.h elemfun_ops.h; do
  grep -q '^/\* ==== ' "$prefix/include/quillon/$header" || fail "$header carries no described headings"
done
if grep -rIlF -e "$build" -e "$source_dir" -e "$tmp/stage" "$prefix"; then
  fail "installed files name the build tree, the source tree or the install prefix"
fi

step "SONAME and exported symbols"
for pair in Waveprim:generated/exports.txt Elemfun:generated/elemfun/exports.txt; do
  name=${pair%%:*} list=$build/${pair#*:}
  so=$lib/libQuillon.$name.so.$version
  readelf -d "$so" | grep -q "(SONAME) *Library soname: \[libQuillon.$name.so.$major\]" ||
    fail "libQuillon.$name: SONAME is not libQuillon.$name.so.$major: $(readelf -d "$so" | grep SONAME)"
  nm -D --defined-only --format=posix "$so" | awk '{print $1}' | sort >"$tmp/$name.exported"
  sort "$list" >"$tmp/$name.expected"
  if ! cmp -s "$tmp/$name.exported" "$tmp/$name.expected"; then
    diff "$tmp/$name.expected" "$tmp/$name.exported" | head -20 >&2
    fail "libQuillon.$name exports differ from $list (< listed only, > exported only)"
  fi
  echo "libQuillon.$name.so.$version: SONAME libQuillon.$name.so.$major, $(wc -l <"$tmp/$name.exported") symbols as listed"
done

step "CMake package version file"
printf 'include("%s")\nmessage("${PACKAGE_VERSION_COMPATIBLE}")\n' "$lib/cmake/Quillon/QuillonConfigVersion.cmake" \
  >"$tmp/version_check.cmake"
for want in "$major:TRUE" "$major.0:TRUE" "$version:TRUE" "$((major - 1)):FALSE" "$((major + 1)):FALSE"; do
  find=${want%%:*}
  got=$("$cmake_cmd" -DPACKAGE_FIND_VERSION="$find" -DPACKAGE_FIND_VERSION_MAJOR="${find%%.*}" -DCMAKE_SIZEOF_VOID_P=8 -P "$tmp/version_check.cmake" 2>&1) ||
    fail "reading the version file: $got"
  [ "$got" = "${want#*:}" ] || fail "find_package(Quillon $find): compatible=$got, expected ${want#*:}"
done

step "example host through pkg-config"
export PKG_CONFIG_PATH=$lib/pkgconfig
flags=$(pkg-config --cflags --libs quillon-waveprim quillon-elemfun)
echo "$cc -std=c99 -Wall -Wextra -pedantic -Werror host.c $flags"
# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror "$source_dir/examples/host.c" $flags -o "$tmp/host_pc"
LD_LIBRARY_PATH=$lib "$tmp/host_pc" >"$tmp/host_pc.out" || { cat "$tmp/host_pc.out"; fail "host (pkg-config) failed"; }

step "example host through find_package"
gen=()
[ -n "$generator" ] && gen=(-G "$generator")
"$cmake_cmd" -S "$source_dir/examples/find_package" -B "$tmp/host_cmake" "${gen[@]}" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$tmp/cmake.log" 2>&1 ||
  { cat "$tmp/cmake.log"; fail "configuring the find_package project"; }
"$cmake_cmd" --build "$tmp/host_cmake" >>"$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log"; fail "building it"; }
env -u LD_LIBRARY_PATH "$tmp/host_cmake/quillon_host" >"$tmp/host_cmake.out" ||
  { cat "$tmp/host_cmake.out"; fail "host (find_package) failed"; }

for host in host_pc host_cmake/quillon_host; do
  needed=$(readelf -d "$tmp/$host" | grep NEEDED)
  for name in Waveprim Elemfun; do
    grep -q "\[libQuillon.$name.so.$major\]" <<<"$needed" || fail "$host does not need libQuillon.$name.so.$major"
  done
done
cat "$tmp/host_pc.out"
if ! diff <(grep -v 'aligned block at' "$tmp/host_pc.out") <(grep -v 'aligned block at' "$tmp/host_cmake.out"); then
  fail "the two hosts print different results"
fi

if [ "$deb" = 1 ]; then
  step "Debian package"
  (cd "$build" && "$cpack_cmd" -G DEB -B "$tmp/deb") >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack -G DEB"; }
  debs=("$tmp"/deb/*.deb)
  [ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
  deb_file=${debs[0]}
  dpkg-deb -c "$deb_file" | awk '{print $6}' | sed 's,^\./,/,' >"$tmp/deb.files"
  for f in "${expected[@]}" "$libdir/libQuillon.Waveprim.so" "$libdir/libQuillon.Elemfun.so.$major"; do
    grep -qx "/usr/$f" "$tmp/deb.files" || fail "the package lacks /usr/$f"
  done
  depends=$(dpkg-deb -f "$deb_file" Depends)
  echo "$(basename "$deb_file"): $(wc -l <"$tmp/deb.files") entries; Depends: $depends"
  [ -n "$depends" ] || fail "the package declares no dependencies"
  IFS=',' read -ra deps <<<"$depends"
  for d in "${deps[@]}"; do
    d=${d# }
    case "${d%% *}" in
      libc6 | libgcc-s1 | libstdc++6) ;;
      *) fail "unexpected dependency $d" ;;
    esac
  done
fi
echo "install check passed"
