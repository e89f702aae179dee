#!/usr/bin/env bash
# Fills a folder with real-world test messages that Debian packages ship
# (the test mail of two mail libraries and a spam filter; nobody on this
# project wrote them), for bench_reader and bench_reader_gmime:
#
#   bash bench/make_corpus.sh FOLDER
#   build/bench/bench_reader FOLDER; build/bench/bench_reader_gmime FOLDER
#
# Installs the two library packages when they are missing (as root); the
# spam filter's package is only downloaded and unpacked into a temporary
# folder. The project's own fixtures are added too.
set -euo pipefail
dest=${1:?usage: make_corpus.sh FOLDER}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$dest"
want=(golang-github-jhillyerd-enmime-dev libpython3.11-testsuite)
missing=()
for p in "${want[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
dpkg -L golang-github-jhillyerd-enmime-dev | grep -E '/testdata/.*\.raw$' | while read -r f; do
  cp "$f" "$dest/enmime-$(basename "$(dirname "$f")")-$(basename "$f")"
done
dpkg -L libpython3.11-testsuite | grep -E '/test_email/data/msg_[0-9]+[a-z]?\.txt$' | while read -r f; do
  cp "$f" "$dest/py-$(basename "$f")"
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if (cd "$tmp" && apt-get download spamassassin >/dev/null 2>&1); then
  dpkg -x "$tmp"/spamassassin_*.deb "$tmp/x"
  cp "$tmp"/x/usr/share/doc/spamassassin/examples/sample-*.txt "$dest/" 2>/dev/null || true
fi
cp "$here"/tests/data/protocol/messages/* "$dest/"
echo "$(ls "$dest" | wc -l) messages in $dest"
