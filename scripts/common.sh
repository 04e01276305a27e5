# shellcheck shell=bash
# Shared set-up of the build scripts: checks the tools a build needs and
# configures and builds one build directory. Sourced, not run.

VEXIL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# The Debian package that provides each prerequisite.
vexil_missing_packages() {
  local missing=()
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v g++ >/dev/null 2>&1 || command -v c++ >/dev/null 2>&1 || missing+=(g++)
  command -v python3 >/dev/null 2>&1 || missing+=(python3)
  [ -e /usr/include/gtest/gtest.h ] || [ -e /usr/local/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  echo "${missing[@]}"
}

# Installs what is missing when we are root (a fresh CI machine), otherwise
# says what to install: a build that fails half-way helps no one.
vexil_check_prerequisites() {
  local missing
  missing="$(vexil_missing_packages)"
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "== installing missing Debian packages: $missing"
    apt-get update -qq
    # shellcheck disable=SC2086 # one word per package
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
    missing="$(vexil_missing_packages)"
    [ -z "$missing" ] && return 0
  fi
  echo "error: missing prerequisites; install the Debian packages: $missing" >&2
  echo "       e.g. sudo apt-get install $missing" >&2
  exit 1
}

# Packages that only some checks need (clang's libFuzzer runtime for the
# fuzz run): installed when we are root, otherwise those checks skip with a
# message of their own. A failed install is not fatal for the same reason.
vexil_install_optional() {
  [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1 && command -v dpkg >/dev/null 2>&1 || return 0
  local missing=() package
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing optional Debian packages: ${missing[*]}"
  apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" ||
    echo "== could not install ${missing[*]}; the checks that need them are skipped"
}

# The GNU triple of each cross target the compile tests know
# (tests/compile/compilers.py), and the Debian packages that build for it and
# run its binaries.
vexil_cross_triple() {
  case "$1" in
    i686) echo i686-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    aarch64) echo aarch64-linux-gnu ;;
    riscv64) echo riscv64-linux-gnu ;;
    s390x) echo s390x-linux-gnu ;;
    *) return 1 ;;
  esac
}

vexil_cross_packages() {
  local triple
  triple="$(vexil_cross_triple "$1")" || return 1
  echo "g++-$triple gcc-$triple qemu-user"
}

# vexil_cross_available TARGET: installs the target's packages when we are
# root and says whether its compilers and qemu are there; when not, says
# which are missing (the caller skips the target with that message).
vexil_cross_available() {
  local target="$1" triple packages qemu missing=()
  triple="$(vexil_cross_triple "$target")" || {
    echo "== unknown cross target $target" >&2
    return 1
  }
  packages="$(vexil_cross_packages "$target")"
  # shellcheck disable=SC2086 # one word per package
  vexil_install_optional $packages
  case "$target" in
    i686) qemu="qemu-i386" ;;
    armhf) qemu="qemu-arm" ;;
    *) qemu="qemu-$target" ;;
  esac
  for tool in "$triple-g++" "$triple-gcc" "$qemu"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "== target $target skipped: ${missing[*]} not found (Debian packages: $packages)"
    return 1
  fi
}

# vexil_build DIR [CMAKE_ARGS...] [-- TARGET]: configures DIR once (Ninja when
# present, else Makefiles; an existing directory keeps its generator) and
# builds it, or only TARGET.
vexil_build() {
  local dir="$1"
  shift
  local cmake_args=() target=()
  while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then
      shift
      target=(--target "$@")
      break
    fi
    cmake_args+=("$1")
    shift
  done
  local generator=()
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); else generator=(-G "Unix Makefiles"); fi
  fi
  echo "== configuring $dir"
  cmake -S "$VEXIL_ROOT" -B "$dir" "${generator[@]}" "${cmake_args[@]}" >/dev/null
  echo "== building $dir with $JOBS jobs"
  cmake --build "$dir" -j "$JOBS" "${target[@]}"
}
