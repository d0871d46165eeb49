#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need.
# Idempotent: when every package is present it only asks dpkg and returns.
set -euo pipefail

PACKAGES=(
  # toolchain and build
  cmake g++ pkg-config ninja-build ccache
  # libraries the engine links
  zlib1g-dev libzip-dev liblz4-dev libcurl4-openssl-dev libjansson-dev libyaml-dev
  libjpeg-dev libprotobuf-dev protobuf-compiler libopus-dev glslang-dev spirv-tools
  libshaderc-dev libspirv-cross-c-shared-dev libvulkan-dev mesa-vulkan-drivers libssl-dev
  libsdl2-dev libbullet-dev libbullet-extras-dev librecast-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  # tests, benchmarks and the peers benchmarks compare against
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth python3
  libglm-dev libeigen3-dev libspdlog-dev libmimalloc-dev liblua5.4-dev libenet-dev
  # the fuzzing build: clang with its sanitizer and libFuzzer runtimes
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
