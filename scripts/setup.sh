#!/usr/bin/env bash
# Installs what this machine is missing to build, run and test the system (Debian 12).
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-translations-l10n libgl-dev libx11-dev libxcb1-dev libxcb-xinput-dev fonts-ipafont-gothic
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-ezdxf locales
  xvfb xauth util-linux mount procps keyutils iproute2 xdotool x11-apps x11-utils openbox imagemagick acl btrfs-progs strace
  shared-mime-info desktop-file-utils xdg-utils libglib2.0-bin
  dbus ibus ibus-anthy python3-gi gir1.2-ibus-1.0
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${missing[@]}"
else
  echo "Nothing to install: the ${#packages[@]} packages this system needs are there (${packages[*]})."
fi
