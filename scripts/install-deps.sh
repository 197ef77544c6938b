#!/usr/bin/env bash
# Installs every Debian package Kest needs to build, run and test.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git lld
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-multimedia-dev libgl-dev
  qt6-translations-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg-dev libgif-dev libpcre2-dev
  libssl3 openssl libcurl4-openssl-dev
  ngircd inspircd tcl xvfb xauth openbox imagemagick xdotool libxcb1-dev
  dante-server tinyproxy
  irssi tmux
  fonts-dejavu-core tzdata locales oxygen-icon-theme
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-pulseaudio fluid-soundfont-gm pulseaudio lame espeak-ng
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# ngircd's and inspircd's packages start a system-wide daemon on port 6667,
# and the proxy packages may start theirs; tests run their own instances on free ports. Only
# the system daemons are stopped, found by their pid files: a name-wide stop
# would also end the servers of tests running at the time.
stop_system_daemon() {
  local name=$1 pidfile=$2 pid
  if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet "$name" 2>/dev/null; then
    systemctl stop "$name" || true
  fi
  [ -f "$pidfile" ] || return 0
  pid=$(head -n1 "$pidfile" 2>/dev/null | tr -cd '0-9')
  if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ]; then
    $SUDO kill "$pid" 2>/dev/null || true
  fi
}
stop_system_daemon ngircd /run/ngircd/ngircd.pid
stop_system_daemon inspircd /run/inspircd/inspircd.pid
stop_system_daemon danted /run/danted.pid
stop_system_daemon tinyproxy /run/tinyproxy/tinyproxy.pid
exit 0
