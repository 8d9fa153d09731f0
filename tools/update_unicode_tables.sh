#!/usr/bin/env bash
# Regenerates lib/text/unicode_tables.inc from the Unicode Character Database
# that Debian's unicode-data package installs, and records its version at the
# top of the file. The build never does this by itself: the tables kept in
# the repository pin one Unicode version for every build host. Review the
# result with git diff (and the golden cases) before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
ucd=${1:-/usr/share/unicode}
python3 tools/gen_unicode_tables.py "$ucd/UnicodeData.txt" "$ucd/CaseFolding.txt" \
  lib/text/unicode_tables.inc
head -n 1 lib/text/unicode_tables.inc
