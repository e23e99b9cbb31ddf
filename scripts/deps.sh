#!/usr/bin/env bash
# Installs the Debian packages that building and testing dsklog needs, when they are missing.
# As root it uses apt-get; otherwise sudo when it may; else it names the packages to install.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libsqlite3-dev libncurses-dev libgtest-dev libgmock-dev
          libbenchmark-dev zlib1g-dev libssl-dev dosfstools mtools tmux sqlite3 clang man-db procps python3
          libdsk4-dev libdsk-utils libarchive-dev zip fdisk unzip arj p7zip-full lhasa gcab
          xorriso genisoimage libdeflate-dev xterm xvfb)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Missing Debian packages: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Please install these Debian packages first: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
