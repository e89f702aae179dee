#!/usr/bin/env bash
# Installs what the build and the tests need and the machine lacks.
# Usage: deps.sh build|test
set -euo pipefail
want=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
      libssl-dev libcurl4-openssl-dev libjpeg62-turbo-dev qt6-base-dev
      fonts-wqy-microhei fonts-arphic-uming)
if [ "${1:-build}" = test ]; then
  # xvfb, xauth and xdotool: the test that starts the real program on a
  # virtual display and finds its window there.
  want+=(dovecot-pop3d python3-aiosmtpd python3 xvfb xauth xdotool)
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
