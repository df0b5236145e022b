# Shared by scripts/test and scripts/demo: installs what is missing, then configures and builds.
# KVX_SANITIZE=1 selects the AddressSanitizer/UBSan build (in build-asan/).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing missing packages: ${need[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi

if [ "${KVX_SANITIZE:-0}" = "1" ]; then
  build="$root/build-asan"
  cmake_flags=(-DKVX_SANITIZE=ON -DKVX_BENCHMARKS=OFF)
else
  build="$root/build"
  cmake_flags=(-DKVX_SANITIZE=OFF)
fi
jobs=${KVX_JOBS:-$(nproc)}

kvx_build() {
  cmake -S "$root" -B "$build" -G Ninja "${cmake_flags[@]}" >/dev/null
  cmake --build "$build" -j "$jobs"
}
