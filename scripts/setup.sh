#!/usr/bin/env bash
# Installs what building, testing and the demo need on a Debian 12 machine.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(qt6-base-dev cmake ninja-build ccache g++ libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libexpat1-dev
          fonts-wqy-microhei qt6-translations-l10n xvfb xauth xdotool imagemagick librsvg2-bin python3 python3-jieba
          libzinnia-dev tegaki-zinnia-simplified-chinese)
# Installation and packages: the Debian package's library dependencies, and
# the validators of the installed desktop files.
PACKAGES+=(dpkg-dev desktop-file-utils appstream shared-mime-info)
# The translations: Qt's LinguistTools for CMake, lupdate and lrelease.
PACKAGES+=(qt6-tools-dev qt6-l10n-tools)
# The statistics window's histograms (Charts finds its OpenGL module, which its package does not bring).
PACKAGES+=(qt6-charts-dev libqt6opengl6-dev)
# The second compiler: the sanitizer build and the fuzz targets use clang, with
# its sanitizer and libFuzzer runtimes (only recommended by clang).
PACKAGES+=(clang libclang-rt-14-dev)
# Training-ready data: the HDF5 and zlib the containers are written with, the
# Python module (pybind11, NumPy) and what its tests and recipes use.
PACKAGES+=(libhdf5-dev zlib1g-dev pybind11-dev python3-dev python3-numpy python3-h5py python3-pytest
           python3-lxml python3-dask python3-distributed)
# A machine that already has Node's own npm needs no Debian npm.
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Stroke data for the demo collection.
if [ "${1:-}" = "--demo" ] && [ ! -d .cache/npm/node_modules/hanzi-writer-data ]; then
  mkdir -p .cache/npm
  (cd .cache/npm && npm install --no-audit --no-fund --silent hanzi-writer-data@2)
fi
