#!/usr/bin/env bash
# Fetches S3M songs written by others, from Debian packages of free games, for
# trying glassmag-player against other players (scripts/compare-players.sh)
# and for the player's tests, which read them when GLASSMAG_SONGS names DIR
# (./test.sh fetches them; without them those tests are skipped). The songs
# keep their authors' licences: each package's copyright file is copied next
# to its songs. Nothing of them is kept in the repository.
#
# Usage: scripts/fetch-test-songs.sh [DIR]   (default: build/test-songs)
set -euo pipefail
dir=${1:-build/test-songs}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# package: the S3M songs it ships (licence as its copyright file says)
packages=(
  gweled             # autonom.s3m (GPL-2+)
  monsterz-data      # music.s3m (public domain)
  njam-data          # ritam.s3m (GPL-2+)
  pachi-data         # credits, menu, stage1, stage3, stage4 (GPL-2+)
  penguin-command    # datajack, icefront, ramagard (GPL-2+)
  pingus-data        # gd-giirm.s3m (GPL-2+)
  madbomber-data     # fdn-arab.s3m (GPL-2)
  bb                 # bb, bb2, bb3 (GPL-2+)
  gl-117-data        # ambient, dark, electro, loser, softtec, standby, stars, winner (GPL-2)
  pathogen           # music.s3m (GPL-2+)
  vectoroids         # decision.s3m (GPL)
)
cd "$work"
for p in "${packages[@]}"; do
  if ! apt-get download -qq "$p" 2>/dev/null; then
    echo "fetch-test-songs: could not download $p (run apt-get update?)" >&2
    continue
  fi
  dpkg -x "$p"_*.deb "x-$p"
  mkdir -p "$dir/$p"
  find "x-$p" -iname '*.s3m' -exec cp {} "$dir/$p/" \;
  find "x-$p" -path '*/doc/*' -name copyright -exec cp {} "$dir/$p/copyright" \; -quit
done
if [ -z "$(find "$dir" -iname '*.s3m' -print -quit)" ]; then
  echo "fetch-test-songs: no song could be fetched" >&2
  exit 1
fi
find "$dir" -iname '*.s3m' | sort
