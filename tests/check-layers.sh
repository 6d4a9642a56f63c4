#!/usr/bin/env bash
# The layers depend one way: files/ includes nothing of archive/, cli/ or editor/, and no file
# outside files/ includes what files/internal/ keeps for the layer's own files.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
headers_of() { find "$@" -maxdepth 1 -name '*.h' -printf '%f\n'; }
above=$(headers_of archive cli editor)
internal=$(headers_of files/internal)
includes() { grep -rhoE '#include "[^"]+"' "$@" | sed -E 's/#include "(.*\/)?([^"/]+)"/\2/' | sort -u; }
for header in $(includes files); do
  if grep -qxF "$header" <<<"$above"; then
    echo "files/ includes $header, a header of a layer above it"
    status=1
  fi
done
for header in $(includes archive cli editor tests bench fuzz); do
  if grep -qxF "$header" <<<"$internal"; then
    echo "$header of files/internal/ is included outside files/"
    status=1
  fi
done
exit $status
