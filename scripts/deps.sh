#!/usr/bin/env bash
# Installs what the build and the tests need and the machine lacks.
# Usage: deps.sh build|test
set -euo pipefail
want=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
      libssl-dev libcurl4-openssl-dev libjpeg62-turbo-dev qt6-base-dev qt6-translations-l10n
      fonts-wqy-microhei fonts-arphic-uming)
if [ "${1:-build}" = test ]; then
  # xvfb, xauth and xdotool: the tests that start the real program on a
  # virtual display and find its window there; openbox, trayer and x11-utils
  # (xwininfo, xprop): those under a window manager with a notification
  # area; iproute2 and util-linux: the network of their own they run in.
  want+=(dovecot-pop3d python3-aiosmtpd python3 xvfb xauth xdotool openbox trayer x11-utils iproute2 util-linux)
fi
missing=()
for p in "${want[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
