#!/usr/bin/env bash
# The release zip as a user gets it: made by CPack from this build, checked against its SHA-256
# sum file, unpacked into an empty folder, and both programs run from there, where nothing of
# the build is at hand: the editor lists an archive and ends with Alt+X and exit code 0, both
# programs carry the project's version, and every example of README.txt, typed as it stands in
# a new command prompt in that folder of a fresh wine prefix, does what README.txt says.
#   release-zip.sh CPACK CPACK_CONFIG DRIVER WORK VERSION
set -uo pipefail
cpack=$1
cpack_config=$2
version=$5
source "$(dirname "$0")/common.sh" "$4/unpacked/tamsel.exe" "$3" "$4"

zip="tamsel-$version-win64.zip"
"$cpack" --config "$cpack_config" -B "$work/package" >>"$log" 2>&1 || fail "cpack did not make the zip"
(cd "$work/package" && sha256sum --check --strict "$zip.sha256") >>"$log" 2>&1 ||
  fail "$zip.sha256 does not match the zip"

contents=$(cmake -E tar tf "$work/package/$zip" | sort | tr '\n' ' ')
[[ "$contents" == "LICENSE.txt README.txt tamsel.exe viv.exe " ]] || fail "the zip holds: $contents"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "../package/$zip") || fail "the zip could not be unpacked"
grep -q $'^Version '"$version"$'\r$' "$work/unpacked/README.txt" || fail "README.txt does not give the version $version"
cd "$work/unpacked"

fields=$version
while [[ $(tr -cd . <<<"$fields") != ... ]]; do fields+=.0; done
for program in tamsel.exe viv.exe; do
  resource=$(wine "$driver" version "$(win $program)" 2>>"$log" | tr -d '\r')
  [[ "$resource" == "$version $version $fields $fields" ]] || fail "$program's version resource says: $resource"
done

# How to check the sum names this very zip. (wine's certutil and PowerShell are stubs that print
# nothing, so the lines themselves cannot run here.)
grep -q $'^  certutil -hashfile '"$zip"$' SHA256\r$' README.txt || fail "README.txt has no certutil line for $zip"
grep -q $'^  Get-FileHash '"$zip"$'\r$' README.txt || fail "README.txt has no Get-FileHash line for $zip"

wine viv.exe --version >"$work/viv.out" 2>>"$log" || fail "viv.exe --version failed"
[[ "$(tr -d '\r' <"$work/viv.out")" == "viv (Tamsel) $version" ]] || fail "viv.exe --version printed: $(cat "$work/viv.out")"

# The examples of README.txt's viv section (the lines of mkdir and viv indented by two blanks
# after "Examples."), each run by a new cmd in the unpacked folder, in a wine prefix made for
# them alone: nothing there but what a fresh Windows has. Then what they made is checked.
run_examples() {
  local prefix="$work/fresh-prefix" examples="$work/examples.txt" n=0 line
  tr -d '\r' <README.txt | sed -n '/^Examples\./,/^License$/p' | grep -E '^  (mkdir|viv) ' | sed 's/^  //' >"$examples"
  [[ $(wc -l <"$examples") -ge 5 ]] || fail "README.txt's examples were not found: $(cat "$examples")"
  WINEPREFIX="$prefix" wineboot -i >>"$log" 2>&1 </dev/null || fail "no fresh wine prefix"
  while IFS= read -r line; do
    n=$((n + 1))
    [[ "$line" != 'viv add work\docs.viv work\mod' ]] || cp work/docs.viv "$work/docs-before-add.viv"
    WINEPREFIX="$prefix" wine cmd /c "$line" >"$work/example-$n.out" 2>"$work/example-$n.err" </dev/null ||
      fail "example $n failed: $line: $(cat "$work/example-$n.out" "$work/example-$n.err")"
    [[ ! -s "$work/example-$n.err" ]] || fail "example $n wrote to stderr: $line: $(cat "$work/example-$n.err")"
    if [[ "$line" == 'viv create work\again.viv work\out' ]]; then
      cmp -s work/again.viv work/docs.viv || fail "packing work\\out again did not give docs.viv"
    fi
    if [[ "$line" == 'viv add work\docs.viv work\mod' ]]; then
      cmp -s work/docs.viv "$work/docs-before-add.viv" || fail "adding work\\mod back changed docs.viv"
    fi
  done <"$examples"
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  rm -rf "$prefix"

  local readme_size license_size
  readme_size=$(stat -c %s README.txt)
  license_size=$(stat -c %s LICENSE.txt)
  n=$(grep -n '^viv list work\\docs.viv$' "$examples" | cut -d: -f1)
  [[ -n "$n" && "$(tr -d '\r' <"$work/example-$n.out")" == "$license_size"$'\tLICENSE.txt\n'"$readme_size"$'\tREADME.txt' ]] ||
    fail "viv list work\\docs.viv printed: $(cat "$work/example-$n.out" 2>/dev/null)"
  cmp -s work/out/README.txt README.txt && cmp -s work/out/LICENSE.txt LICENSE.txt || fail "work\\out does not hold the two files"
  cmp -s work/one/read-me.txt README.txt || fail "work\\one\\read-me.txt is not README.txt"
  [[ "$(ls work/one)" == "read-me.txt" ]] || fail "work\\one holds: $(ls work/one)"
  wine viv.exe list 'work\again.viv' >"$work/again.out" 2>>"$log" || fail "viv.exe list work\\again.viv failed"
  [[ "$(tr -d '\r' <"$work/again.out")" == "$readme_size"$'\tread-me.txt' ]] ||
    fail "work\\again.viv holds: $(cat "$work/again.out")"
}

archive="$work/first.viv"
drive make-archive "$(win "$archive")" "readme.txt=Hello" "level.dat=0123" || fail "could not write the archive"
wine viv.exe list "$(win "$archive")" >"$work/list.out" 2>>"$log" || fail "viv.exe list failed"
[[ "$(tr -d '\r' <"$work/list.out")" == $'5\treadme.txt\n4\tlevel.dat' ]] || fail "viv.exe list printed: $(cat "$work/list.out")"

start_tamsel "$(win "$archive")"
drive wait-rows 2 || fail "the archive was not listed"
drive keys alt+x || fail "could not type Alt+X"
expect_exit_zero
run_examples
echo "$zip: complete, both programs run from it, and README.txt's examples work as written"
